// Fixes placed signatures into a PDF as locked Stamp annotations that carry their images.
import { getEngine, runSerially, getPageBox, saveDocument } from '../../documents/engine';
import { free, heapU8, malloc, readUtf16, writeF32 } from '../../documents/engine/pdfiumMemory';
import type { PdfiumModule } from '../../documents/engine';
import { findPlacementImage } from './placementImage';

export interface PlacementAnnotation {
  id: string;
  [key: string]: unknown;
}

export interface PageGroup {
  pageIndex: number;
  annotations: PlacementAnnotation[];
}

export interface DecodedImage {
  rgba: Uint8ClampedArray | Uint8Array;
  width: number;
  height: number;
}

export type ImageDecoder = (dataUrl: string) => Promise<DecodedImage | null>;

const STAMP_SUBTYPE = 13;
/** Print, ReadOnly, Locked. */
export const LOCKED_STAMP_FLAGS = 4 + 64 + 128;

export interface PlacementRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

type Num = number | undefined;
const num = (v: unknown): Num => (typeof v === 'number' && Number.isFinite(v) ? v : undefined);

/** The placement's rectangle in page points (origin top left, y down); fails without one or with no size. */
export function placementRect(annotation: Record<string, unknown>): PlacementRect {
  const raw = (annotation.rect ?? annotation.bounds ?? annotation.rectangle ?? annotation.position) as Record<string, unknown> | undefined;
  if (!raw || typeof raw !== 'object') throw new Error('Signature position is unavailable');
  const origin = raw.origin as Record<string, unknown> | undefined;
  const size = raw.size as Record<string, unknown> | undefined;
  const x = num(origin?.x) ?? num(raw.x) ?? num(raw.left) ?? 0;
  const y = num(origin?.y) ?? num(raw.y) ?? num(raw.top) ?? 0;
  const width = num(size?.width) ?? num(raw.width) ?? 100;
  const height = num(size?.height) ?? num(raw.height) ?? 50;
  if (width <= 0 || height <= 0) throw new Error('Invalid signature size');
  return { x, y, width, height };
}

/** The PDF rectangle (left, bottom, right, top) of a placement on a page box. */
export function pdfRect(box: { left: number; bottom: number; top: number }, r: PlacementRect) {
  const X = box.left + r.x;
  const Y = box.bottom + (box.top - box.bottom) - r.y - r.height;
  return { left: X, bottom: Y, right: X + r.width, top: Y + r.height };
}

/** The page's Stamp annotation whose NM entry is `id`, by index; -1 when none. */
function findStampByName(m: PdfiumModule, page: number, id: string): number {
  const count = m.FPDFPage_GetAnnotCount(page);
  for (let i = 0; i < count; i += 1) {
    const annot = m.FPDFPage_GetAnnot(page, i);
    if (!annot) continue;
    try {
      if (m.FPDFAnnot_GetSubtype(annot) !== STAMP_SUBTYPE) continue;
      const bytes = m.FPDFAnnot_GetStringValue(annot, 'NM', 0, 0);
      if (bytes <= 2) continue;
      const name = readUtf16(m, (buf, len) => m.FPDFAnnot_GetStringValue(annot, 'NM', buf, len));
      if (name === id) return i;
    } finally {
      m.FPDFPage_CloseAnnot(annot);
    }
  }
  return -1;
}

function lockAnnot(m: PdfiumModule, page: number, index: number) {
  const annot = m.FPDFPage_GetAnnot(page, index);
  try {
    if (!annot || !m.FPDFAnnot_SetFlags(annot, LOCKED_STAMP_FLAGS)) throw new Error('Could not lock signature annotation');
  } finally {
    if (annot) m.FPDFPage_CloseAnnot(annot);
  }
}

function addImageStamp(m: PdfiumModule, doc: number, page: number, rect: ReturnType<typeof pdfRect>, image: DecodedImage) {
  const before = m.FPDFPage_GetAnnotCount(page);
  const annot = m.FPDFPage_CreateAnnot(page, STAMP_SUBTYPE);
  if (!annot) throw new Error('Could not embed signature image');
  let imageObj = 0;
  let appended = false;
  const rectPtr = malloc(m, 16);
  const size = image.width * image.height * 4;
  const pixels = malloc(m, size);
  try {
    writeF32(m, rectPtr, [rect.left, rect.top, rect.right, rect.bottom]);
    if (!m.FPDFAnnot_SetRect(annot, rectPtr)) throw new Error('rect');
    // The engine's bitmaps are BGRA.
    const heap = heapU8(m);
    const src = image.rgba;
    for (let i = 0; i < size; i += 4) {
      heap[pixels + i] = src[i + 2];
      heap[pixels + i + 1] = src[i + 1];
      heap[pixels + i + 2] = src[i];
      heap[pixels + i + 3] = src[i + 3];
    }
    const bitmap = m.FPDFBitmap_CreateEx(image.width, image.height, 4, pixels, image.width * 4);
    if (!bitmap) throw new Error('bitmap');
    try {
      imageObj = m.FPDFPageObj_NewImageObj(doc);
      if (!imageObj) throw new Error('image');
      if (!m.FPDFImageObj_SetBitmap(0, 0, imageObj, bitmap)) throw new Error('bitmap');
    } finally {
      m.FPDFBitmap_Destroy(bitmap);
    }
    const width = rect.right - rect.left;
    const height = rect.top - rect.bottom;
    if (!m.FPDFImageObj_SetMatrix(imageObj, width, 0, 0, height, rect.left, rect.bottom)) throw new Error('matrix');
    if (!m.FPDFAnnot_AppendObject(annot, imageObj)) throw new Error('append');
    appended = true;
    if (!m.FPDFAnnot_SetFlags(annot, LOCKED_STAMP_FLAGS)) throw new Error('flags');
  } catch {
    if (imageObj && !appended) m.FPDFPageObj_Destroy(imageObj);
    m.FPDFPage_CloseAnnot(annot);
    m.FPDFPage_RemoveAnnot(page, before);
    throw new Error('Could not embed signature image');
  } finally {
    free(m, pixels);
    free(m, rectPtr);
  }
  m.FPDFPage_CloseAnnot(annot);
}

/**
 * Locks each placement's own Stamp (found by its NM entry) or adds a new locked Stamp with its image. Images are
 * decoded first; the engine work then runs on the engine's serial queue in one go.
 */
export async function embedSignatureStamps(
  pdfBytes: Uint8Array,
  pageGroups: PageGroup[],
  getImageData: (id: string) => string | undefined,
  decodeImage: ImageDecoder,
): Promise<Uint8Array> {
  const decoded = new Map<string, DecodedImage | null>();
  for (const group of pageGroups) {
    for (const placement of group.annotations) {
      const url = findPlacementImage(placement, getImageData);
      if (url && !decoded.has(url)) decoded.set(url, await decodeImage(url).catch(() => null));
    }
  }
  const m = await getEngine();
  return runSerially(async () => {
    const mem = malloc(m, Math.max(1, pdfBytes.length));
    heapU8(m).set(pdfBytes, mem);
    const doc = m.FPDF_LoadMemDocument(mem, pdfBytes.length, '');
    try {
      if (!doc) throw new Error('Could not open the signed document');
      const pageCount = m.FPDF_GetPageCount(doc);
      for (const group of pageGroups) {
        if (group.pageIndex < 0 || group.pageIndex >= pageCount) throw new Error('Signature page is unavailable');
        const page = m.FPDF_LoadPage(doc, group.pageIndex);
        if (!page) throw new Error('Could not load signature page');
        try {
          const box = getPageBox(m, page);
          for (const placement of group.annotations) {
            const existing = findStampByName(m, page, placement.id);
            if (existing >= 0) {
              lockAnnot(m, page, existing);
              continue;
            }
            const rect = placementRect(placement);
            const url = findPlacementImage(placement, getImageData);
            if (!url) throw new Error('Signature image is unavailable');
            const image = decoded.get(url);
            if (!image) throw new Error('Could not decode signature image');
            addImageStamp(m, doc, page, pdfRect(box, rect), image);
          }
        } finally {
          m.FPDF_ClosePage(page);
        }
      }
      return await saveDocument(doc);
    } finally {
      if (doc) m.FPDF_CloseDocument(doc);
      free(m, mem);
    }
  });
}
