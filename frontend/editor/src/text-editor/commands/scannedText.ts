import { free, heapU8, malloc } from '../../documents/engine/pdfiumMemory';
import type { EditorDocument } from '../model/editorDocument';
import type { EditorPage, Rect, Rgba } from '../model/types';
import type { PageEdit } from './pageEdit';

// Scanned pages carry their words as an invisible text layer over the page image. Editing or
// removing such words means covering the scanned ink in the paper colour found around it.

const SAMPLE_SCALE = 2;
const BITMAP_BGRA = 4;

export interface Sample {
  paper: Rgba;
  ink: Rgba;
  /** Most of the ring around the area has the paper colour. */
  confident: boolean;
}

/** Pixels of a rendered area: the ring just outside it and everything inside. */
export function classifySample(ring: readonly [number, number, number][], inside: readonly [number, number, number][]): Sample | null {
  if (!ring.length) return null;
  const median = (k: number): number => {
    const v = ring.map((p) => p[k]).sort((a, b) => a - b);
    return v[v.length >> 1];
  };
  const paper = [median(0), median(1), median(2)] as const;
  const near = ring.filter((p) => Math.abs(p[0] - paper[0]) + Math.abs(p[1] - paper[1]) + Math.abs(p[2] - paper[2]) <= 24).length;
  const lum = (p: readonly number[]): number => 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
  const darkest = [...inside].sort((a, b) => lum(a) - lum(b))[0] ?? [0, 0, 0];
  return {
    paper: { r: paper[0], g: paper[1], b: paper[2], a: 255 },
    ink: { r: darkest[0], g: darkest[1], b: darkest[2], a: 255 },
    confident: near / ring.length >= 0.7,
  };
}

/** Renders the page area around a rectangle from the editor's own page and samples paper and ink. */
export function sampleArea(doc: EditorDocument, page: EditorPage, rect: Rect): Sample | null {
  if (page.display.rotate !== 0) return null;
  const m = doc.module;
  const margin = 2;
  const left = Math.floor((rect.x - margin - page.display.cropLeft) * SAMPLE_SCALE);
  const top = Math.floor((page.display.cropBottom + page.display.cropHeight - (rect.y + rect.height + margin)) * SAMPLE_SCALE);
  const w = Math.max(1, Math.ceil((rect.width + 2 * margin) * SAMPLE_SCALE));
  const h = Math.max(1, Math.ceil((rect.height + 2 * margin) * SAMPLE_SCALE));
  if (w * h > 4_000_000) return null;
  const buf = malloc(m, w * h * 4);
  try {
    const bitmap = m.FPDFBitmap_CreateEx(w, h, BITMAP_BGRA, buf, w * 4);
    if (!bitmap) return null;
    try {
      m.FPDFBitmap_FillRect(bitmap, 0, 0, w, h, 0xffffffff);
      const pageW = Math.round(page.display.cropWidth * SAMPLE_SCALE);
      const pageH = Math.round(page.display.cropHeight * SAMPLE_SCALE);
      m.FPDF_RenderPageBitmap(bitmap, page.pagePtr, -left, -top, pageW, pageH, 0, 0);
    } finally {
      m.FPDFBitmap_Destroy(bitmap);
    }
    const px = heapU8(m).subarray(buf, buf + w * h * 4);
    const at = (x: number, y: number): [number, number, number] => {
      const i = (y * w + x) * 4;
      return [px[i + 2], px[i + 1], px[i]];
    };
    const ring: [number, number, number][] = [];
    const inside: [number, number, number][] = [];
    const edge = margin * SAMPLE_SCALE;
    for (let y = 0; y < h; y += 1) {
      for (let x = 0; x < w; x += 1) {
        const inRing = x < edge || y < edge || x >= w - edge || y >= h - edge;
        (inRing ? ring : inside).push(at(x, y));
      }
    }
    return classifySample(ring, inside);
  } finally {
    free(m, buf);
  }
}

/** Puts a filled rectangle in the paper colour over an area; answers the new object. */
export function coverArea(edit: PageEdit, rect: Rect, colour: Rgba): number {
  const m = edit.doc.module;
  const ptr = m.FPDFPageObj_CreateNewRect(rect.x, rect.y, rect.width, rect.height);
  if (!ptr) throw new Error('The engine could not make a rectangle');
  m.FPDFPageObj_SetFillColor(ptr, colour.r, colour.g, colour.b, colour.a);
  m.FPDFPath_SetDrawMode(ptr, 1, false);
  edit.insert(ptr);
  return ptr;
}

const WHITE: Rgba = { r: 255, g: 255, b: 255, a: 255 };

/** Covers a scanned run's words; answers the ink colour found under them (black when unknown). */
export function coverScannedRun(edit: PageEdit, page: EditorPage, area: Rect): { cover: number; ink: Rgba } {
  const sample = sampleArea(edit.doc, page, area);
  const cover = coverArea(edit, { x: area.x - 0.5, y: area.y - 0.5, width: area.width + 1, height: area.height + 1 }, sample?.confident ? sample.paper : WHITE);
  return { cover, ink: sample?.ink ?? { r: 0, g: 0, b: 0, a: 255 } };
}
