// Seams through which signing, forms and the layer panel take part in the viewer's edits.

/** The bytes of a whole PDF document. */
export type DocumentBytes = ArrayBuffer | Uint8Array;

/** Who made the bytes written through `applyDocumentBytes`. */
export type DocumentBytesSource = 'form' | 'layers' | 'bookmarks';

/**
 * Installed by signing while it has signatures to place: runs instead of the engine's export when the viewer applies
 * its changes. Answers the signed document, or nothing when it has written the new version itself.
 */
export type SignatureApply = () => Promise<DocumentBytes | null | void>;

/** A committed annotation change in the viewer, as signing hears of it. */
export interface SignatureAnnotationEvent {
  type: 'created' | 'deleted';
  documentId: string;
  pageIndex: number;
  annotationId: string;
  /** The active tool's id the annotation was tagged with, when it was. */
  toolId: string | null;
}

export type SignatureAnnotationCallback = (event: SignatureAnnotationEvent) => void;

/** Writes bytes made elsewhere as a new version of the shown file; answers whether it was written. */
export type DocumentBytesWriter = (bytes: DocumentBytes, source: DocumentBytesSource) => Promise<boolean>;

/** Which form service fills the fields of the shown document. */
export type FormServiceProvider = 'pdfbox' | 'pdflib';

/**
 * The shown file as it is stored, for a download: the viewer writes its pending edits as one version first (asking
 * before it rewrites a signed file) and answers that version; null when the user cancelled or the save failed.
 */
export type StoredVersionSource = () => Promise<File | null>;
