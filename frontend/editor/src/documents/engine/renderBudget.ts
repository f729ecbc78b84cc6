import { heapU8, readF32, scratch } from './pdfiumMemory';
import type { PdfiumModule } from './pdfiumModule';

// What a preview render (thumbnails, the page editor's tiles and page view) may cost. The engine runs on the page's
// thread, so one page that asks for a huge bitmap, or holds an image of billions of pixels, would stop the whole
// interface while it draws: the bitmap is made smaller instead, and images past the budget are not decoded at all.

export interface RenderBudget {
  /** Pixels of the bitmap drawn; the scale is lowered to fit. */
  maxPixels: number;
  /** Pixels of the images decoded for one page; images past it are drawn as a grey area of their shape. */
  maxImagePixels: number;
}

/**
 * A bitmap of at most 2 million pixels (an A4 or letter page at twice its size, as the page view shows it; encoding a
 * larger one alone keeps the page busy for seconds), and at most 48 million image pixels decoded per page (a 600 dpi
 * scan of a legal page has 43 million). The engine decodes one 40000×40000 image in about 20 s, during which the page
 * answers nothing.
 */
export const PREVIEW_BUDGET: RenderBudget = { maxPixels: 2_000_000, maxImagePixels: 48_000_000 };

/** The bitmap size of a `width`×`height` page drawn at `scale`, made smaller to stay within `maxPixels`. */
export function budgetedSize(width: number, height: number, scale: number, maxPixels = Infinity): { w: number; h: number } {
  const w = Math.max(1, Math.round(width * scale));
  const h = Math.max(1, Math.round(height * scale));
  if (w * h <= maxPixels) return { w, h };
  const fit = Math.sqrt(maxPixels / (width * height));
  const fw = Math.max(1, Math.floor(width * fit));
  const fh = Math.max(1, Math.floor(height * fit));
  // A side held at one pixel leaves the other to take the whole budget, no more.
  return fw >= fh ? { w: Math.max(1, Math.min(fw, Math.floor(maxPixels / fh))), h: fh } : { w: fw, h: Math.max(1, Math.min(fh, Math.floor(maxPixels / fw))) };
}

const IMAGE_OBJECT = 3;
const FORM_OBJECT = 5;
const STAND_IN_GREY = 0xc8;

type Matrix = [number, number, number, number, number, number];

/** `inner` followed by `outer` (an object's matrix inside a form, then the form's). */
function concat(inner: Matrix, outer: Matrix): Matrix {
  const [a, b, c, d, e, f] = inner;
  const [A, B, C, D, E, F] = outer;
  return [a * A + b * C, a * B + b * D, c * A + d * C, c * B + d * D, e * A + f * C + E, e * B + f * D + F];
}

function objectMatrix(m: PdfiumModule, obj: number): Matrix {
  const p = scratch(m);
  if (!m.FPDFPageObj_GetMatrix(obj, p)) return [1, 0, 0, 1, 0, 0];
  return readF32(m, p, 6) as Matrix;
}

function imagePixels(m: PdfiumModule, obj: number): number {
  const p = scratch(m);
  if (!m.FPDFImageObj_GetImagePixelSize(obj, p, p + 4)) return 0;
  const view = new DataView(heapU8(m).buffer);
  return view.getUint32(p, true) * view.getUint32(p + 4, true);
}

/**
 * Leaves out of a loaded page's drawing every image that would take the page's decoded image pixels past the budget
 * (images inside forms too), and puts a grey area of the image's shape in its place. Only the loaded page's objects
 * change; the document is untouched and the page is thrown away after drawing. Answers how many images were left out.
 */
export function standInLargeImages(m: PdfiumModule, page: number, maxImagePixels: number): number {
  let decoded = 0;
  const standIns: Array<{ after: number; matrix: Matrix }> = [];
  const visit = (obj: number, topIndex: number, outer: Matrix | null, depth: number) => {
    const type = m.FPDFPageObj_GetType(obj);
    if (type === IMAGE_OBJECT) {
      const pixels = imagePixels(m, obj);
      if (decoded + pixels <= maxImagePixels) {
        decoded += pixels;
        return;
      }
      m.FPDFPageObj_SetIsActive(obj, false);
      const own = objectMatrix(m, obj);
      standIns.push({ after: topIndex, matrix: outer ? concat(own, outer) : own });
    } else if (type === FORM_OBJECT && depth < 16) {
      const own = objectMatrix(m, obj);
      const matrix = outer ? concat(own, outer) : own;
      const count = m.FPDFFormObj_CountObjects(obj);
      for (let i = 0; i < count; i += 1) visit(m.FPDFFormObj_GetObject(obj, i), topIndex, matrix, depth + 1);
    }
  };
  const count = m.FPDFPage_CountObjects(page);
  for (let i = 0; i < count; i += 1) visit(m.FPDFPage_GetObject(page, i), i, null, 0);
  // From the last, so that the places of the earlier ones still hold.
  const p = scratch(m);
  for (const standIn of standIns.reverse()) {
    const rect = m.FPDFPageObj_CreateNewRect(0, 0, 1, 1);
    if (!rect) continue;
    m.FPDFPageObj_SetFillColor(rect, STAND_IN_GREY, STAND_IN_GREY, STAND_IN_GREY, 255);
    m.FPDFPath_SetDrawMode(rect, 1, false);
    const view = new DataView(heapU8(m).buffer);
    standIn.matrix.forEach((v, i) => view.setFloat32(p + i * 4, v, true));
    m.FPDFPageObj_SetMatrix(rect, p);
    m.FPDFPage_InsertObjectAtIndex(page, rect, standIn.after + 1);
  }
  return standIns.length;
}
