// The editor's model of an opened document's pages: text runs (grouped into lines and
// paragraphs), images, shapes, thin rules, filled rectangles and read-only annotation boxes.

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface Matrix {
  a: number;
  b: number;
  c: number;
  d: number;
  e: number;
  f: number;
}

export interface Rgba {
  r: number;
  g: number;
  b: number;
  a: number;
}

export type GroupingMode = 'auto' | 'line';

export interface LineSlot {
  startChar: number;
  endChar: number;
  baselineY: number;
  matrixE: number;
  containerPtr: number;
  fontId: string;
  fontSize: number;
  fontSubset: boolean;
  mergedFromPtrs: number[];
  mergedFromTexts: string[];
  mergedFromBounds: { x: number; right: number }[];
  mergedFromCharStarts: number[];
}

export interface TagMark {
  name: string;
  mcid: number | null;
}

export interface TextRun {
  id: string;
  pageIndex: number;
  pdfiumObjPtr: number;
  bounds: Rect;
  matrix: Matrix;
  text: string;
  fontId: string;
  /** The font's family or base name as the file names it (without a subset prefix). */
  fontName: string;
  fontSize: number;
  fill: Rgba;
  fontSubset: boolean;
  renderMode: number;
  stroke: Rgba | null;
  strokeWidth: number;
  charStartsX: number[] | null;
  charEndsX: number[] | null;
  charPositionsKey: string | null;
  charSpacingPt: number;
  dirty: boolean;
  mergedFromPtrs: number[] | null;
  mergedFromTexts: string[] | null;
  mergedFromBounds: { x: number; right: number }[] | null;
  mergedFromCharStarts: number[] | null;
  containerPtr: number;
  topLevelContainerPtr: number;
  tagMarks: TagMark[];
  paragraphLineHeight: number | null;
  paragraphMemberPtrs: number[] | null;
  paragraphMemberContainers: number[] | null;
  paragraphMemberFs: number[] | null;
  paragraphLeafPtrs: number[] | null;
  paragraphLeafContainers: number[] | null;
  paragraphLineSlots: LineSlot[] | null;
  paragraphSoftStarts: number[] | null;
  coverRectPtr: number;
  scanEdit: boolean;
  locked: boolean;
  wrapWidthPt: number | null;
  /** The characters go down a column (a vertical writing font): new text in another font is turned to read downwards. */
  vertical: boolean;
}

export interface ImageObject {
  id: string;
  pageIndex: number;
  pdfiumObjPtr: number;
  containerPtr: number;
  bounds: Rect;
  matrix: Matrix;
  dirty: boolean;
  locked: boolean;
  mcid: number | null;
  artifact: boolean;
}

export interface ShapeObject {
  id: string;
  pageIndex: number;
  pdfiumObjPtr: number;
  containerPtr: number;
  topLevelContainerPtr: number;
  containerTransform: Matrix;
  bounds: Rect;
}

/** A thin line (rule) or a filled rectangle (fill). */
export interface RuleOrFill {
  x: number;
  y: number;
  width: number;
  height: number;
  ptr: number;
  thickness: number;
  color: Rgba;
}

export interface AnnotationOverlay {
  id: string;
  kind: 'freetext' | 'stamp' | 'widget';
  rect: Rect;
}

export interface EditorPage {
  index: number;
  pagePtr: number;
  width: number;
  height: number;
  display: import('./pageTransform').PageTransform;
  runs: TextRun[];
  images: ImageObject[];
  shapes: ShapeObject[];
  annotations: AnnotationOverlay[];
  rules: RuleOrFill[];
  fills: RuleOrFill[];
  tables: unknown[];
  dirty: boolean;
  loaded: boolean;
  revision: number;
  needsGenerateContent: boolean;
  regenerated: boolean;
}

export const IDENTITY: Matrix = { a: 1, b: 0, c: 0, d: 1, e: 0, f: 0 };

export function multiply(m: Matrix, n: Matrix): Matrix {
  // m then n (row vectors: [x y 1] · m · n).
  return {
    a: m.a * n.a + m.b * n.c,
    b: m.a * n.b + m.b * n.d,
    c: m.c * n.a + m.d * n.c,
    d: m.c * n.b + m.d * n.d,
    e: m.e * n.a + m.f * n.c + n.e,
    f: m.e * n.b + m.f * n.d + n.f,
  };
}

export function applyMatrix(m: Matrix, x: number, y: number): [number, number] {
  return [m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f];
}

export function matrixScale(m: Matrix): number {
  return Math.sqrt(m.a * m.a + m.b * m.b);
}

/** A new text run with every optional record empty. */
export function blankRun(fields: Pick<TextRun, 'id' | 'pageIndex' | 'pdfiumObjPtr' | 'bounds' | 'matrix' | 'text'> & Partial<TextRun>): TextRun {
  return {
    fontId: 'base14:Helvetica',
    fontName: 'Helvetica',
    fontSize: 12,
    fill: { r: 0, g: 0, b: 0, a: 255 },
    fontSubset: false,
    renderMode: 0,
    stroke: null,
    strokeWidth: 0,
    charStartsX: null,
    charEndsX: null,
    charPositionsKey: null,
    charSpacingPt: 0,
    dirty: false,
    mergedFromPtrs: null,
    mergedFromTexts: null,
    mergedFromBounds: null,
    mergedFromCharStarts: null,
    containerPtr: 0,
    topLevelContainerPtr: 0,
    tagMarks: [],
    paragraphLineHeight: null,
    paragraphMemberPtrs: null,
    paragraphMemberContainers: null,
    paragraphMemberFs: null,
    paragraphLeafPtrs: null,
    paragraphLeafContainers: null,
    paragraphLineSlots: null,
    paragraphSoftStarts: null,
    coverRectPtr: 0,
    scanEdit: false,
    locked: false,
    wrapWidthPt: null,
    vertical: false,
    ...fields,
  };
}

/** The engine objects a run is drawn with. */
export function leafPtrs(run: TextRun): number[] {
  return run.paragraphLeafPtrs ?? run.mergedFromPtrs ?? [run.pdfiumObjPtr];
}

export function positionsKey(run: Pick<TextRun, 'text' | 'fontId' | 'fontSize'>): string {
  return `${run.text}|${run.fontId}|${run.fontSize}`;
}

export type RunSnapshot = Omit<TextRun, 'charStartsX' | 'charEndsX'> & {
  charStartsX: number[] | null;
  charEndsX: number[] | null;
};

/** A plain copy of a run for the screen; character positions only while they match the run. */
export function snapshotRun(run: TextRun): RunSnapshot {
  const current = run.charPositionsKey === positionsKey(run);
  return {
    ...run,
    bounds: { ...run.bounds },
    matrix: { ...run.matrix },
    fill: { ...run.fill },
    charStartsX: current && run.charStartsX ? [...run.charStartsX] : null,
    charEndsX: current && run.charEndsX ? [...run.charEndsX] : null,
  };
}

export function snapshotImage(image: ImageObject): ImageObject {
  return { ...image, bounds: { ...image.bounds }, matrix: { ...image.matrix } };
}

export function snapshotShape(shape: ShapeObject): ShapeObject & { movable: boolean } {
  return { ...shape, bounds: { ...shape.bounds }, movable: shape.containerPtr === 0 };
}
