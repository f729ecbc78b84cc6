import { readF32, scratch } from './pdfiumMemory';
import type { PdfiumModule } from './pdfiumModule';

// A page's visible area in PDF space (the engine's page workers read it too, without the rest of the engine layer).

export interface PageBox {
  left: number;
  bottom: number;
  right: number;
  top: number;
}

/** The crop box, else the media box, else the page's own size; edges ordered. */
export function getPageBox(m: PdfiumModule, page: number): PageBox {
  const p = scratch(m);
  const tryBox = (get: (page: number, l: number, b: number, r: number, t: number) => boolean): PageBox | null => {
    if (!get(page, p, p + 4, p + 8, p + 12)) return null;
    const [l, b, r, t] = readF32(m, p, 4);
    const box = { left: Math.min(l, r), right: Math.max(l, r), bottom: Math.min(b, t), top: Math.max(b, t) };
    if (box.right - box.left < 0.01 || box.top - box.bottom < 0.01) return null;
    return box;
  };
  return (
    tryBox(m.FPDFPage_GetCropBox) ??
    tryBox(m.FPDFPage_GetMediaBox) ?? {
      left: 0,
      bottom: 0,
      right: m.FPDF_GetPageWidthF(page),
      top: m.FPDF_GetPageHeightF(page),
    }
  );
}
