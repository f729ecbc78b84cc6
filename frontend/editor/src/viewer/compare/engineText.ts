// Reads the words of a PDF for the text comparison with the PDF engine (its own text layer): each page's
// characters in the engine's order, one text run per line, with each character's box. The runs go through the same
// tokens, boxes and paragraphs as the parser's text items.
import type { PdfiumModule } from '../../documents/engine/pdfiumModule';
import { asBytes, copyIn, free, heapU8, readF32 } from '../../documents/engine/pdfiumMemory';
import { getPageBox } from '../../documents/engine/pdfiumPageBox';
import { addPage, type ExtractedDocument, type RawPage, type RawTextItem } from './textExtraction';

/** The engine's text functions, called straight on the binary: they run once per character. */
interface TextExports {
  FPDF_LoadMemDocument(data: number, size: number, password: number): number;
  FPDF_GetLastError(): number;
  FPDF_CloseDocument(doc: number): void;
  FPDF_GetPageCount(doc: number): number;
  FPDF_LoadPage(doc: number, index: number): number;
  FPDF_ClosePage(page: number): void;
  FPDFPage_GetRotation(page: number): number;
  FPDFText_LoadPage(page: number): number;
  FPDFText_ClosePage(text: number): void;
  FPDFText_CountChars(text: number): number;
  FPDFText_GetUnicode(text: number, index: number): number;
  FPDFText_IsGenerated(text: number, index: number): number;
  FPDFText_GetLooseCharBox(text: number, index: number, rect: number): number;
  FPDFText_GetFontSize(text: number, index: number): number;
  malloc(size: number): number;
  free(ptr: number): void;
}

/** The engine could not open the file (its failure code); the parser is asked instead. */
export class EngineOpenError extends Error {
  constructor(readonly code: number) {
    super(`The PDF engine could not open the file (code ${code})`);
    this.name = 'EngineOpenError';
  }
}

const exportsOf = (m: PdfiumModule) => m.pdfium.wasmExports as unknown as TextExports;

/** The pages one of `parts` readers takes: an even share of the document, in order. */
export function pageShare(pageCount: number, part: number, parts: number): { first: number; end: number } {
  return { first: Math.floor((part * pageCount) / parts), end: Math.floor(((part + 1) * pageCount) / parts) };
}

/** Maps PDF space onto the page as shown at scale 1 (rotation applied, y downwards), and the page's shown size. */
export function pageView(box: { left: number; bottom: number; right: number; top: number }, rotation: number) {
  const { left: l, bottom: b, right: r, top: t } = box;
  const turn = rotation & 3;
  const toViewport = (x: number, y: number): [number, number] =>
    turn === 1 ? [y - b, x - l] : turn === 2 ? [r - x, y - b] : turn === 3 ? [t - y, r - x] : [x - l, t - y];
  const [w, h] = [r - l, t - b];
  return { width: turn % 2 ? h : w, height: turn % 2 ? w : h, toViewport };
}

/** A character the comparison reads: the engine's hyphen at a line end as "-", other control characters as blanks. */
function characterOf(code: number): string {
  if (code === 2) return '-';
  if (code < 32 || code === 0xfffe || code === 0xffff || code > 0x10ffff) return ' ';
  return String.fromCodePoint(code);
}

/** One page's text runs: a run ends at a line break of the engine's text layer. */
function readPage(x: TextExports, m: PdfiumModule, doc: number, index: number, rect: number): RawPage {
  const page = x.FPDF_LoadPage(doc, index);
  if (!page) {
    // A page the engine cannot load is read as an empty page of its size, so that the other pages still compare.
    const size = m.FPDF_GetPageSizeByIndexF(doc, index, rect) ? readF32(m, rect, 2) : [0, 0];
    return { width: size[0], height: size[1], items: [], styles: {}, toViewport: (px, py) => [px, py] };
  }
  try {
    const view = pageView(getPageBox(m, page), x.FPDFPage_GetRotation(page));
    const items: RawTextItem[] = [];
    const text = x.FPDFText_LoadPage(page);
    if (!text) return { ...view, items, styles: {} };
    try {
      const count = x.FPDFText_CountChars(text);
      let str = '';
      // Per code unit of the run: left, top, right, bottom on the shown page; NaN without ink.
      let boxes = new Float64Array(256);
      let first = -1;
      let origin: [number, number] = [0, 0];
      let edges = new Float32Array(heapU8(m).buffer, rect, 4);
      const end = (hasEOL: boolean) => {
        if (str.trim()) {
          const size = Math.max(1, x.FPDFText_GetFontSize(text, first) || 0);
          const [e, f] = origin;
          items.push({ str, transform: [size, 0, 0, size, e, f], width: 0, height: size, fontName: '', hasEOL, boxes: boxes.slice(0, str.length * 4) });
        } else if (hasEOL && items.length > 0) items[items.length - 1].hasEOL = true;
        str = '';
        first = -1;
      };
      for (let i = 0; i < count; i++) {
        const code = x.FPDFText_GetUnicode(text, i);
        if (code === 13 || code === 10) {
          if (code === 13 || str) end(true);
          continue;
        }
        const ch = characterOf(code);
        let [left, top, right, bottom] = [NaN, NaN, NaN, NaN];
        if (ch !== ' ' && !x.FPDFText_IsGenerated(text, i) && x.FPDFText_GetLooseCharBox(text, i, rect)) {
          if (edges.length === 0) edges = new Float32Array(heapU8(m).buffer, rect, 4);
          // left, top, right, bottom in PDF space, onto the page as shown.
          const [a, c] = [view.toViewport(edges[0], edges[1]), view.toViewport(edges[2], edges[3])];
          [left, top, right, bottom] = [Math.min(a[0], c[0]), Math.min(a[1], c[1]), Math.max(a[0], c[0]), Math.max(a[1], c[1])];
          // The run's origin (its first box's lower left corner in PDF space), for the paragraph rule.
          if (first < 0) origin = [edges[0], edges[3]];
        }
        if (first < 0 && ch !== ' ') first = i;
        if ((str.length + ch.length) * 4 > boxes.length) {
          const grown = new Float64Array(boxes.length * 2);
          grown.set(boxes);
          boxes = grown;
        }
        for (let unit = 0; unit < ch.length; unit++) boxes.set([left, top, right, bottom], (str.length + unit) * 4);
        str += ch;
      }
      end(false);
      return { ...view, items, styles: {} };
    } finally {
      x.FPDFText_ClosePage(text);
    }
  } finally {
    x.FPDF_ClosePage(page);
  }
}

/**
 * Reads one share of a document (`part` of `parts`, see `pageShare`) with the engine: the share's pages with their
 * numbers in the whole document, and the document's page count. Throws `EngineOpenError` when the engine cannot
 * open the file.
 */
export function readShareWithEngine(m: PdfiumModule, data: ArrayBuffer | Uint8Array, part: number, parts: number): { pageCount: number; doc: ExtractedDocument } {
  const x = exportsOf(m);
  const bytes = asBytes(data);
  const memory = copyIn(m, bytes);
  const rect = x.malloc(16);
  try {
    const handle = x.FPDF_LoadMemDocument(memory, bytes.length, 0);
    if (!handle) throw new EngineOpenError(x.FPDF_GetLastError());
    try {
      const pageCount = x.FPDF_GetPageCount(handle);
      const { first, end } = pageShare(pageCount, part, parts);
      const doc: ExtractedDocument = { tokens: [], metadata: [], pageSizes: [], paragraphs: [] };
      const unused = () => 0;
      for (let i = first; i < end; i++) addPage(doc, readPage(x, m, handle, i, rect), unused, undefined, i + 1);
      return { pageCount, doc };
    } finally {
      x.FPDF_CloseDocument(handle);
    }
  } finally {
    x.free(rect);
    free(m, memory);
  }
}

/**
 * A share as it travels from a reader to the page: the texts joined, the numbers in arrays that are handed over
 * rather than copied, so that neither side spends its time on many small objects.
 */
export interface PackedShare {
  tokens: string;
  /** Per token: page, paragraph, left, top, width, height (NaN without a box). */
  metadata: Float64Array;
  /** Per page: width, height. */
  pageSizes: Float64Array;
  paragraphTexts: string;
  /** Per paragraph: page, number. */
  paragraphPlaces: Int32Array;
}

/** Separates the texts of a packed share; read text never holds it (control characters are read as blanks). */
const SEPARATOR = '\u0001';

export function packShare(doc: ExtractedDocument): PackedShare {
  const metadata = new Float64Array(doc.metadata.length * 6);
  doc.metadata.forEach(({ page, paragraph, bbox }, i) => {
    metadata.set([page, paragraph, bbox?.left ?? NaN, bbox?.top ?? NaN, bbox?.width ?? NaN, bbox?.height ?? NaN], i * 6);
  });
  return {
    tokens: doc.tokens.join(SEPARATOR),
    metadata,
    pageSizes: Float64Array.from(doc.pageSizes.flatMap((size) => [size.width, size.height])),
    paragraphTexts: doc.paragraphs.map((p) => p.text).join(SEPARATOR),
    paragraphPlaces: Int32Array.from(doc.paragraphs.flatMap((p) => [p.page, p.paragraph])),
  };
}

/** A share's reading as the comparison uses it. */
export function unpackShare(share: PackedShare): ExtractedDocument {
  const m = share.metadata;
  const doc: ExtractedDocument = { tokens: share.tokens || m.length ? share.tokens.split(SEPARATOR) : [], metadata: [], pageSizes: [], paragraphs: [] };
  for (let i = 0; i < m.length; i += 6) {
    const bbox = Number.isNaN(m[i + 2]) ? null : { left: m[i + 2], top: m[i + 3], width: m[i + 4], height: m[i + 5] };
    doc.metadata.push({ page: m[i], paragraph: m[i + 1], bbox });
  }
  for (let i = 0; i < share.pageSizes.length; i += 2) doc.pageSizes.push({ width: share.pageSizes[i], height: share.pageSizes[i + 1] });
  const places = share.paragraphPlaces;
  if (places.length) {
    share.paragraphTexts.split(SEPARATOR).forEach((text, i) => doc.paragraphs.push({ page: places[i * 2], paragraph: places[i * 2 + 1], text }));
  }
  return doc;
}

/** Joins the shares of one document, in order. */
export function joinShares(parts: ExtractedDocument[]): ExtractedDocument {
  return {
    tokens: parts.flatMap((p) => p.tokens),
    metadata: parts.flatMap((p) => p.metadata),
    pageSizes: parts.flatMap((p) => p.pageSizes),
    paragraphs: parts.flatMap((p) => p.paragraphs),
  };
}
