import { free, heapU8, malloc, readAscii, readUtf16 } from '../../documents/engine/pdfiumMemory';
import type { PdfiumModule } from '../../documents/engine';
import type { Matrix, Rect, Rgba } from './types';

// Reading and writing page objects through the engine. Out-parameters go through scratch blocks
// kept per purpose, grown by doubling and freed with the document.

export const OBJ_TEXT = 1;
export const OBJ_PATH = 2;
export const OBJ_IMAGE = 3;
export const OBJ_SHADING = 4;
export const OBJ_FORM = 5;

export class Scratch {
  private readonly blocks = new Map<string, { ptr: number; size: number }>();

  constructor(private readonly m: PdfiumModule) {}

  /** A block of at least size bytes for one purpose. */
  get(purpose: string, size: number): number {
    const cur = this.blocks.get(purpose);
    if (cur && cur.size >= size) return cur.ptr;
    const grown = Math.max(size, cur ? cur.size * 2 : 64);
    let ptr = 0;
    try {
      ptr = malloc(this.m, grown);
    } catch {
      throw new Error(`WASM scratch allocation failed (${grown} bytes)`);
    }
    if (cur) free(this.m, cur.ptr);
    this.blocks.set(purpose, { ptr, size: grown });
    return ptr;
  }

  dispose(): void {
    for (const b of this.blocks.values()) free(this.m, b.ptr);
    this.blocks.clear();
  }
}

/** A view of the engine's memory (made afresh: the memory can grow and move). */
export function heapView(m: PdfiumModule): DataView {
  return new DataView(heapU8(m).buffer);
}

export class EngineObjects {
  readonly scratch: Scratch;

  constructor(readonly m: PdfiumModule) {
    this.scratch = new Scratch(m);
  }

  private f32(ptr: number, count: number): number[] {
    const v = heapView(this.m);
    return Array.from({ length: count }, (_, k) => v.getFloat32(ptr + k * 4, true));
  }

  matrix(obj: number): Matrix {
    const p = this.scratch.get('matrix', 24);
    if (!this.m.FPDFPageObj_GetMatrix(obj, p)) return { a: 1, b: 0, c: 0, d: 1, e: 0, f: 0 };
    const [a, b, c, d, e, f] = this.f32(p, 6);
    return { a, b, c, d, e, f };
  }

  setMatrix(obj: number, mx: Matrix): boolean {
    const p = this.scratch.get('matrix', 24);
    const v = heapView(this.m);
    [mx.a, mx.b, mx.c, mx.d, mx.e, mx.f].forEach((x, k) => v.setFloat32(p + k * 4, x, true));
    return this.m.FPDFPageObj_SetMatrix(obj, p);
  }

  /** Bounds in the object's own container space. */
  bounds(obj: number): Rect | null {
    const p = this.scratch.get('bounds', 16);
    if (!this.m.FPDFPageObj_GetBounds(obj, p, p + 4, p + 8, p + 12)) return null;
    const [l, b, r, t] = this.f32(p, 4);
    return { x: Math.min(l, r), y: Math.min(b, t), width: Math.abs(r - l), height: Math.abs(t - b) };
  }

  private colour(get: (obj: number, r: number, g: number, b: number, a: number) => boolean, obj: number): Rgba | null {
    const p = this.scratch.get('colour', 16);
    if (!get(obj, p, p + 4, p + 8, p + 12)) return null;
    const v = heapView(this.m);
    const [r, g, b, a] = [0, 1, 2, 3].map((k) => v.getUint32(p + k * 4, true));
    return { r, g, b, a };
  }

  fill(obj: number): Rgba | null {
    return this.colour(this.m.FPDFPageObj_GetFillColor, obj);
  }

  stroke(obj: number): Rgba | null {
    return this.colour(this.m.FPDFPageObj_GetStrokeColor, obj);
  }

  strokeWidth(obj: number): number {
    const p = this.scratch.get('float', 4);
    return this.m.FPDFPageObj_GetStrokeWidth(obj, p) ? this.f32(p, 1)[0] : 0;
  }

  type(obj: number): number {
    return this.m.FPDFPageObj_GetType(obj);
  }

  text(obj: number, textPage: number): string {
    return readUtf16(this.m, (buf, len) => this.m.FPDFTextObj_GetText(obj, textPage, buf, len));
  }

  fontSize(obj: number): number | null {
    const p = this.scratch.get('float', 4);
    return this.m.FPDFTextObj_GetFontSize(obj, p) ? this.f32(p, 1)[0] : null;
  }

  font(obj: number): { ptr: number; baseName: string; family: string } | null {
    const font = this.m.FPDFTextObj_GetFont(obj);
    if (!font) return null;
    const baseName = readAscii(this.m, (buf, len) => this.m.FPDFFont_GetBaseFontName(font, buf, len));
    const family = readAscii(this.m, (buf, len) => this.m.FPDFFont_GetFamilyName(font, buf, len));
    // The file's own name is kept over the engine's substitute face name.
    return { ptr: font, baseName, family: baseName.replace(/^[A-Z]{6}\+/, '') || family };
  }

  /** Fill mode (0 none, 1 alternate, 2 winding) and stroke flag of a path. */
  drawMode(obj: number): { fillMode: number; stroke: boolean } {
    const p = this.scratch.get('drawmode', 8);
    if (!this.m.FPDFPath_GetDrawMode(obj, p, p + 4)) return { fillMode: 0, stroke: false };
    const v = heapView(this.m);
    return { fillMode: v.getInt32(p, true), stroke: v.getInt32(p + 4, true) !== 0 };
  }

  /** A path's subpaths as point lists (closed ones repeat their first point at the end). */
  pathPoints(obj: number): [number, number][][] {
    const count = this.m.FPDFPath_CountSegments(obj);
    const p = this.scratch.get('point', 8);
    const subpaths: [number, number][][] = [];
    let current: [number, number][] = [];
    for (let i = 0; i < Math.min(count, 10_000); i += 1) {
      const seg = this.m.FPDFPath_GetPathSegment(obj, i);
      if (!seg || !this.m.FPDFPathSegment_GetPoint(seg, p, p + 4)) continue;
      const [x, y] = this.f32(p, 2);
      if (this.m.FPDFPathSegment_GetType(seg) === 2 && current.length) {
        subpaths.push(current);
        current = [];
      }
      current.push([x, y]);
      if (this.m.FPDFPathSegment_GetClose(seg) && current.length) current.push(current[0]);
    }
    if (current.length) subpaths.push(current);
    return subpaths;
  }

  /** The innermost marked-content id, or null. */
  markedContentId(obj: number): number | null {
    const id = this.m.FPDFPageObj_GetMarkedContentID(obj);
    return id >= 0 ? id : null;
  }

  markNames(obj: number): string[] {
    const names: string[] = [];
    const count = this.m.FPDFPageObj_CountMarks(obj);
    const out = this.scratch.get('marklen', 4);
    for (let i = 0; i < Math.min(count, 64); i += 1) {
      const mark = this.m.FPDFPageObj_GetMark(obj, i);
      if (!mark) continue;
      names.push(readUtf16(this.m, (buf, len) => (this.m.FPDFPageObjMark_GetName(mark, buf, len, out) ? heapView(this.m).getUint32(out, true) : 0)));
    }
    return names;
  }

  /** The size of the font program embedded for a font handle (0 without one, as for a Type 3 font). */
  fontDataSize(font: number): number {
    const out = this.scratch.get('fontlen', 4);
    return this.m.FPDFFont_GetFontData(font, 0, 0, out) ? heapView(this.m).getUint32(out, true) : 0;
  }

  /** The font program embedded for a font handle, or null (none, or larger than limit bytes). */
  fontData(font: number, limit: number): Uint8Array | null {
    const out = this.scratch.get('fontlen', 4);
    const size = this.fontDataSize(font);
    if (!size || size > limit) return null;
    const buf = malloc(this.m, size);
    try {
      if (!this.m.FPDFFont_GetFontData(font, buf, size, out)) return null;
      return heapU8(this.m).slice(buf, buf + size);
    } finally {
      free(this.m, buf);
    }
  }

  /** Sets a text object's text (UTF-16, NUL-terminated). */
  setText(obj: number, text: string): boolean {
    const p = this.scratch.get('text', (text.length + 1) * 2);
    const v = heapView(this.m);
    for (let k = 0; k < text.length; k += 1) v.setUint16(p + k * 2, text.charCodeAt(k), true);
    v.setUint16(p + text.length * 2, 0, true);
    return this.m.FPDFText_SetText(obj, p);
  }
}
