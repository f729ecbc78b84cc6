// Reads the words of a PDF for the text comparison: with the PDF engine's text layer on a few readers at once, or
// with the parser (pdf.js) where the engine cannot read the file.
import type { PDFDocumentProxy } from 'pdfjs-dist';
import { pdfDocumentService } from '../../documents/engine/pdfDocumentService';
import { compareThreads, engineTextReaders } from './engineTextPool';
import { addPage, canvasMeasure, type ExtractedDocument, type MeasureText, type RawFontStyle, type RawPage, type RawTextItem, type WidthCache } from './textExtraction';

/** How many parser threads read one document's pages: half the cores (two documents are compared), at most 4. */
export function extractionThreads(bytes: number, cores?: number): number {
  return bytes < SMALL_FILE ? 1 : compareThreads(cores);
}
/** Below this size a file is read on one thread: opening it on more costs more than its pages. */
const SMALL_FILE = 128 * 1024;

/**
 * Extracts one PDF's words with pdf.js. The pages are read on several parser threads at once (each has the
 * document open) and added in page order on this thread as they arrive; the documents are always destroyed
 * afterwards.
 */
export async function extractWithParser(
  data: ArrayBuffer | Uint8Array,
  measure: MeasureText = canvasMeasure,
  threads = extractionThreads(data.byteLength),
): Promise<ExtractedDocument> {
  const bytes = data instanceof Uint8Array ? data : new Uint8Array(data);
  const lent = await pdfDocumentService.lendWorkers(threads);
  // Each thread is given its own copy of the bytes: the parser takes them over.
  const opening = lent.workers.map((worker, i) =>
    pdfDocumentService.createDocument(i === 0 ? bytes : bytes.slice(), { disableAutoFetch: true, disableStream: true, worker }),
  );
  const settled = await Promise.allSettled(opening);
  const docs = settled.flatMap((s) => (s.status === 'fulfilled' ? [s.value] : []));
  try {
    const failed = settled.find((s) => s.status === 'rejected');
    if (failed) throw failed.reason;
    const count = docs[0].numPages;
    const result: ExtractedDocument = { tokens: [], metadata: [], pageSizes: [], paragraphs: [] };
    const ready = new Map<number, RawPage>();
    const widths: WidthCache = new Map();
    let next = 1;
    let added = 0;
    const read = async (doc: PDFDocumentProxy) => {
      while (next <= count) {
        const n = next++;
        const page = await doc.getPage(n);
        const viewport = page.getViewport({ scale: 1 });
        const content = await page.getTextContent();
        page.cleanup();
        ready.set(n, {
          width: viewport.width,
          height: viewport.height,
          items: content.items.filter((item): item is RawTextItem & typeof item => 'str' in item) as RawTextItem[],
          styles: content.styles as Record<string, RawFontStyle>,
          toViewport: (x, y) => viewport.convertToViewportPoint(x, y) as [number, number],
        });
        // Pages go into the result in order, each as soon as those before it are in: short pieces of work here.
        for (let page = ready.get(added + 1); page; page = ready.get(added + 1)) {
          ready.delete(added + 1);
          addPage(result, page, measure, widths);
          added++;
        }
      }
    };
    await Promise.all(docs.map(read));
    return result;
  } finally {
    await Promise.all(docs.map((doc) => pdfDocumentService.destroyDocument(doc)));
    lent.release();
  }
}

/**
 * Extracts one PDF's words: with the engine's readers where there are any, else (or when the engine cannot open
 * the file, or finds no words in it) with the parser. A file the engine opened without words that the parser
 * cannot open gives no words (the comparison reports a file without text) rather than the parser's failure.
 */
export async function extractDocument(
  data: ArrayBuffer | Uint8Array,
  measure: MeasureText = canvasMeasure,
  threads = extractionThreads(data.byteLength),
): Promise<ExtractedDocument> {
  const bytes = data instanceof Uint8Array ? data : new Uint8Array(data);
  const readers = engineTextReaders();
  let withoutWords: ExtractedDocument | null = null;
  if (readers) {
    try {
      const doc = await readers.read(bytes, threads);
      if (doc.tokens.length > 0) return doc;
      withoutWords = doc;
    } catch (error) {
      console.warn('[compare] the PDF engine could not read the file; reading it with the parser', error);
    }
  }
  try {
    return await extractWithParser(bytes, measure, threads);
  } catch (error) {
    if (withoutWords) return withoutWords;
    throw error;
  }
}
