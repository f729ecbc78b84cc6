// The PDF parser as the intake code needs it: open a document, read its page count, close it. The PDF
// engine answers, with its password failure reported as a "password" error.

export interface OpenedPdf {
  numPages: number;
}

export interface PdfOpener {
  createDocument(data: ArrayBuffer | Uint8Array, options?: { stopAtErrors?: boolean; verbosity?: number }): Promise<OpenedPdf>;
  destroyDocument(doc: OpenedPdf): Promise<void> | void;
}

interface EngineDocument extends OpenedPdf {
  docPtr: number;
}

/** Opens through the PDF engine on its serial queue. */
export const engineOpener: PdfOpener = {
  async createDocument(data) {
    const engine = await import('../engine/pdfiumEngine');
    const { PdfiumErrorCode, isPdfiumOpenError } = await import('../engine/pdfiumOpenError');
    const bytes = data instanceof Uint8Array ? data.slice() : new Uint8Array(data.slice(0));
    return engine.runSerially(async () => {
      let docPtr: number;
      try {
        docPtr = await engine.openDocument(bytes);
      } catch (error) {
        if (isPdfiumOpenError(error) && error.code === PdfiumErrorCode.PasswordProtected) {
          throw new Error('The document needs a password', { cause: error });
        }
        throw error;
      }
      const doc: EngineDocument = { docPtr, numPages: await engine.getPageCount(docPtr) };
      return doc;
    });
  },
  async destroyDocument(doc) {
    const engine = await import('../engine/pdfiumEngine');
    await engine.runSerially(() => engine.closeDocumentAsync((doc as EngineDocument).docPtr));
  },
};
