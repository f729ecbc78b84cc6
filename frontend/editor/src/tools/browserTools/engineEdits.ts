// Document edits the browser-side tools make with the PDF engine: a document built from page images,
// annotations removed, pages turned.
import {
  closeDocument,
  createDocument,
  getEngine,
  openDocument,
  runSerially,
  saveDocument,
  setPageRotation,
  type PdfBytes,
} from '../../documents/engine';
import { rgbaToBgra } from '../adjustContrast/colorAdjustment';

/** The engine's bitmap format with four bytes per pixel in blue-green-red-alpha order. */
const BITMAP_BGRA = 4;

export interface ImageDocument {
  /**
   * Adds a page of `widthPt` x `heightPt` points showing the RGBA pixels scaled to the whole page, or to
   * `place` (points from the lower left corner). Answers the reason when the page could not be made.
   */
  addPage(
    pixels: Uint8ClampedArray,
    width: number,
    height: number,
    widthPt: number,
    heightPt: number,
    place?: { left: number; bottom: number; width: number; height: number },
  ): string | null;
  save(): Promise<Uint8Array>;
  close(): void;
}

/** A new, empty document that pages of images are added to. */
export async function createImageDocument(): Promise<ImageDocument> {
  const m = await getEngine();
  let doc: number;
  try {
    doc = await createDocument();
  } catch {
    throw new Error('PDFium: failed to create document');
  }
  let count = 0;
  return {
    addPage(pixels, width, height, widthPt, heightPt, place) {
      const page = m.FPDFPage_New(doc, count, widthPt, heightPt);
      if (!page) return 'failed to create PDFium page';
      let failure: string | null = null;
      try {
        const bitmap = m.FPDFBitmap_CreateEx(width, height, BITMAP_BGRA, 0, 0);
        if (!bitmap) failure = 'failed to create bitmap';
        else {
          try {
            const buffer = m.FPDFBitmap_GetBuffer(bitmap);
            const stride = m.FPDFBitmap_GetStride(bitmap);
            const heap = (m.pdfium as unknown as { HEAPU8: Uint8Array }).HEAPU8;
            rgbaToBgra(pixels, width, height, heap.subarray(buffer, buffer + stride * height), stride);
            const image = m.FPDFPageObj_NewImageObj(doc);
            if (!image || !m.FPDFImageObj_SetBitmap(0, 0, image, bitmap)) {
              if (image) m.FPDFPageObj_Destroy(image);
              failure = 'failed to create bitmap';
            } else {
              const at = place ?? { left: 0, bottom: 0, width: widthPt, height: heightPt };
              m.FPDFImageObj_SetMatrix(image, at.width, 0, 0, at.height, at.left, at.bottom);
              m.FPDFPage_InsertObject(page, image);
              m.FPDFPage_GenerateContent(page);
            }
          } finally {
            m.FPDFBitmap_Destroy(bitmap);
          }
        }
      } finally {
        m.FPDF_ClosePage(page);
      }
      // A page that got no image is taken out again.
      if (failure) m.FPDFPage_Delete(doc, count);
      else count += 1;
      return failure;
    },
    save: () => saveDocument(doc),
    close: () => closeDocument(m, doc),
  };
}

/**
 * Removes every annotation of every page that loads, last to first; a removal that fails is logged and
 * the others go on.
 */
export function removeAllAnnotations(bytes: PdfBytes): Promise<Uint8Array> {
  return runSerially(async () => {
    const m = await getEngine();
    const doc = await openDocument(bytes);
    try {
      const pages = m.FPDF_GetPageCount(doc);
      for (let index = 0; index < pages; index += 1) {
        const page = m.FPDF_LoadPage(doc, index);
        if (!page) continue;
        try {
          for (let i = m.FPDFPage_GetAnnotCount(page) - 1; i >= 0; i -= 1) {
            if (!m.FPDFPage_RemoveAnnot(page, i)) console.warn(`[removeAnnotations] could not remove annotation ${i} on page ${index + 1}`);
          }
        } finally {
          m.FPDF_ClosePage(page);
        }
      }
      return await saveDocument(doc);
    } finally {
      closeDocument(m, doc);
    }
  });
}

/** Sets the rotation code of the given pages (0-based index to code) and saves. */
export function setRotations(bytes: PdfBytes, codes: ReadonlyMap<number, number>): Promise<Uint8Array> {
  return runSerially(async () => {
    const m = await getEngine();
    const doc = await openDocument(bytes);
    try {
      for (const [index, code] of codes) await setPageRotation(doc, index, code);
      return await saveDocument(doc);
    } finally {
      closeDocument(m, doc);
    }
  });
}
