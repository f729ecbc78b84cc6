// The browser PDF parser as the intake code needs it. The PDF engine layer installs its shared document
// service here at start-up; until then nothing can be opened and callers take their fallbacks.

export interface OpenedPdf {
  numPages: number;
}

export interface PdfOpener {
  createDocument(data: ArrayBuffer | Uint8Array, options?: { stopAtErrors?: boolean; verbosity?: number }): Promise<OpenedPdf>;
  destroyDocument(doc: OpenedPdf): Promise<void> | void;
}

let opener: PdfOpener | null = null;

export function installPdfOpener(next: PdfOpener | null): void {
  opener = next;
}

export function getPdfOpener(): PdfOpener | null {
  return opener;
}
