import type { Rect, RuleOrFill, RunSnapshot } from '../model/types';
import { tableStyles, type ColumnStyle } from './tableStyles';

// Recognises tables among a page's text runs: runs laid out in rows and columns, with the page's
// drawn ruling lines where it has them. Edges run left to right (x) and top to bottom (y, page
// space, so falling).

export interface DetectedCell {
  row: number;
  col: number;
  runIds: string[];
  colSpan: number;
  rowSpan: number;
  rect: Rect;
}

export interface DetectedTable {
  id: string;
  pageIndex: number;
  rows: number;
  cols: number;
  colEdges: number[];
  rowEdges: number[];
  bounds: Rect;
  cells: DetectedCell[];
  confidence: number;
  /** False when recognised on the page, true for the snapshot of an editable table. */
  synthetic: boolean;
  scanned: boolean;
  /** Row or column edges came from lines drawn on the page. */
  ruled: boolean;
  /** Both edge sets came from lines drawn on the page. */
  pageRuled: boolean;
  adopted: boolean;
  columnStyles: ColumnStyle[];
  headerStyle: ColumnStyle | null;
  /** An editable table being edited as a table now. */
  editing?: boolean;
}

export interface DetectionOptions {
  rowTolFactor: number;
  colTolFactor: number;
  maxRowGapFactor: number;
  minRows: number;
  minCols: number;
}

export const DEFAULT_DETECTION: DetectionOptions = { rowTolFactor: 0.6, colTolFactor: 0.9, maxRowGapFactor: 2.5, minRows: 2, minCols: 2 };

interface Candidate {
  runId: string;
  left: number;
  right: number;
  top: number;
  bottom: number;
  cy: number;
  cx: number;
}

interface Row {
  items: Candidate[];
  mean: number;
  top: number;
  bottom: number;
}

/** A straight drawn line: its position across (y for horizontal, x for vertical) and its extent along. */
export interface Segment {
  pos: number;
  from: number;
  to: number;
  thickness: number;
}

export const median = (xs: number[]): number => {
  if (!xs.length) return 0;
  const s = [...xs].sort((a, b) => a - b);
  const mid = Math.floor(s.length / 2);
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
};

/** One box per line of every unlocked run with text (paragraph lines estimated from their baselines). */
function candidates(runs: readonly RunSnapshot[]): Candidate[] {
  const out: Candidate[] = [];
  const push = (runId: string, left: number, right: number, bottom: number, top: number) => {
    if (right - left <= 0 || top - bottom <= 0) return;
    out.push({ runId, left, right, top, bottom, cy: (top + bottom) / 2, cx: (left + right) / 2 });
  };
  for (const run of runs) {
    if (run.locked || !run.text.trim() || run.bounds.width <= 0 || run.bounds.height <= 0) continue;
    const slots = run.paragraphLineSlots;
    const lines = run.text.split('\n');
    if (slots && slots.length === lines.length && slots.length > 1) {
      const longest = Math.max(...lines.map((l) => l.trim().length), 1);
      slots.forEach((slot, k) => {
        if (!lines[k].trim()) return;
        const width = (run.bounds.width * lines[k].trim().length) / longest;
        push(run.id, slot.matrixE, slot.matrixE + width, slot.baselineY - slot.fontSize * 0.2, slot.baselineY + slot.fontSize * 0.8);
      });
    } else push(run.id, run.bounds.x, run.bounds.x + run.bounds.width, run.bounds.y, run.bounds.y + run.bounds.height);
  }
  return out;
}

/** The page's rules as horizontal and vertical segments, joined where they continue one another. */
export function segmentsOf(rules: readonly RuleOrFill[]): { h: Segment[]; v: Segment[] } {
  const h: Segment[] = [];
  const v: Segment[] = [];
  for (const r of rules) {
    if (r.width >= r.height) h.push({ pos: r.y + r.height / 2, from: r.x, to: r.x + r.width, thickness: r.thickness || r.height });
    else v.push({ pos: r.x + r.width / 2, from: r.y, to: r.y + r.height, thickness: r.thickness || r.width });
  }
  const merge = (segs: Segment[]): Segment[] => {
    const sorted = [...segs].sort((a, b) => a.pos - b.pos || a.from - b.from);
    const out: Segment[] = [];
    for (const s of sorted) {
      // Only the last segments can lie at the same position: they are in order of position.
      let o: Segment | undefined;
      for (let k = out.length - 1; k >= 0 && s.pos - out[k].pos <= 0.75; k -= 1) {
        if (s.from <= out[k].to + 2 && s.to >= out[k].from - 2) {
          o = out[k];
          break;
        }
      }
      if (o) {
        o.from = Math.min(o.from, s.from);
        o.to = Math.max(o.to, s.to);
      } else out.push({ ...s });
    }
    return out;
  };
  return { h: merge(h), v: merge(v) };
}

/** Whether a line at `pos` (within 1.5 pt) covers at least `share` of [lo, hi]. */
function covered(segs: readonly Segment[], pos: number, lo: number, hi: number, share: number): boolean {
  const need = share * (hi - lo);
  let got = 0;
  for (const s of segs) {
    if (Math.abs(s.pos - pos) > 1.5) continue;
    got += Math.max(0, Math.min(hi, s.to) - Math.max(lo, s.from));
  }
  return got >= need - 1e-6;
}

function rowsOf(items: Candidate[], tolerance: number): Row[] {
  const rows: Row[] = [];
  for (const c of [...items].sort((a, b) => b.cy - a.cy)) {
    const row = rows[rows.length - 1];
    if (row && Math.abs(c.cy - row.mean) <= tolerance) {
      row.items.push(c);
      row.mean = row.items.reduce((s, i) => s + i.cy, 0) / row.items.length;
      row.top = Math.max(row.top, c.top);
      row.bottom = Math.min(row.bottom, c.bottom);
    } else rows.push({ items: [c], mean: c.cy, top: c.top, bottom: c.bottom });
  }
  return rows;
}

/** Column extents from the candidates' horizontal extents, merged where no row uses them apart. */
function columnsOf(rows: Row[], tolerance: number): { left: number; right: number }[] {
  const spans = rows.flatMap((r) => r.items.map((c) => ({ left: c.left, right: c.right }))).sort((a, b) => a.left - b.left);
  const cols: { left: number; right: number }[] = [];
  for (const s of spans) {
    const last = cols[cols.length - 1];
    if (last && s.left <= last.right + tolerance) last.right = Math.max(last.right, s.right);
    else cols.push({ ...s });
  }
  const colOf = (c: Candidate) => cols.findIndex((k) => c.cx >= k.left && c.cx <= k.right);
  for (let i = 0; i + 1 < cols.length; ) {
    const apart = rows.some((r) => r.items.some((c) => colOf(c) === i) && r.items.some((c) => colOf(c) === i + 1));
    if (apart) i += 1;
    else {
      cols[i] = { left: cols[i].left, right: Math.max(cols[i].right, cols[i + 1].right) };
      cols.splice(i + 1, 1);
    }
  }
  return cols;
}

/** Distinct positions of the lines, merged within 0.75 pt. */
function positions(segs: readonly Segment[]): number[] {
  const out: number[] = [];
  for (const p of segs.map((s) => s.pos).sort((a, b) => a - b)) {
    if (!out.length || p - out[out.length - 1] > 0.75) out.push(p);
  }
  return out;
}

/**
 * Edges taken from lines: the lines themselves when they bracket every band exactly, else each
 * edge snapped to the nearest line within `reach` while the order stays. `bands` are [lo, hi].
 */
function edgesFromLines(edges: number[], bands: [number, number][], lines: number[], reach: number): { edges: number[]; fromLines: boolean } {
  const asc = edges[0] > edges[edges.length - 1];
  const sorted = [...lines].sort((a, b) => (asc ? b - a : a - b));
  if (sorted.length === bands.length + 1) {
    const brackets = bands.every(([lo, hi], k) => {
      const [a, b] = [Math.min(sorted[k], sorted[k + 1]), Math.max(sorted[k], sorted[k + 1])];
      return a <= lo + 0.5 && b >= hi - 0.5;
    });
    if (brackets) return { edges: sorted, fromLines: true };
  }
  const snapped = edges.map((e) => {
    const near = lines.filter((l) => Math.abs(l - e) <= reach).sort((a, b) => Math.abs(a - e) - Math.abs(b - e))[0];
    return near ?? e;
  });
  const ordered = snapped.every((e, k) => k === 0 || (asc ? e < snapped[k - 1] : e > snapped[k - 1]));
  return { edges: ordered ? snapped : edges, fromLines: false };
}

interface Group {
  rows: Row[];
  /** Row edges given by a run of drawn horizontal lines (one row per band). */
  lineEdges: number[] | null;
}

interface Lines {
  h: Segment[];
  v: Segment[];
}

function tableOf(group: Group, runs: readonly RunSnapshot[], pageIndex: number, n: number, o: DetectionOptions, h: number, lines: Lines): DetectedTable | null {
  const colTol = Math.max(3, o.colTolFactor * h);
  const rows = [...group.rows];
  if (!group.lineEdges) {
    while (rows.length && rows[0].items.length < 2) rows.shift();
    while (rows.length && rows[rows.length - 1].items.length < 2) rows.pop();
  }
  if (rows.filter((r) => r.items.length >= 2).length < o.minRows) return null;
  const rowGap = median(rows.slice(1).map((r, i) => rows[i].bottom - r.top)) || 2;
  let rowEdges =
    group.lineEdges ?? [rows[0].top + rowGap / 2, ...rows.slice(1).map((r, i) => (rows[i].bottom + r.top) / 2), rows[rows.length - 1].bottom - rowGap / 2];
  let rowsFromLines = !!group.lineEdges;
  const [tableTop, tableBottom] = [rowEdges[0], rowEdges[rowEdges.length - 1]];
  const left = Math.min(...rows.flatMap((r) => r.items.map((c) => c.left)));
  const right = Math.max(...rows.flatMap((r) => r.items.map((c) => c.right)));
  const reach = Math.max(4, 1.5 * h);
  // The table reaches as far as the horizontal lines at its row edges that run under its text.
  const framing = lines.h.filter((s) => s.from <= left + reach && s.to >= right - reach && rowEdges.some((e) => Math.abs(s.pos - e) <= reach));
  const [minX, maxX] = [Math.min(left, ...framing.map((s) => s.from)) - reach, Math.max(right, ...framing.map((s) => s.to)) + reach];
  // Vertical lines crossing the rows, each over at least 60 % of a row's height.
  const crossing = lines.v.filter(
    (s) =>
      s.pos >= minX &&
      s.pos <= maxX &&
      rows.some((_, r) => covered([s], s.pos, rowEdges[r + 1], rowEdges[r], 0.6)),
  );
  const vPositions = positions(crossing);
  const hPositions = positions(lines.h.filter((s) => s.from <= left + reach && s.to >= right - reach && s.pos <= tableTop + reach && s.pos >= tableBottom - reach));
  const rowsConfirmed = rowsFromLines || rowEdges.every((e) => hPositions.some((p) => Math.abs(p - e) <= reach));
  let colEdges: number[];
  let colsFromLines = false;
  if (vPositions.length >= 3 && rowsConfirmed) {
    colEdges = vPositions;
    colsFromLines = true;
    if (!rowsFromLines) {
      const fitted = edgesFromLines(rowEdges, rows.map((r) => [r.bottom, r.top]), hPositions, reach);
      rowEdges = fitted.edges;
      rowsFromLines = fitted.fromLines;
    }
  } else {
    const cols = columnsOf(rows, colTol);
    if (cols.length < o.minCols) return null;
    const colGap = median(cols.slice(1).map((c, i) => c.left - cols[i].right)) || colTol;
    colEdges = [cols[0].left - colGap / 2, ...cols.slice(1).map((c, i) => (cols[i].right + c.left) / 2), cols[cols.length - 1].right + colGap / 2];
    if (vPositions.length) {
      const fitted = edgesFromLines(colEdges, cols.map((c) => [c.left, c.right]), vPositions, reach);
      colEdges = fitted.edges;
      colsFromLines = fitted.fromLines;
    }
    if (!rowsFromLines && hPositions.length) {
      const fitted = edgesFromLines(rowEdges, rows.map((r) => [r.bottom, r.top]), hPositions, reach);
      rowEdges = fitted.edges;
      rowsFromLines = fitted.fromLines;
    }
  }
  const nCols = colEdges.length - 1;
  const nRows = rowEdges.length - 1;
  if (nCols < o.minCols || nRows < o.minRows) return null;
  // Which cell each candidate falls in.
  const grid: string[][][] = Array.from({ length: nRows }, () => Array.from({ length: nCols }, () => []));
  rows.forEach((row, r) => {
    for (const c of row.items) {
      const col = colEdges.findIndex((e, k) => k < nCols && c.cx >= e && c.cx < colEdges[k + 1]);
      const at = group.lineEdges ? r : rowEdges.findIndex((e, k) => k < nRows && c.cy <= e && c.cy > rowEdges[k + 1]);
      if (col >= 0 && at >= 0 && !grid[at][col].includes(c.runId)) grid[at][col].push(c.runId);
    }
  });
  const cells = spannedCells(grid, colEdges, rowEdges, colsFromLines ? lines.v : null, rowsFromLines ? lines.h : null);
  const filled = cells.filter((c) => c.runIds.length).length / cells.length;
  const wideRows = grid.filter((_, r) => cells.filter((c) => c.row === r && c.runIds.length).length >= 2).length;
  if (filled < 0.4 || wideRows < 2) return null;
  const confidence = Math.min(1, 0.5 * filled + 0.5 * (wideRows / nRows));
  const styles = tableStyles(cells, runs, nRows, nCols);
  return {
    id: `p${pageIndex}-table-${n}`,
    pageIndex,
    rows: nRows,
    cols: nCols,
    colEdges,
    rowEdges,
    bounds: boundsOf(colEdges, rowEdges),
    cells,
    confidence,
    synthetic: false,
    scanned: false,
    ruled: colsFromLines || rowsFromLines,
    pageRuled: colsFromLines && rowsFromLines,
    adopted: false,
    ...styles,
  };
}

export function boundsOf(colEdges: readonly number[], rowEdges: readonly number[]): Rect {
  const [x0, x1] = [colEdges[0], colEdges[colEdges.length - 1]];
  const [y0, y1] = [rowEdges[rowEdges.length - 1], rowEdges[0]];
  return { x: x0, y: y0, width: x1 - x0, height: y1 - y0 };
}

export function cellRect(colEdges: readonly number[], rowEdges: readonly number[], row: number, col: number, rowSpan = 1, colSpan = 1): Rect {
  return {
    x: colEdges[col],
    y: rowEdges[row + rowSpan],
    width: colEdges[col + colSpan] - colEdges[col],
    height: rowEdges[row] - rowEdges[row + rowSpan],
  };
}

/**
 * Cells of a grid; where lines were drawn, neighbours without a line segment between them become
 * one spanning cell (across columns first, then down rows for cells of the same width).
 */
function spannedCells(grid: string[][][], colEdges: number[], rowEdges: number[], vLines: Segment[] | null, hLines: Segment[] | null): DetectedCell[] {
  const nRows = grid.length;
  const nCols = colEdges.length - 1;
  const owner: (DetectedCell | null)[][] = Array.from({ length: nRows }, () => Array(nCols).fill(null));
  const cells: DetectedCell[] = [];
  for (let r = 0; r < nRows; r += 1) {
    for (let c = 0; c < nCols; c += 1) {
      const left = c > 0 ? owner[r][c - 1] : null;
      const open = !!vLines && !!left && left.row === r && !covered(vLines, colEdges[c], rowEdges[r + 1], rowEdges[r], 0.6);
      if (open && left) {
        left.colSpan += 1;
        left.runIds.push(...grid[r][c].filter((id) => !left.runIds.includes(id)));
        owner[r][c] = left;
        continue;
      }
      const cell = { row: r, col: c, runIds: [...grid[r][c]], colSpan: 1, rowSpan: 1, rect: { x: 0, y: 0, width: 0, height: 0 } };
      owner[r][c] = cell;
      cells.push(cell);
    }
  }
  if (hLines) {
    for (let r = 1; r < nRows; r += 1) {
      for (let c = 0; c < nCols; c += 1) {
        const cell = owner[r][c];
        const above = owner[r - 1][c];
        if (!cell || !above || cell === above || cell.col !== c || above.col !== c || cell.colSpan !== above.colSpan) continue;
        if (cell.row !== r || covered(hLines, rowEdges[r], colEdges[c], colEdges[c + cell.colSpan], 0.6)) continue;
        above.rowSpan += 1;
        above.runIds.push(...cell.runIds.filter((id) => !above.runIds.includes(id)));
        for (let k = c; k < c + cell.colSpan; k += 1) owner[r][k] = above;
        cells.splice(cells.indexOf(cell), 1);
      }
    }
  }
  for (const cell of cells) cell.rect = cellRect(colEdges, rowEdges, cell.row, cell.col, cell.rowSpan, cell.colSpan);
  return cells;
}

/**
 * Rows given by runs of drawn horizontal lines over the candidates: the lines are cut into runs
 * where a gap exceeds twice the median gap; a run of 3 or more lines with enough candidates
 * between gives one group whose rows are its bands. The candidates used are taken out of `pool`.
 */
function lineBandGroups(pool: Set<Candidate>, hLines: Segment[], o: DetectionOptions, h: number): Group[] {
  const items = [...pool];
  const spanning = hLines
    .filter((s) => items.filter((c) => c.cx >= s.from && c.cx <= s.to).length >= 2)
    .sort((a, b) => b.pos - a.pos)
    .filter((s, k, all) => k === 0 || all[k - 1].pos - s.pos >= 0.5 * h);
  const gaps = spanning.slice(1).map((s, k) => spanning[k].pos - s.pos);
  const cut = 2 * median(gaps);
  const runs: Segment[][] = [];
  spanning.forEach((s, k) => {
    if (k === 0 || gaps[k - 1] > cut) runs.push([s]);
    else runs[runs.length - 1].push(s);
  });
  const groups: Group[] = [];
  for (const run of runs) {
    if (run.length < 3) continue;
    const from = Math.min(...run.map((s) => s.from)) - 2;
    const to = Math.max(...run.map((s) => s.to)) + 2;
    const rows: Row[] = [];
    for (let k = 0; k + 1 < run.length; k += 1) {
      const [top, bottom] = [run[k].pos, run[k + 1].pos];
      const inBand = items.filter((c) => pool.has(c) && c.cy < top && c.cy > bottom && c.cx >= from && c.cx <= to);
      rows.push({ items: inBand, mean: (top + bottom) / 2, top, bottom });
    }
    const used = rows.reduce((s, r) => s + r.items.length, 0);
    if (used < o.minRows * o.minCols || rows.filter((r) => r.items.length >= 2).length < o.minRows) continue;
    for (const r of rows) for (const c of r.items) pool.delete(c);
    groups.push({ rows, lineEdges: run.map((s) => s.pos) });
  }
  return groups;
}

/** The tables recognised among a page's runs, using the page's drawn lines (rules) where given. */
export function detectTables(
  runs: readonly RunSnapshot[],
  pageIndex: number,
  options: Partial<DetectionOptions> = {},
  rules: readonly RuleOrFill[] = [],
): DetectedTable[] {
  const o = { ...DEFAULT_DETECTION, ...options };
  const items = candidates(runs);
  if (items.length < o.minRows * o.minCols) return [];
  const h = median(items.map((c) => c.top - c.bottom));
  const lines = segmentsOf(rules);
  const pool = new Set(items);
  const groups = lineBandGroups(pool, lines.h, o, h);
  const rows = rowsOf([...pool], o.rowTolFactor * h);
  const gaps = rows.slice(1).map((r, i) => rows[i].bottom - r.top);
  const split = Math.max(o.maxRowGapFactor * h, 2 * median(gaps));
  rows.forEach((row, i) => {
    if (i === 0 || gaps[i - 1] > split) groups.push({ rows: [row], lineEdges: null });
    else groups[groups.length - 1].rows.push(row);
  });
  const tables: DetectedTable[] = [];
  for (const group of groups.sort((a, b) => b.rows[0].top - a.rows[0].top)) {
    const table = tableOf(group, runs, pageIndex, tables.length, o, h, lines);
    if (table) tables.push(table);
  }
  return tables;
}
