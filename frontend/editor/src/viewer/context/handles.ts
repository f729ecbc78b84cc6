// The handles the viewer fills while a document is loaded, for the signing, annotation and redaction tools.
import type { MutableRefObject } from 'react';
import type { AnnotationStyleOptions } from '../overlays/annotationTools';
import type { PlacementMode, SignaturePreviewAPI } from '../overlays/signaturePreviews';

export type { AnnotationStyleOptions };

/** An annotation as the engine describes it (its `id`, `pageIndex`, `type`, `rect`, ...). */
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export type ViewerAnnotation = { id: string; pageIndex: number; type: number; rect: any; [key: string]: any };

export interface ViewerRect {
  origin: { x: number; y: number };
  size: { width: number; height: number };
}

export interface AnnotationChangeEvent {
  type: 'create' | 'update' | 'delete' | 'loaded';
  pageIndex?: number;
  annotation?: ViewerAnnotation;
  committed?: boolean;
}

export interface ClearAnnotationsResult {
  /** False while the engine has no document. */
  available: boolean;
  /** False when there was nothing to delete. */
  cleared: boolean;
}

export interface AnnotationAPI {
  /** Clears the active tool and arms `toolId` ("select": none), applying its preset when it became active. */
  activateAnnotationTool(toolId: string, options?: AnnotationStyleOptions): void;
  setAnnotationStyle(toolId: string, options?: AnnotationStyleOptions): void;
  isReady(): boolean;
  getActiveTool(): { id: string } | null;
  deactivateTools(): void;
  getSelectedAnnotation(): ViewerAnnotation | null;
  getSelectedAnnotations(): ViewerAnnotation[];
  deselectAnnotation(): void;
  createAnnotation(pageIndex: number, annotation: ViewerAnnotation): void;
  updateAnnotation(pageIndex: number, id: string, patch: Partial<ViewerAnnotation>): void;
  moveAnnotation(pageIndex: number, id: string, rect: ViewerRect): void;
  deleteAnnotation(pageIndex: number, id: string): void;
  deleteAnnotations(list: Array<{ pageIndex: number; id: string }>): void;
  /** Removes without an undo step. */
  purgeAnnotation(pageIndex: number, id: string): void;
  clearDocumentAnnotations(): Promise<ClearAnnotationsResult>;
  onAnnotationEvent(listener: (event: AnnotationChangeEvent) => void): () => void;
}

export interface HistoryAPI {
  undo(): void;
  redo(): void;
  canUndo(): boolean;
  canRedo(): boolean;
  isReady(): boolean;
  /** Removes the entries whose metadata matches; answers how many went. */
  purgeByMetadata(filter: (metadata: unknown) => boolean, options?: { topic?: string }): number;
  /** Calls `listener` after every history change; answers the unsubscribe function. */
  subscribe(listener: () => void): () => void;
}

export interface SignatureAPI {
  addImageSignature(imageSrc: string, x: number, y: number, width: number, height: number, pageIndex: number): string | null;
  activateDrawMode(): void;
  updateDrawSettings(color: string, thickness: number): void;
  /** Arms the stamp tool: each click places `stamp`'s image (size in page points) as a placed signature. */
  activateSignaturePlacementMode(stamp?: SignatureStampImage): void;
  activateDeleteMode(): void;
  deactivateTools(): void;
  deleteAnnotation(id: string, pageIndex: number): void;
  selectAnnotation(id: string, pageIndex: number): void;
  moveAnnotation(pageIndex: number, id: string, rect: ViewerRect): void;
  getPageAnnotations(pageIndex: number): Promise<ViewerAnnotation[]>;
  /** The signatures placed in the document (stamps with a signature subject that are not locked). */
  getPlacedSignatures(): PlacedSignature[];
  /** Calls `listener` whenever the placed signatures change; answers the unsubscribe function. */
  onPlacedSignaturesChange(listener: (list: PlacedSignature[]) => void): () => void;
  /** The placement previews, before they become annotations. */
  previews: SignaturePreviewAPI;
  /** Arms or disarms placing previews with the given signature. */
  setPreviewPlacement(placement: Partial<PlacementMode>): void;
  /** Read-only previews can be neither moved nor deleted, nor their steps undone. */
  setPreviewsReadOnly(readOnly: boolean): void;
}

export interface SignatureStampImage {
  imageSrc: string;
  imageSize?: { width: number; height: number };
}

export interface PlacedSignature {
  id: string;
  pageIndex: number;
  imageSrc: string | null;
}

export interface RedactionTracker {
  toggleRedact(): void;
  enableRedact(): void;
  isRedactActive(): boolean;
  endRedact(): void;
  /** Turns every pending mark into an applied redaction. */
  commitAllPending(): Promise<void>;
  getActiveType(): string | null;
  getPendingCount(): number;
}

export interface ViewerHandleRefs {
  annotationApiRef: MutableRefObject<AnnotationAPI | null>;
  historyApiRef: MutableRefObject<HistoryAPI | null>;
  signatureApiRef: MutableRefObject<SignatureAPI | null>;
  redactionTrackerRef: MutableRefObject<RedactionTracker | null>;
}
