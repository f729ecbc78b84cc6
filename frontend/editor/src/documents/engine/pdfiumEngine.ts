import { encodeRgba, type ImageFormat } from './imageEncoder';
import { asBytes, copyIn, free, heapU8, pixelBuffer, readF32, scratch } from './pdfiumMemory';
import {
  forgetEngineInstance,
  getEngine,
  isWasmRuntimeError,
  loadedEngine,
  preloadEngine,
  type PdfiumModule,
} from './pdfiumModule';
import { PdfiumOpenError } from './pdfiumOpenError';
import { budgetedSize, standInLargeImages, type RenderBudget } from './renderBudget';

// The one access layer to the PDF engine outside the viewer: documents opened from bytes with a
// one-document cache and reference counts, a serial queue for order-sensitive work, page rendering
// and page-level edits.

export type PdfBytes = ArrayBuffer | Uint8Array;

interface CachedDocument {
  /** The very byte array the document was opened from. */
  bytes: PdfBytes;
  docPtr: number;
  refs: number;
}

let cached: CachedDocument | null = null;
let releaseRequested = false;
/** Document handle → the engine memory block holding its bytes. */
const documentMemory = new Map<number, number>();
let queue: Promise<unknown> = Promise.resolve();
let generation = 0;

/** Changes whenever the engine instance is replaced; document handles of an older one are void. */
export function engineGeneration(): number {
  return generation;
}

function closeAndFree(m: PdfiumModule, docPtr: number): void {
  try {
    m.FPDF_CloseDocument(docPtr);
  } finally {
    free(m, documentMemory.get(docPtr) ?? 0);
    documentMemory.delete(docPtr);
  }
}

function dropCached(m: PdfiumModule): void {
  const doc = cached;
  cached = null;
  releaseRequested = false;
  if (doc) closeAndFree(m, doc.docPtr);
}

/** Opens a document from bytes; without a password the last such document is cached and shared. */
export async function openDocument(bytes: PdfBytes, password?: string): Promise<number> {
  const m = await getEngine();
  return openDocumentSync(m, bytes, password);
}

export function openDocumentSync(m: PdfiumModule, bytes: PdfBytes, password?: string): number {
  const usesCache = !password;
  if (usesCache && cached) {
    if (cached.bytes === bytes) {
      cached.refs += 1;
      return cached.docPtr;
    }
    if (cached.refs === 0) dropCached(m);
  }
  const view = asBytes(bytes);
  const mem = copyIn(m, view);
  const docPtr = m.FPDF_LoadMemDocument(mem, view.length, password ?? '');
  if (!docPtr) {
    const code = m.FPDF_GetLastError();
    free(m, mem);
    throw new PdfiumOpenError(code);
  }
  documentMemory.set(docPtr, mem);
  if (usesCache && !cached) cached = { bytes, docPtr, refs: 1 };
  return docPtr;
}

/** Gives a document back: the cached one stays open for the next caller unless a release waits. */
export function closeDocument(m: PdfiumModule, docPtr: number): void {
  if (cached && cached.docPtr === docPtr) {
    cached.refs = Math.max(0, cached.refs - 1);
    if (cached.refs === 0 && releaseRequested) dropCached(m);
    return;
  }
  if (!documentMemory.has(docPtr)) return;
  closeAndFree(m, docPtr);
}

export async function closeDocumentAsync(docPtr: number): Promise<void> {
  const m = loadedEngine();
  if (m) closeDocument(m, docPtr);
}

/** Puts a task on the serial queue; it starts once the previous task has settled. */
export function runSerially<T>(task: () => T | Promise<T>): Promise<T> {
  const run = queue.then(task, task);
  queue = run.catch(() => undefined);
  return run;
}

/** Closes the cached document now, or as soon as its last user gives it back. */
export function releaseCachedDocument(): Promise<void> {
  return runSerially(() => {
    if (!cached) {
      releaseRequested = false;
      return;
    }
    if (cached.refs > 0) {
      releaseRequested = true;
      return;
    }
    const m = loadedEngine();
    if (m) dropCached(m);
    else cached = null;
  });
}

/** After a WebAssembly runtime error: forget the documents and the instance; a later use starts clean. */
export function resetEngine(): void {
  const m = loadedEngine();
  if (m && cached && cached.refs === 0) {
    try {
      m.FPDF_CloseDocument(cached.docPtr);
    } catch {
      /* the instance is being dropped anyway */
    }
  }
  cached = null;
  releaseRequested = false;
  documentMemory.clear();
  generation += 1;
  forgetEngineInstance();
}

/** Runs engine work; a trap of the WebAssembly runtime resets the engine before it is passed on. */
export function guardRuntime<T>(work: () => T): T {
  try {
    return work();
  } catch (error) {
    if (isWasmRuntimeError(error)) resetEngine();
    throw error;
  }
}

// --- pages ---

export type { PageBox } from './pdfiumPageBox';
export { getPageBox } from './pdfiumPageBox';

export interface PageInfo {
  width: number;
  height: number;
  rotation: 0 | 90 | 180 | 270;
}

function rotationDegrees(code: number): PageInfo['rotation'] {
  return (([0, 90, 180, 270] as const)[code & 3] ?? 0) as PageInfo['rotation'];
}

export async function getPageCount(docPtr: number): Promise<number> {
  const m = await getEngine();
  return m.FPDF_GetPageCount(docPtr);
}

/** Size (points, with the page's rotation applied) and rotation of one page, or null. */
export async function getPageInfo(docPtr: number, pageIndex: number): Promise<PageInfo | null> {
  return pageInfoSync(await getEngine(), docPtr, pageIndex);
}

export function pageInfoSync(m: PdfiumModule, docPtr: number, pageIndex: number): PageInfo | null {
  const p = scratch(m);
  if (!m.FPDF_GetPageSizeByIndexF(docPtr, pageIndex, p)) return null;
  const [width, height] = readF32(m, p, 2);
  const code = m.EPDF_GetPageRotationByIndex(docPtr, pageIndex);
  return { width, height, rotation: rotationDegrees(code < 0 ? 0 : code) };
}

export interface RenderOptions {
  applyRotation?: boolean;
  format?: ImageFormat;
  quality?: number;
  /** Keeps a preview cheap: a smaller bitmap, and images past the budget drawn as grey areas. */
  budget?: RenderBudget;
}

/**
 * Runs `draw` with a form environment of the document attached to `page`, when the document has form fields. The
 * environment lives only for this call, so it never outlives the document nor meets another one of the same document.
 */
function withFormLayer(m: PdfiumModule, docPtr: number, page: number, draw: (form: number) => void): void {
  if (typeof m.FPDF_GetFormType === 'function' && m.FPDF_GetFormType(docPtr) === 0) return;
  const info = m.PDFiumExt_OpenFormFillInfo();
  const form = info ? m.PDFiumExt_InitFormFillEnvironment(docPtr, info) : 0;
  try {
    if (!form) return;
    m.FORM_OnAfterLoadPage(page, form);
    try {
      draw(form);
    } finally {
      m.FORM_OnBeforeClosePage(page, form);
    }
  } finally {
    if (form) m.PDFiumExt_ExitFormFillEnvironment(form);
    if (info) m.PDFiumExt_CloseFormFillInfo(info);
  }
}

/**
 * Renders one page into the shared pixel buffer and hands the pixels (RGBA, a view of engine memory
 * valid only during the call) to `consume`. Answers null when the page does not load. With a budget, the
 * bitmap is made smaller to fit it and images past it are not decoded (see `standInLargeImages`).
 */
export function renderPagePixels<T>(
  m: PdfiumModule,
  docPtr: number,
  pageIndex: number,
  scale: number,
  applyRotation: boolean,
  consume: (pixels: Uint8ClampedArray, width: number, height: number) => T,
  budget?: RenderBudget,
): T | null {
  const page = m.FPDF_LoadPage(docPtr, pageIndex);
  if (!page) return null;
  try {
    let width = m.FPDF_GetPageWidthF(page);
    let height = m.FPDF_GetPageHeightF(page);
    let rotate = 0;
    if (!applyRotation) {
      const rotation = m.FPDFPage_GetRotation(page) & 3;
      if (rotation === 1 || rotation === 3) [width, height] = [height, width];
      rotate = (4 - rotation) % 4;
    }
    const { w, h } = budgetedSize(width, height, scale, budget?.maxPixels);
    if (budget) {
      const left = standInLargeImages(m, page, budget.maxImagePixels);
      if (left > 0) console.info(`[Render] page ${pageIndex + 1}: ${left} image(s) past the pixel budget drawn as grey areas`);
    }
    const size = w * h * 4;
    const buf = pixelBuffer(m, size);
    const bitmap = m.FPDFBitmap_CreateEx(w, h, 4, buf, w * 4);
    if (!bitmap) return null;
    try {
      m.FPDFBitmap_FillRect(bitmap, 0, 0, w, h, 0xffffffff);
      // Annotations drawn, bytes in canvas order; form fields on top, as the viewer shows them.
      m.FPDF_RenderPageBitmap(bitmap, page, 0, 0, w, h, rotate, 0x01 | 0x10);
      withFormLayer(m, docPtr, page, (form) => m.FPDF_FFLDraw(form, bitmap, page, 0, 0, w, h, rotate, 0x01 | 0x10));
    } finally {
      m.FPDFBitmap_Destroy(bitmap);
    }
    return consume(new Uint8ClampedArray(heapU8(m).buffer, buf, size), w, h);
  } finally {
    m.FPDF_ClosePage(page);
  }
}

export function renderPageSync(
  m: PdfiumModule,
  docPtr: number,
  pageIndex: number,
  scale: number,
  { applyRotation = true, format = 'png', quality = 0.8, budget }: RenderOptions = {},
): string | null {
  const encode = (pixels: Uint8ClampedArray, w: number, h: number) => encodeRgba(pixels, w, h, format, quality);
  return renderPagePixels(m, docPtr, pageIndex, scale, applyRotation, encode, budget);
}

/** One page as a PNG or JPEG data URL, or null when the page does not load. */
export async function renderPage(
  docPtr: number,
  pageIndex: number,
  scale: number,
  options: RenderOptions = {},
): Promise<string | null> {
  const m = await getEngine();
  return guardRuntime(() => renderPageSync(m, docPtr, pageIndex, scale, options));
}

// --- document edits ---

/** The document's bytes as the engine saves them. */
export async function saveDocument(docPtr: number): Promise<Uint8Array> {
  const m = await getEngine();
  const writer = m.PDFiumExt_OpenFileWriter();
  if (!writer) throw new Error('PDFium: failed to open a file writer');
  try {
    if (!m.PDFiumExt_SaveAsCopy(docPtr, writer)) throw new Error('PDFium: failed to save the document');
    const size = m.PDFiumExt_GetFileWriterSize(writer);
    const buf = copyIn(m, new Uint8Array(size));
    try {
      m.PDFiumExt_GetFileWriterData(writer, buf, size);
      return heapU8(m).slice(buf, buf + size);
    } finally {
      free(m, buf);
    }
  } finally {
    m.PDFiumExt_CloseFileWriter(writer);
  }
}

/** The engine's page import: range text "" means all pages. */
export async function importPages(destDoc: number, srcDoc: number, pageRange = '', insertIndex = 0): Promise<boolean> {
  const m = await getEngine();
  return m.FPDF_ImportPages(destDoc, srcDoc, pageRange === '' ? (null as unknown as string) : pageRange, insertIndex);
}

/** Degrees (any, negative too) to the engine's rotation code. */
export function rotationCode(degrees: number): number {
  const d = ((degrees % 360) + 360) % 360;
  return d === 90 ? 1 : d === 180 ? 2 : d === 270 ? 3 : 0;
}

export async function setPageRotation(docPtr: number, pageIndex: number, code: number): Promise<void> {
  const m = await getEngine();
  const page = m.FPDF_LoadPage(docPtr, pageIndex);
  if (!page) throw new Error(`PDFium: failed to load page ${pageIndex}`);
  try {
    m.FPDFPage_SetRotation(page, code);
  } finally {
    m.FPDF_ClosePage(page);
  }
}

export async function insertBlankPage(docPtr: number, index: number, width: number, height: number): Promise<void> {
  const m = await getEngine();
  const page = m.FPDFPage_New(docPtr, index, width, height);
  if (!page) throw new Error(`PDFium: failed to insert a page at ${index}`);
  m.FPDF_ClosePage(page);
}

/** A new, empty document (closed with `closeDocument`). */
export async function createDocument(): Promise<number> {
  const m = await getEngine();
  const doc = (m as unknown as { FPDF_CreateNewDocument: () => number }).FPDF_CreateNewDocument();
  if (!doc) throw new Error('PDFium: failed to create a document');
  documentMemory.set(doc, 0);
  return doc;
}

/** The engine's form type of the document, or null when this engine build lacks the function. */
export async function getFormType(bytes: PdfBytes, password?: string): Promise<number | null> {
  const m = await getEngine();
  if (typeof m.FPDF_GetFormType !== 'function') return null;
  const doc = openDocumentSync(m, bytes, password);
  try {
    return m.FPDF_GetFormType(doc);
  } finally {
    closeDocument(m, doc);
  }
}

export { getEngine, preloadEngine };

/** The cached document's state, for diagnostics. */
export function cachedDocumentState(): { docPtr: number; refs: number; releaseRequested: boolean } | null {
  return cached ? { docPtr: cached.docPtr, refs: cached.refs, releaseRequested } : null;
}

/** Whether a document handle is open (owned by this layer). */
export function isDocumentOpen(docPtr: number): boolean {
  return documentMemory.has(docPtr);
}
