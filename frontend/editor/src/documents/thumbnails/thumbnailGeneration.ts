import { closeDocument, getEngine, guardRuntime, openDocumentSync, pageInfoSync, renderPageSync } from '../engine/pdfiumEngine';
import { loadedEngine } from '../engine/pdfiumModule';
import { PdfiumErrorCode, isPdfiumOpenError } from '../engine/pdfiumOpenError';
import { readFileBytes } from './fileBytesCache';
import { generateImageThumbnail } from './imageThumbnail';
import { yieldToBrowser } from './yieldToBrowser';
import { PREVIEW_BUDGET, budgetedSize } from '../engine/renderBudget';
import { encodeRgba } from '../engine/imageEncoder';
import { PdfErrorCode, type PdfDocumentObject, type PdfErrorReason, type Task } from '@embedpdf/models';
import { lentIntakeEngine, type LentEngine } from './lentEngine';

// First-page thumbnails and page metadata of files, sized by file size so that large files stay cheap.

const MiB = 1024 * 1024;
/** A PDF at or above this size is never parsed in full. */
export const LARGE_PDF_PARSE_LIMIT = 100 * MiB;
const HEAD_BYTES = 2 * MiB;
const IMAGE_MAX_SIDE = 320;
const MARKER_WINDOW = 64 * 1024;
const METADATA_YIELD_EVERY = 50;

export interface ThumbnailResult {
  thumbnail: string;
  pageCount: number;
  pageRotations?: number[];
  pageDimensions?: { width: number; height: number }[];
  isEncrypted?: boolean;
}

export interface ThumbnailPair {
  unrotated: ThumbnailResult;
  rotated: ThumbnailResult;
}

export function calculateScaleFromFileSize(size: number): number {
  const mib = size / MiB;
  if (mib < 10) return 1;
  if (mib < 50) return 0.8;
  if (mib < 200) return 0.6;
  if (mib < 500) return 0.4;
  return 0.3;
}

const ENCRYPT = [0x2f, 0x45, 0x6e, 0x63, 0x72, 0x79, 0x70, 0x74]; // "/Encrypt"

function isWordByte(c: number): boolean {
  return (c >= 0x30 && c <= 0x39) || (c >= 0x41 && c <= 0x5a) || (c >= 0x61 && c <= 0x7a) || c === 0x5f;
}

/** True when the bytes hold "/Encrypt" followed by a word boundary. */
export function containsEncryptMarker(bytes: Uint8Array | ArrayBuffer): boolean {
  const b = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  const last = b.length - ENCRYPT.length;
  outer: for (let i = b.indexOf(0x2f); i !== -1 && i <= last; i = b.indexOf(0x2f, i + 1)) {
    for (let k = 1; k < ENCRYPT.length; k += 1) if (b[i + k] !== ENCRYPT[k]) continue outer;
    const next = i + ENCRYPT.length;
    if (next >= b.length || !isWordByte(b[next])) return true;
  }
  return false;
}

/** The encryption marker in the last 64 KiB of the file, else (larger files) in the first 64 KiB. */
async function fileHasEncryptMarker(file: Blob): Promise<boolean> {
  const tail = await file.slice(Math.max(0, file.size - MARKER_WINDOW)).arrayBuffer();
  if (containsEncryptMarker(tail)) return true;
  if (file.size <= MARKER_WINDOW) return false;
  return containsEncryptMarker(await file.slice(0, MARKER_WINDOW).arrayBuffer());
}

function encryptedResult(): ThumbnailResult {
  return { thumbnail: '', pageCount: 1, isEncrypted: true };
}


type FirstPage =
  | { encrypted: true }
  | { encrypted: false; rotated?: string; unrotated?: string; result: Omit<ThumbnailResult, 'thumbnail'> };

/**
 * Opens the bytes and renders page 1 (rotated, unrotated or both) with its metadata, and every other
 * page's metadata when asked. A document that needs a password answers "encrypted".
 */
async function renderFirstPage(
  bytes: ArrayBuffer,
  scale: number,
  variants: { rotated: boolean; unrotated: boolean },
  collectAllPages: boolean,
): Promise<FirstPage> {
  const m = await getEngine();
  let doc: number;
  try {
    doc = guardRuntime(() => openDocumentSync(m, bytes));
  } catch (error) {
    if (isPdfiumOpenError(error) && error.code === PdfiumErrorCode.PasswordProtected) return { encrypted: true };
    throw error;
  }
  try {
    const first = guardRuntime(() => {
      const pageCount = m.FPDF_GetPageCount(doc);
      const render = (applyRotation: boolean) => {
        const url = renderPageSync(m, doc, 0, scale, { applyRotation, format: 'png', budget: PREVIEW_BUDGET });
        if (!url) throw new Error('PDFium: failed to render page 0');
        return url;
      };
      const rotated = variants.rotated ? render(true) : undefined;
      const unrotated = variants.unrotated ? render(false) : undefined;
      const info = pageInfoSync(m, doc, 0);
      return { pageCount, rotated, unrotated, info };
    });
    const rotations: number[] = [first.info?.rotation ?? 0];
    const dimensions = [{ width: first.info?.width ?? 0, height: first.info?.height ?? 0 }];
    if (collectAllPages) {
      for (let i = 1; i < first.pageCount; i += 1) {
        if (i % METADATA_YIELD_EVERY === 0) await yieldToBrowser();
        const info = guardRuntime(() => pageInfoSync(m, doc, i));
        rotations.push(info?.rotation ?? 0);
        dimensions.push({ width: info?.width ?? 0, height: info?.height ?? 0 });
      }
    }
    return {
      encrypted: false,
      rotated: first.rotated,
      unrotated: first.unrotated,
      result: { pageCount: first.pageCount, pageRotations: rotations, pageDimensions: dimensions },
    };
  } finally {
    closeDocument(m, doc);
  }
}

async function headBytes(file: Blob): Promise<ArrayBuffer> {
  return file.slice(0, Math.min(HEAD_BYTES, file.size)).arrayBuffer();
}

function logFailure(file: Blob, error: unknown): void {
  console.warn(`Thumbnail generation failed for ${(file as Partial<File>).name ?? 'file'}:`, error);
}

async function firstPageThumbnail(bytes: ArrayBuffer, scale: number): Promise<string> {
  const page = await renderFirstPage(bytes, scale, { rotated: true, unrotated: false }, false);
  return page.encrypted ? '' : (page.rotated ?? '');
}

/** A first-page (or image) thumbnail as a data URL, or the empty text. */
export async function generateThumbnailForFile(file: Blob): Promise<string> {
  if (file.size >= LARGE_PDF_PARSE_LIMIT) return '';
  const name = (file as Partial<File>).name ?? 'file';
  if (file.type.startsWith('image/')) {
    try {
      return await generateImageThumbnail(file, IMAGE_MAX_SIDE);
    } catch (error) {
      // Never hand the full-size image out as its own thumbnail.
      console.warn(`Image thumbnail generation failed for ${name}:`, error);
      return '';
    }
  }
  if (!file.type.startsWith('application/pdf')) return '';
  const scale = calculateScaleFromFileSize(file.size);
  try {
    return await firstPageThumbnail(await headBytes(file), scale);
  } catch {
    try {
      return await firstPageThumbnail(await readFileBytes(file), scale);
    } catch (error) {
      logFailure(file, error);
      return '';
    }
  }
}

function isPdf(file: Blob): boolean {
  return file.type.startsWith('application/pdf');
}

/** Page 1's thumbnail with the page count and, for files below the parse limit, every page's metadata. */
export async function generateThumbnailWithMetadata(file: Blob, applyRotation = true): Promise<ThumbnailResult> {
  if (!isPdf(file)) return { thumbnail: await generateThumbnailForFile(file), pageCount: 0 };
  const scale = calculateScaleFromFileSize(file.size);
  const variants = { rotated: applyRotation, unrotated: !applyRotation };
  const large = file.size >= LARGE_PDF_PARSE_LIMIT;
  try {
    if (large && (await fileHasEncryptMarker(file))) return encryptedResult();
    const bytes = large ? await headBytes(file) : await readFileBytes(file);
    const page = await renderFirstPage(bytes, scale, variants, !large);
    if (page.encrypted) return encryptedResult();
    return { thumbnail: (applyRotation ? page.rotated : page.unrotated) ?? '', ...page.result };
  } catch (error) {
    logFailure(file, error);
    return { thumbnail: '', pageCount: large ? 0 : 1 };
  }
}

/** One result as both variants of a pair (a locked or unreadable file has no thumbnail to turn). */
const both = (result: ThumbnailResult): ThumbnailPair => ({ unrotated: result, rotated: { ...result } });

/** Page 1 rendered both without and with its rotation, in one open, with the metadata. */
export async function generateThumbnailPairWithMetadata(file: Blob): Promise<ThumbnailPair> {
  const large = file.size >= LARGE_PDF_PARSE_LIMIT;
  try {
    if (large && (await fileHasEncryptMarker(file))) return both(encryptedResult());
    const bytes = large ? await headBytes(file) : await readFileBytes(file);
    const page = await renderFirstPage(bytes, calculateScaleFromFileSize(file.size), { rotated: true, unrotated: true }, !large);
    if (page.encrypted) return both(encryptedResult());
    return {
      unrotated: { thumbnail: page.unrotated ?? '', ...page.result },
      rotated: { thumbnail: page.rotated ?? '', ...page.result },
    };
  } catch (error) {
    logFailure(file, error);
    return both({ thumbnail: '', pageCount: 0 });
  }
}

/** Work on a lent engine that stopped before answering. */
const STOPPED = Symbol('stopped');

/** The outcome of an engine task as a promise; a failure carries the engine's reason, a stop `STOPPED`. */
function settled<T>(task: Task<T, PdfErrorReason>, stopped: Promise<void>): Promise<T> {
  return Promise.race([
    new Promise<T>((resolve, reject) => task.wait(resolve, (error) => reject(error.reason ?? error))),
    stopped.then(() => Promise.reject(STOPPED)),
  ]);
}

let lentOpens = 0;

/**
 * Page 1 rendered without and with its rotation, with every page's metadata, in the engine a running viewer lends
 * (see `lentEngine`): the same answer as `generateThumbnailPairWithMetadata`, without starting the page's own engine.
 * Null where no engine is lent, for files at or above the parse limit, and wherever the lent engine could not do it
 * (a file it cannot read; the viewer stopped its engine and lends no other; no viewer engine runs while the page's
 * own instance does): the caller then takes the page's own engine. When the lent engine stops during the work, the
 * work starts once more in the engine lent then.
 */
export async function thumbnailPairInLentEngine(file: Blob, lent?: LentEngine): Promise<ThumbnailPair | null> {
  if (!isPdf(file) || file.size >= LARGE_PDF_PARSE_LIMIT) return null;
  for (let attempt = 0; attempt < 2; attempt += 1) {
    // No engine is started for this where the page's own instance already runs (the page editor, the text editor).
    const use = lent ?? (await lentIntakeEngine(loadedEngine() === null));
    if (!use) return null;
    const pair = await pairInEngine(file, use);
    if (pair !== STOPPED) return pair;
    if (lent) return null;
  }
  return null;
}

async function pairInEngine(file: Blob, { engine, stopped }: LentEngine): Promise<ThumbnailPair | null | typeof STOPPED> {
  let doc: PdfDocumentObject;
  try {
    // The bytes are copied to the engine; the cached ones stay whole.
    doc = await settled(engine.openDocumentBuffer({ id: `intake-${++lentOpens}`, content: await readFileBytes(file) }), stopped);
  } catch (reason) {
    if (reason === STOPPED) return STOPPED;
    if ((reason as Partial<PdfErrorReason> | undefined)?.code === PdfErrorCode.Password) return both(encryptedResult());
    return null;
  }
  try {
    const first = doc.pages[0];
    if (!first || first.size.width <= 0) return null;
    // The same bitmap size as the page's own engine draws: scaled by file size, within the preview budget.
    const { w } = budgetedSize(first.size.width, first.size.height, calculateScaleFromFileSize(file.size), PREVIEW_BUDGET.maxPixels);
    const draw = async (rotation: number) => {
      const options = { scaleFactor: w / first.size.width, rotation, withAnnotations: true, withForms: true };
      const image = await settled(engine.renderPageRaw(doc, first, options), stopped);
      return encodeRgba(new Uint8ClampedArray(image.data.buffer, image.data.byteOffset, image.data.byteLength), image.width, image.height, 'png');
    };
    // The engine draws a page as shown (its own rotation applied) and turns it further by `rotation` quarter turns.
    const rotated = await draw(0);
    const unrotated = await draw((4 - (first.rotation & 3)) & 3);
    const result = {
      pageCount: doc.pageCount,
      pageRotations: doc.pages.map((p) => ((p.rotation & 3) * 90) as number),
      pageDimensions: doc.pages.map((p) => ({ width: p.size.width, height: p.size.height })),
    };
    return { unrotated: { thumbnail: unrotated, ...result }, rotated: { thumbnail: rotated, ...result } };
  } catch (reason) {
    return reason === STOPPED ? STOPPED : null;
  } finally {
    engine.closeDocument(doc).wait(
      () => undefined,
      () => undefined,
    );
  }
}
