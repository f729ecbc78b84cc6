import { pdfDocumentService } from '../../documents/engine/pdfDocumentService';
import type { ReadAloudSource, PageTextContent } from './readAloudController';
import type { TextItemLike } from './readAloudModel';

/** The text of a PDF's pages through pdf.js; the document is opened once and kept while reading. */
export async function openPdfJsSource(bytes: ArrayBuffer): Promise<ReadAloudSource> {
  const doc = await pdfDocumentService.createDocument(bytes.slice(0));
  let closed = false;
  return {
    pageCount: doc.numPages,
    async loadPage(pageNumber: number): Promise<PageTextContent> {
      const page = await doc.getPage(pageNumber);
      const viewport = page.getViewport({ scale: 1 });
      const content = await page.getTextContent();
      const items = content.items
        .filter((item): item is typeof item & TextItemLike => 'str' in item)
        .map((item) => ({ str: item.str, transform: [...item.transform], width: item.width, height: item.height }));
      return { items, pageHeight: viewport.height };
    },
    close() {
      if (closed) return;
      closed = true;
      void pdfDocumentService.destroyDocument(doc);
    },
  };
}
