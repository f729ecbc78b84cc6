import { heapU8, pixelBuffer } from '../../documents/engine/pdfiumMemory';
import type { EditorDocument } from '../model/editorDocument';
import type { PageTransform } from '../model/pageTransform';
import type { Rect } from '../model/types';

// Draws the editor's own open page (so unsaved edits show) into a canvas, white behind.

export function drawPage(doc: EditorDocument, index: number, scale: number, canvas: HTMLCanvasElement): boolean {
  const m = doc.module;
  const page = doc.page(index);
  doc.notifyFormPageLoaded(page);
  const w = Math.max(1, Math.round(m.FPDF_GetPageWidthF(page.pagePtr) * scale));
  const h = Math.max(1, Math.round(m.FPDF_GetPageHeightF(page.pagePtr) * scale));
  const size = w * h * 4;
  const buf = pixelBuffer(m, size);
  const bitmap = m.FPDFBitmap_CreateEx(w, h, 4, buf, w * 4);
  if (!bitmap) return false;
  try {
    m.FPDFBitmap_FillRect(bitmap, 0, 0, w, h, 0xffffffff);
    m.FPDF_RenderPageBitmap(bitmap, page.pagePtr, 0, 0, w, h, 0, 0x01 | 0x10);
    if (doc.formEnvPtr) m.FPDF_FFLDraw(doc.formEnvPtr, bitmap, page.pagePtr, 0, 0, w, h, 0, 0x01 | 0x10);
  } finally {
    m.FPDFBitmap_Destroy(bitmap);
  }
  canvas.width = w;
  canvas.height = h;
  const ctx = canvas.getContext('2d');
  if (!ctx) return false;
  ctx.putImageData(new ImageData(new Uint8ClampedArray(heapU8(m).slice(buf, buf + size).buffer), w, h), 0, 0);
  return true;
}

/** A page-space rectangle as a box on the shown page (CSS pixels at `scale`, origin top left). */
export function screenRect(rect: Rect, display: PageTransform | null, pageHeight: number, scale: number): { left: number; top: number; width: number; height: number } {
  const corners: [number, number][] = [
    [rect.x, rect.y],
    [rect.x + rect.width, rect.y],
    [rect.x, rect.y + rect.height],
    [rect.x + rect.width, rect.y + rect.height],
  ].map(([x, y]) => (display ? display.apply(x, y) : [x, y]));
  const height = display ? display.displayHeight : pageHeight;
  const xs = corners.map((c) => c[0]);
  const ys = corners.map((c) => height - c[1]);
  const left = Math.min(...xs);
  const top = Math.min(...ys);
  return { left: left * scale, top: top * scale, width: (Math.max(...xs) - left) * scale, height: (Math.max(...ys) - top) * scale };
}
