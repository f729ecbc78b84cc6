import { bareFontName } from '../emission/fileCharcodes';
import type { EditorDocument } from './editorDocument';
import { OBJ_FORM, OBJ_IMAGE, OBJ_PATH, OBJ_TEXT, heapView } from './engineObjects';
import { groupLines, groupParagraphs } from './grouping';
import {
  IDENTITY,
  applyMatrix,
  blankRun,
  leafPtrs,
  matrixScale,
  multiply,
  positionsKey,
  type EditorPage,
  type GroupingMode,
  type Matrix,
  type Rect,
  type RuleOrFill,
  type TextRun,
} from './types';

// Reads a page's objects from the engine into the editor's model.

const MAX_FORM_DEPTH = 4;
const MiB = 1024 * 1024;
const MAX_FACE_BYTES = 8 * MiB;
const MAX_ALL_FACES = 48 * MiB;

/** The kind of font program from its first four bytes: sfnt (TrueType), OpenType, WOFF or WOFF2. */
export function isWebFont(bytes: Uint8Array): boolean {
  if (bytes.length < 4) return false;
  const tag = String.fromCharCode(bytes[0], bytes[1], bytes[2], bytes[3]);
  return ['OTTO', 'true', 'wOFF', 'wOF2'].includes(tag) || (bytes[0] === 0 && bytes[1] === 1 && bytes[2] === 0 && bytes[3] === 0);
}

/** Registers a text font's program with the browser as "pdfface-{fontPtr}", so overlays draw in the document's own face. */
function registerFace(doc: EditorDocument, fontPtr: number): void {
  if (doc.fontFaces.has(fontPtr)) return;
  doc.fontFaces.set(fontPtr, null);
  const fonts = globalThis.document?.fonts;
  if (typeof FontFace === 'undefined' || !fonts) return;
  const data = doc.objects.fontData(fontPtr, Math.min(MAX_FACE_BYTES, MAX_ALL_FACES - doc.fontFaceBytes));
  if (!data || !isWebFont(data)) return;
  doc.fontFaceBytes += data.length;
  const face = new FontFace(`pdfface-${fontPtr}`, data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength) as ArrayBuffer);
  doc.fontFaces.set(fontPtr, face);
  void face.load().then(
    () => fonts.add(face),
    () => doc.fontFaces.set(fontPtr, null),
  );
}
const MAX_ANNOTATIONS = 2000;
const ANNOT_KINDS: Record<number, 'freetext' | 'stamp' | 'widget'> = { 3: 'freetext', 13: 'stamp', 20: 'widget' };

function transformRect(r: Rect, m: Matrix): Rect {
  const pts = [
    applyMatrix(m, r.x, r.y),
    applyMatrix(m, r.x + r.width, r.y),
    applyMatrix(m, r.x, r.y + r.height),
    applyMatrix(m, r.x + r.width, r.y + r.height),
  ];
  const xs = pts.map((p) => p[0]);
  const ys = pts.map((p) => p[1]);
  return { x: Math.min(...xs), y: Math.min(...ys), width: Math.max(...xs) - Math.min(...xs), height: Math.max(...ys) - Math.min(...ys) };
}

/** Rules (thin lines) and fills (filled rectangles) of one path. */
export function rulesAndFills(
  points: [number, number][][],
  bounds: Rect,
  mode: { fillMode: number; stroke: boolean },
  strokeWidth: number,
  ptr: number,
  color: RuleOrFill['color'],
): { rules: RuleOrFill[]; fills: RuleOrFill[] } {
  const rules: RuleOrFill[] = [];
  const fills: RuleOrFill[] = [];
  const thin = (w: number, h: number): boolean => Math.min(w, h) <= 3 && Math.max(w, h) >= 6;
  if (mode.stroke) {
    const t = Math.max(strokeWidth, 0);
    for (const sub of points) {
      for (let k = 1; k < sub.length; k += 1) {
        const [x0, y0] = sub[k - 1];
        const [x1, y1] = sub[k];
        const horizontal = Math.abs(y1 - y0) < 0.01;
        const vertical = Math.abs(x1 - x0) < 0.01;
        if (!horizontal && !vertical) continue;
        const w = horizontal ? Math.abs(x1 - x0) : t;
        const h = horizontal ? t : Math.abs(y1 - y0);
        if (!thin(w, h)) continue;
        rules.push({
          x: horizontal ? Math.min(x0, x1) : x0 - t / 2,
          y: horizontal ? y0 - t / 2 : Math.min(y0, y1),
          width: w,
          height: h,
          ptr,
          thickness: t,
          color,
        });
      }
    }
    if (!rules.length && thin(bounds.width, bounds.height)) {
      rules.push({ ...bounds, ptr, thickness: Math.min(bounds.width, bounds.height), color });
    }
  } else if (mode.fillMode > 0) {
    if (thin(bounds.width, bounds.height)) {
      rules.push({ ...bounds, ptr, thickness: Math.min(bounds.width, bounds.height), color });
    } else if (bounds.width >= 6 && bounds.height >= 6) {
      fills.push({ ...bounds, ptr, thickness: 0, color });
    }
  }
  return { rules, fills };
}

interface Leaf {
  ptr: number;
  path: number[];
  container: number;
  topContainer: number;
  transform: Matrix;
}

/** Every object of the page in drawing order, descending into form XObjects. */
function walkObjects(doc: EditorDocument, page: EditorPage): Leaf[] {
  const m = doc.module;
  const out: Leaf[] = [];
  const visit = (count: number, get: (i: number) => number, path: number[], container: number, top: number, transform: Matrix, depth: number): void => {
    for (let i = 0; i < count; i += 1) {
      const ptr = get(i);
      if (!ptr) continue;
      const here = [...path, i];
      out.push({ ptr, path: here, container, topContainer: top, transform });
      if (doc.objects.type(ptr) === OBJ_FORM && depth < MAX_FORM_DEPTH) {
        const inner = multiply(doc.objects.matrix(ptr), transform);
        visit(m.FPDFFormObj_CountObjects(ptr), (k) => m.FPDFFormObj_GetObject(ptr, k), here, ptr, top || ptr, inner, depth + 1);
      }
    }
  };
  visit(m.FPDFPage_CountObjects(page.pagePtr), (i) => m.FPDFPage_GetObject(page.pagePtr, i), [], 0, 0, IDENTITY, 0);
  return out;
}

/** Reads a page's runs, images, shapes, rules, fills and annotation boxes (once per page). */
export function populate(doc: EditorDocument, page: EditorPage, groupingMode: GroupingMode): void {
  if (page.loaded) return;
  const m = doc.module;
  const o = doc.objects;
  const textPage = m.FPDFText_LoadPage(page.pagePtr);
  const raw: TextRun[] = [];
  const pageArea = page.width * page.height;
  try {
    for (const leaf of walkObjects(doc, page)) {
      const type = o.type(leaf.ptr);
      const own = o.bounds(leaf.ptr);
      if (!own) continue;
      const bounds = transformRect(own, leaf.transform);
      const matrix = multiply(o.matrix(leaf.ptr), leaf.transform);
      const pathId = leaf.path.join('-');
      if (type === OBJ_TEXT) {
        // The engine ends an object's text with a space of its own when words follow.
        const text = textPage ? o.text(leaf.ptr, textPage).replace(/[ \r\n]+$/, '') : '';
        if (!text.trim()) continue;
        const font = o.font(leaf.ptr);
        if (font) registerFace(doc, font.ptr);
        const size = o.fontSize(leaf.ptr);
        const renderMode = m.FPDFTextObj_GetTextRenderMode(leaf.ptr);
        const strokes = [1, 2, 5, 6].includes(renderMode);
        raw.push(
          blankRun({
            id: `p${page.index}-t${pathId}`,
            pageIndex: page.index,
            pdfiumObjPtr: leaf.ptr,
            bounds,
            matrix,
            text,
            fontId: font ? `pdf:${font.ptr}:${font.family}` : `pdf:unknown-${pathId}:`,
            fontName: font?.family ?? '',
            fontSize: size ? size * matrixScale(matrix) : 12,
            fill: o.fill(leaf.ptr) ?? { r: 0, g: 0, b: 0, a: 255 },
            fontSubset: !!font && (/^[A-Z]{6}\+/.test(font.baseName) || doc.subsetFontNames.has(bareFontName(font.baseName))),
            renderMode,
            stroke: strokes ? o.stroke(leaf.ptr) : null,
            strokeWidth: strokes ? o.strokeWidth(leaf.ptr) : 0,
            containerPtr: leaf.container,
            topLevelContainerPtr: leaf.topContainer,
            tagMarks:
              leaf.container === 0
                ? o.markNames(leaf.ptr).map((name) => ({ name, mcid: o.markedContentId(leaf.ptr) }))
                : [],
          }),
        );
      } else if (type === OBJ_IMAGE) {
        const names = leaf.container === 0 ? o.markNames(leaf.ptr) : [];
        page.images.push({
          id: `p${page.index}-i${pathId}`,
          pageIndex: page.index,
          pdfiumObjPtr: leaf.ptr,
          containerPtr: leaf.container,
          bounds,
          matrix,
          dirty: false,
          locked: false,
          mcid: leaf.container === 0 ? o.markedContentId(leaf.ptr) : null,
          artifact: names.includes('Artifact'),
        });
      } else if (type === OBJ_PATH) {
        const mode = o.drawMode(leaf.ptr);
        const fill = o.fill(leaf.ptr);
        const stroke = o.stroke(leaf.ptr);
        const points = o.pathPoints(leaf.ptr).map((sub) => sub.map(([x, y]) => applyMatrix(multiply(o.matrix(leaf.ptr), leaf.transform), x, y)));
        const found = rulesAndFills(points, bounds, mode, o.strokeWidth(leaf.ptr), leaf.ptr, (mode.stroke ? stroke : fill) ?? { r: 0, g: 0, b: 0, a: 255 });
        page.rules.push(...found.rules);
        page.fills.push(...found.fills);
        const paints = (mode.fillMode > 0 && (fill?.a ?? 0) > 0) || (mode.stroke && (stroke?.a ?? 0) > 0);
        const depth = leaf.path.length - 1;
        if (paints && depth <= 1 && bounds.width * bounds.height < 0.9 * pageArea) {
          page.shapes.push({
            id: `p${page.index}-s${pathId}`,
            pageIndex: page.index,
            pdfiumObjPtr: leaf.ptr,
            containerPtr: leaf.container,
            topLevelContainerPtr: leaf.topContainer,
            containerTransform: leaf.transform,
            bounds,
          });
        }
      }
    }
    const byContainer = new Map<number, TextRun[]>();
    for (const r of raw) byContainer.set(r.containerPtr, [...(byContainer.get(r.containerPtr) ?? []), r]);
    const lines = [...byContainer.values()].flatMap(groupLines);
    page.runs = groupingMode === 'auto' ? groupParagraphs(lines) : lines;
    if (textPage) measureCharacters(doc, page.runs, textPage);
  } finally {
    if (textPage) m.FPDFText_ClosePage(textPage);
  }
  readAnnotations(doc, page);
  page.loaded = true;
}

function readAnnotations(doc: EditorDocument, page: EditorPage): void {
  const m = doc.module;
  const count = Math.min(m.FPDFPage_GetAnnotCount(page.pagePtr), MAX_ANNOTATIONS);
  const p = doc.objects.scratch.get('rect', 16);
  for (let i = 0; i < count; i += 1) {
    const annot = m.FPDFPage_GetAnnot(page.pagePtr, i);
    if (!annot) continue;
    try {
      const kind = ANNOT_KINDS[m.FPDFAnnot_GetSubtype(annot)];
      if (!kind || !m.FPDFAnnot_GetRect(annot, p)) continue;
      const v = heapView(m);
      const [l, t, r, b] = [0, 1, 2, 3].map((k) => v.getFloat32(p + k * 4, true));
      const rect = { x: Math.min(l, r), y: Math.min(b, t), width: Math.abs(r - l), height: Math.abs(t - b) };
      if (rect.width > 1 && rect.height > 1) page.annotations.push({ id: `p${page.index}-annot-${i}`, kind, rect });
    } finally {
      m.FPDFPage_CloseAnnot(annot);
    }
  }
}

interface EngineChar {
  code: number;
  obj: number;
  left: number;
  right: number;
  originY: number;
}

function readEngineChars(doc: EditorDocument, textPage: number): EngineChar[] {
  const m = doc.module;
  const count = m.FPDFText_CountChars(textPage);
  const box = doc.objects.scratch.get('charbox', 16);
  const origin = doc.objects.scratch.get('origin', 16);
  const chars: EngineChar[] = [];
  for (let i = 0; i < count; i += 1) {
    const v = () => heapView(m);
    if (!m.FPDFText_GetLooseCharBox(textPage, i, box)) continue;
    const [l, , r] = [0, 1, 2, 3].map((k) => v().getFloat32(box + k * 4, true));
    const hasOrigin = m.FPDFText_GetCharOrigin(textPage, i, origin, origin + 8);
    chars.push({
      code: m.FPDFText_GetUnicode(textPage, i),
      obj: m.FPDFText_GetTextObject(textPage, i),
      left: Math.min(l, r),
      right: Math.max(l, r),
      originY: hasOrigin ? v().getFloat64(origin + 8, true) : 0,
    });
  }
  return chars;
}

/** Matches a run's characters to the engine's, in order; answers starts and ends or null. */
export function matchCharacters(
  text: string,
  chars: readonly { code: number; left: number; right: number }[],
): { starts: number[]; ends: number[] } | null {
  const starts: (number | null)[] = [];
  const ends: (number | null)[] = [];
  let j = 0;
  let matched = 0;
  let nonSpace = 0;
  for (const ch of text) {
    const code = ch.codePointAt(0)!;
    const isSpace = /\s/.test(ch);
    if (!isSpace) nonSpace += 1;
    let hit = -1;
    for (let skip = 0; skip <= 2 && j + skip < chars.length; skip += 1) {
      if (chars[j + skip].code === code) {
        hit = j + skip;
        break;
      }
    }
    if (hit >= 0) {
      starts.push(chars[hit].left);
      ends.push(chars[hit].right);
      j = hit + 1;
      if (!isSpace) matched += 1;
    } else {
      starts.push(null);
      ends.push(null);
    }
    // Characters beyond the basic plane take two code units in the text.
    if (ch.length === 2) {
      starts.push(null);
      ends.push(null);
    }
  }
  if (nonSpace === 0 || matched / nonSpace < 0.6) return null;
  // Unmatched characters (usually inserted spaces) fill the gap between their neighbours.
  const fill = (k: number): [number, number] => {
    let prev = k - 1;
    while (prev >= 0 && ends[prev] === null) prev -= 1;
    let next = k + 1;
    while (next < starts.length && starts[next] === null) next += 1;
    const from = prev >= 0 ? ends[prev]! : next < starts.length ? starts[next]! : 0;
    const to = next < starts.length ? starts[next]! : from;
    return [from, Math.max(from, to)];
  };
  const s = starts.map((v, k) => v ?? fill(k)[0]);
  const e = ends.map((v, k) => v ?? fill(k)[1]);
  return { starts: s, ends: e };
}

/** The median of advance minus glyph width over close neighbours on one baseline, or 0. */
export function characterSpacing(starts: readonly number[], ends: readonly number[], baselines: readonly number[], size: number): number {
  const diffs: number[] = [];
  for (let k = 0; k + 1 < starts.length; k += 1) {
    if (Math.abs(baselines[k] - baselines[k + 1]) > Math.max(1, 0.25 * size)) continue;
    const advance = starts[k + 1] - starts[k];
    if (advance <= 0 || advance >= 0.6 * size) continue;
    diffs.push(advance - (ends[k] - starts[k]));
  }
  if (diffs.length < 2) return 0;
  const sorted = diffs.sort((x, y) => x - y);
  const mid = sorted.length >> 1;
  const median = sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
  // A spacing set on a line moves every character alike: when the middle half of them disagree by more than a
  // twentieth of an em, the widths the font gives are not those the line was set with, and nothing is measured.
  const spread = sorted[Math.floor((3 * sorted.length) / 4)] - sorted[Math.floor(sorted.length / 4)];
  if (spread > Math.max(0.5, 0.05 * size)) return 0;
  // Spacing that pulls each character over more than a sixth of an em into the one before is no spacing a line is
  // set with: the widths the font gives are not the ones it was set with.
  if (Math.abs(median) < Math.max(0.25, 0.02 * size) || median > 2 * size || median < -0.15 * size) return 0;
  return median;
}

const unrotated = (r: TextRun): boolean => {
  const scale = matrixScale(r.matrix);
  return scale > 0 && Math.abs(r.matrix.b) / scale <= 0.02 && r.matrix.a > 0;
};

/** Whether most characters stand under the one before in the same object (a vertical writing font). */
export function goesDown(chars: readonly { obj: number; left: number; originY: number }[], size: number): boolean {
  let pairs = 0;
  let down = 0;
  for (let k = 0; k + 1 < chars.length; k += 1) {
    if (chars[k].obj !== chars[k + 1].obj) continue;
    pairs += 1;
    if (Math.abs(chars[k + 1].left - chars[k].left) < 0.2 * size && chars[k].originY - chars[k + 1].originY > 0.5 * size) down += 1;
  }
  return pairs > 0 && down * 2 > pairs;
}

/**
 * Each character's advance in its font at `size`, the width its position moves by before character spacing. Loose
 * boxes are no measure of it: for a font the file does not embed they are drawn from the stand-in font and run wider.
 * A character whose font gives no width keeps its loose box width.
 */
function advanceWidths(doc: EditorDocument, chars: readonly EngineChar[], size: number): number[] {
  const m = doc.module;
  const p = doc.objects.scratch.get('float', 4);
  return chars.map((c) => {
    const font = m.FPDFTextObj_GetFont(c.obj);
    const known = font && c.code > 0 && c.code <= 0xffff && m.FPDFFont_GetGlyphWidth(font, c.code, size, p);
    const width = known ? heapView(m).getFloat32(p, true) : 0;
    return width > 0 ? width : c.right - c.left;
  });
}

/** Measures character positions of the runs; answers the runs whose measurements changed. */
function measureCharacters(doc: EditorDocument, runs: readonly TextRun[], textPage: number): TextRun[] {
  const chars = readEngineChars(doc, textPage);
  const byObj = new Map<number, EngineChar[]>();
  for (const c of chars) {
    const list = byObj.get(c.obj);
    if (list) list.push(c);
    else byObj.set(c.obj, [c]);
  }
  const changed: TextRun[] = [];
  for (const run of runs) {
    if (!unrotated(run)) continue;
    const own = leafPtrs(run).flatMap((p) => byObj.get(p) ?? []);
    const found = own.length ? matchCharacters(run.text, own) : null;
    const before = JSON.stringify([run.charStartsX, run.charEndsX]);
    if (found) {
      run.charStartsX = found.starts;
      run.charEndsX = found.ends;
      run.charPositionsKey = positionsKey(run);
      const baselines = own.map((c) => c.originY);
      run.vertical = goesDown(own, run.fontSize);
      const starts = own.map((c) => c.left);
      const widths = advanceWidths(doc, own, run.fontSize);
      run.charSpacingPt = characterSpacing(
        starts,
        starts.map((x, k) => x + widths[k]),
        baselines,
        run.fontSize,
      );
    } else {
      run.charStartsX = null;
      run.charEndsX = null;
      run.charPositionsKey = null;
    }
    if (JSON.stringify([run.charStartsX, run.charEndsX]) !== before) changed.push(run);
  }
  return changed;
}

/** Re-measures a loaded page's character positions; answers the runs whose positions changed. */
export function recapturePositions(doc: EditorDocument, page: EditorPage): TextRun[] {
  if (!page.loaded) return [];
  const textPage = doc.module.FPDFText_LoadPage(page.pagePtr);
  if (!textPage) return [];
  try {
    return measureCharacters(doc, page.runs, textPage);
  } finally {
    doc.module.FPDFText_ClosePage(textPage);
  }
}

/**
 * Re-reads a page after its content was regenerated; each new run takes over the measurements of
 * the old run sharing most leaf objects with it when they were taken for the same text.
 */
export function resyncPage(doc: EditorDocument, page: EditorPage, groupingMode: GroupingMode): { matched: number; unmatched: number; added: number } {
  const old = page.runs;
  page.runs = [];
  page.images = [];
  page.shapes = [];
  page.rules = [];
  page.fills = [];
  page.annotations = [];
  page.loaded = false;
  populate(doc, page, groupingMode);
  const used = new Set<TextRun>();
  let matched = 0;
  let added = 0;
  for (const run of page.runs) {
    const leaves = new Set(leafPtrs(run));
    let best: TextRun | null = null;
    let bestShared = 0;
    for (const o of old) {
      if (used.has(o)) continue;
      const shared = leafPtrs(o).filter((p) => leaves.has(p)).length;
      if (shared > bestShared) {
        best = o;
        bestShared = shared;
      }
    }
    if (!best) {
      added += 1;
      continue;
    }
    used.add(best);
    matched += 1;
    run.locked = best.locked;
    run.wrapWidthPt = best.wrapWidthPt;
    if (best.charPositionsKey === positionsKey(run) && !run.charStartsX) {
      run.charStartsX = best.charStartsX;
      run.charEndsX = best.charEndsX;
      run.charPositionsKey = best.charPositionsKey;
    }
  }
  return { matched, unmatched: old.length - used.size, added };
}
