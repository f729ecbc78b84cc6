import type { PageEdit } from '../commands/pageEdit';
import { leafPtrs, type EditorPage, type Rect, type Rgba, type RuleOrFill, type TextRun } from '../model/types';
import { boundsOf, cellRect, median, type DetectedTable } from './detectTables';
import { BLACK, type ColumnStyle } from './tableStyles';

// The editable table: its edges, the runs in its cells, the lines and row fills it draws, and the
// styles new text in it takes. It lives in the page model, so undo restores it with the page.

export interface CellSpan {
  rowSpan: number;
  colSpan: number;
}

export interface RowFill {
  row: number;
  ptr: number;
  rect: Rect;
  color: Rgba;
}

export interface EditorTable {
  id: string;
  pageIndex: number;
  editing: boolean;
  colEdges: number[];
  rowEdges: number[];
  /** The first run of each cell (null when empty or covered by a span). */
  cellRuns: (string | null)[][];
  cellExtraRuns: string[][][];
  /** Spans by their top-left cell; null for single cells and covered ones. */
  cellSpans: (CellSpan | null)[][];
  hLinePtrs: number[];
  vLinePtrs: number[];
  lineWidth: number;
  lineColor: Rgba;
  rowFills: RowFill[];
  fontBase: { width: number; height: number; scale: number };
  fontSize: number;
  ruled: boolean;
  pageRuled: boolean;
  adopted: boolean;
  scanned: boolean;
  columnStyles: ColumnStyle[];
  headerStyle: ColumnStyle | null;
}

export const rowCount = (t: Pick<EditorTable, 'rowEdges'>): number => t.rowEdges.length - 1;
export const colCount = (t: Pick<EditorTable, 'colEdges'>): number => t.colEdges.length - 1;

export function editorTables(page: EditorPage): EditorTable[] {
  return page.tables as EditorTable[];
}

export function findTable(page: EditorPage, id: string): EditorTable | null {
  return editorTables(page).find((t) => t.id === id) ?? null;
}

/** The cell whose span covers (row, col): its top-left corner and span. */
export function anchorOf(t: EditorTable, row: number, col: number): { row: number; col: number; rowSpan: number; colSpan: number } {
  for (let r = 0; r <= row; r += 1) {
    for (let c = 0; c <= col; c += 1) {
      const s = t.cellSpans[r]?.[c];
      if (s && r + s.rowSpan > row && c + s.colSpan > col) return { row: r, col: c, ...s };
    }
  }
  return { row, col, rowSpan: 1, colSpan: 1 };
}

/** Index of the band between edges (rising or falling) a value lies in, or -1. */
export function band(edges: readonly number[], v: number): number {
  for (let k = 0; k + 1 < edges.length; k += 1) {
    const [lo, hi] = [Math.min(edges[k], edges[k + 1]), Math.max(edges[k], edges[k + 1])];
    if (v >= lo && v <= hi) return k;
  }
  return -1;
}

export interface PlacedRun {
  run: TextRun;
  /** The cell (its top-left corner when spanned) the run's centre lies in. */
  row: number;
  col: number;
}

/** The runs inside the table with the cell each belongs to. */
export function placeRuns(page: EditorPage, t: EditorTable): PlacedRun[] {
  return page.runs.flatMap((run) => {
    const row = band(t.rowEdges, run.bounds.y + run.bounds.height / 2);
    const col = band(t.colEdges, run.bounds.x + run.bounds.width / 2);
    if (row < 0 || col < 0) return [];
    const a = anchorOf(t, row, col);
    return [{ run, row: a.row, col: a.col }];
  });
}

/** Records which runs are in which cell now. */
export function refreshCells(page: EditorPage, t: EditorTable): void {
  const rows = rowCount(t);
  const cols = colCount(t);
  t.cellRuns = Array.from({ length: rows }, () => Array(cols).fill(null));
  t.cellExtraRuns = Array.from({ length: rows }, () => Array.from({ length: cols }, () => []));
  for (const { run, row, col } of placeRuns(page, t)) {
    if (t.cellRuns[row][col] === null) t.cellRuns[row][col] = run.id;
    else t.cellExtraRuns[row][col].push(run.id);
  }
}

const newPath = (edit: PageEdit, color: Rgba, width: number, pieces: [number, number, number, number][]): number => {
  const m = edit.doc.module;
  const [x0, y0] = pieces[0];
  const ptr = m.FPDFPageObj_CreateNewPath(x0, y0);
  if (!ptr) throw new Error('The engine could not make a line');
  pieces.forEach(([ax, ay, bx, by], k) => {
    if (k > 0) m.FPDFPath_MoveTo(ptr, ax, ay);
    m.FPDFPath_LineTo(ptr, bx, by);
  });
  m.FPDFPageObj_SetStrokeColor(ptr, color.r, color.g, color.b, color.a);
  m.FPDFPageObj_SetStrokeWidth(ptr, width);
  m.FPDFPath_SetDrawMode(ptr, 0, true);
  edit.insert(ptr);
  return ptr;
};

/** The rules a table draws, for the page model (so that the page reads as it would after saving). */
function rulesOf(pieces: [number, number, number, number][], ptr: number, t: EditorTable): RuleOrFill[] {
  return pieces.map(([ax, ay, bx, by]) => {
    const horizontal = ay === by;
    const w = t.lineWidth;
    return horizontal
      ? { x: Math.min(ax, bx), y: ay - w / 2, width: Math.abs(bx - ax), height: w, ptr, thickness: w, color: { ...t.lineColor } }
      : { x: ax - w / 2, y: Math.min(ay, by), width: w, height: Math.abs(by - ay), ptr, thickness: w, color: { ...t.lineColor } };
  });
}

/** Takes the table's own lines off the page and draws them again along its edges, leaving spans open. */
export function redrawLines(edit: PageEdit, page: EditorPage, t: EditorTable): void {
  const old = new Set([...t.hLinePtrs, ...t.vLinePtrs]);
  for (const ptr of old) edit.remove(ptr);
  page.rules = page.rules.filter((r) => !old.has(r.ptr));
  t.hLinePtrs = [];
  t.vLinePtrs = [];
  if (!t.ruled) return;
  const rows = rowCount(t);
  const cols = colCount(t);
  const same = (r0: number, c0: number, r1: number, c1: number) => {
    const a = anchorOf(t, r0, c0);
    const b = anchorOf(t, r1, c1);
    return a.row === b.row && a.col === b.col;
  };
  for (let k = 0; k <= rows; k += 1) {
    const pieces: [number, number, number, number][] = [];
    for (let c = 0; c < cols; c += 1) {
      if (k > 0 && k < rows && same(k - 1, c, k, c)) continue;
      const last = pieces[pieces.length - 1];
      if (last && last[2] === t.colEdges[c]) last[2] = t.colEdges[c + 1];
      else pieces.push([t.colEdges[c], t.rowEdges[k], t.colEdges[c + 1], t.rowEdges[k]]);
    }
    if (!pieces.length) continue;
    const ptr = newPath(edit, t.lineColor, t.lineWidth, pieces);
    t.hLinePtrs.push(ptr);
    page.rules.push(...rulesOf(pieces, ptr, t));
  }
  for (let k = 0; k <= cols; k += 1) {
    const pieces: [number, number, number, number][] = [];
    for (let r = 0; r < rows; r += 1) {
      if (k > 0 && k < cols && same(r, k - 1, r, k)) continue;
      const last = pieces[pieces.length - 1];
      if (last && last[3] === t.rowEdges[r]) last[3] = t.rowEdges[r + 1];
      else pieces.push([t.colEdges[k], t.rowEdges[r], t.colEdges[k], t.rowEdges[r + 1]]);
    }
    if (!pieces.length) continue;
    const ptr = newPath(edit, t.lineColor, t.lineWidth, pieces);
    t.vLinePtrs.push(ptr);
    page.rules.push(...rulesOf(pieces, ptr, t));
  }
}

/** Places each row fill over its row again (a fill keeps its place in the drawing order). */
export function redrawFills(edit: PageEdit, page: EditorPage, t: EditorTable): void {
  const m = edit.doc.module;
  const next: RowFill[] = [];
  for (const fill of t.rowFills) {
    const at = fill.ptr ? edit.indexOf(fill.ptr) : -1;
    if (fill.ptr) {
      edit.remove(fill.ptr);
      page.fills = page.fills.filter((f) => f.ptr !== fill.ptr);
    }
    if (fill.row < 0 || fill.row >= rowCount(t)) continue;
    const rect = cellRect(t.colEdges, t.rowEdges, fill.row, 0, 1, colCount(t));
    const ptr = m.FPDFPageObj_CreateNewRect(rect.x, rect.y, rect.width, rect.height);
    if (!ptr) throw new Error('The engine could not make a rectangle');
    m.FPDFPageObj_SetFillColor(ptr, fill.color.r, fill.color.g, fill.color.b, fill.color.a);
    m.FPDFPath_SetDrawMode(ptr, 1, false);
    // Behind the table's text: where the old fill was, else before the first object of the table.
    const firstRun = Math.min(...placeRuns(page, t).flatMap((p) => leafPtrs(p.run).map((q) => edit.indexOf(q))).filter((i) => i >= 0));
    edit.insert(ptr, at >= 0 ? at : Number.isFinite(firstRun) ? firstRun : 0);
    page.fills.push({ ...rect, ptr, thickness: 0, color: { ...fill.color } });
    next.push({ row: fill.row, ptr, rect, color: { ...fill.color } });
  }
  t.rowFills = next;
}

/** After a change of edges, spans or rows: fills and lines drawn anew and the cells re-read. */
export function settle(edit: PageEdit, page: EditorPage, t: EditorTable): void {
  redrawFills(edit, page, t);
  if (t.ruled || t.hLinePtrs.length || t.vLinePtrs.length) redrawLines(edit, page, t);
  refreshCells(page, t);
}

/** A plain snapshot of an editable table for the screen, in the shape of a recognised one. */
export function tableSnapshot(t: EditorTable): DetectedTable {
  const rows = rowCount(t);
  const cols = colCount(t);
  const cells = [];
  for (let r = 0; r < rows; r += 1) {
    for (let c = 0; c < cols; c += 1) {
      const a = anchorOf(t, r, c);
      if (a.row !== r || a.col !== c) continue;
      const runIds = [t.cellRuns[r]?.[c], ...(t.cellExtraRuns[r]?.[c] ?? [])].filter((id): id is string => !!id);
      cells.push({ row: r, col: c, runIds, colSpan: a.colSpan, rowSpan: a.rowSpan, rect: cellRect(t.colEdges, t.rowEdges, r, c, a.rowSpan, a.colSpan) });
    }
  }
  return {
    id: t.id,
    pageIndex: t.pageIndex,
    rows,
    cols,
    colEdges: [...t.colEdges],
    rowEdges: [...t.rowEdges],
    bounds: boundsOf(t.colEdges, t.rowEdges),
    cells,
    confidence: 1,
    synthetic: true,
    scanned: t.scanned,
    ruled: t.ruled,
    pageRuled: t.pageRuled,
    adopted: t.adopted,
    columnStyles: t.columnStyles.map((s) => ({ ...s, fill: { ...s.fill } })),
    headerStyle: t.headerStyle ? { ...t.headerStyle, fill: { ...t.headerStyle.fill } } : null,
    editing: t.editing,
  };
}

/** Share of a rectangle's area that another covers. */
export function overlapShare(a: Rect, b: Rect): number {
  const w = Math.min(a.x + a.width, b.x + b.width) - Math.max(a.x, b.x);
  const h = Math.min(a.y + a.height, b.y + b.height) - Math.max(a.y, b.y);
  if (w <= 0 || h <= 0) return 0;
  return (w * h) / Math.max(1e-6, Math.min(a.width * a.height, b.width * b.height));
}

/** The editable table at the same place as a recognised one. */
export function tableAt(page: EditorPage, bounds: Rect): EditorTable | null {
  return editorTables(page).find((t) => overlapShare(boundsOf(t.colEdges, t.rowEdges), bounds) > 0.6) ?? null;
}

export function newTableModel(fields: Pick<EditorTable, 'id' | 'pageIndex' | 'colEdges' | 'rowEdges'> & Partial<EditorTable>): EditorTable {
  const rows = fields.rowEdges.length - 1;
  const cols = fields.colEdges.length - 1;
  const b = boundsOf(fields.colEdges, fields.rowEdges);
  return {
    editing: true,
    cellRuns: Array.from({ length: rows }, () => Array(cols).fill(null)),
    cellExtraRuns: Array.from({ length: rows }, () => Array.from({ length: cols }, () => [])),
    cellSpans: Array.from({ length: rows }, () => Array(cols).fill(null)),
    hLinePtrs: [],
    vLinePtrs: [],
    lineWidth: 0.75,
    lineColor: { ...BLACK },
    rowFills: [],
    fontBase: { width: b.width, height: b.height, scale: 1 },
    fontSize: 11,
    ruled: false,
    pageRuled: false,
    adopted: false,
    scanned: false,
    columnStyles: [],
    headerStyle: null,
    ...fields,
  };
}

export { median };
