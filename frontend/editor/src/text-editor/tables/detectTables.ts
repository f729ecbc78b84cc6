import type { Rect, RunSnapshot } from '../model/types';

// Recognises tables among a page's text runs: runs laid out in rows and columns. Edges run left to
// right (x) and top to bottom (y, page space, so falling).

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
  synthetic: boolean;
  scanned: boolean;
  ruled: boolean;
  pageRuled: boolean;
  adopted: boolean;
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

const median = (xs: number[]): number => {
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

function tableOf(group: Row[], pageIndex: number, n: number, o: DetectionOptions, colTol: number): DetectedTable | null {
  const rows = [...group];
  while (rows.length && rows[0].items.length < 2) rows.shift();
  while (rows.length && rows[rows.length - 1].items.length < 2) rows.pop();
  if (rows.filter((r) => r.items.length >= 2).length < o.minRows) return null;
  const cols = columnsOf(rows, colTol);
  if (cols.length < o.minCols) return null;
  const colGap = median(cols.slice(1).map((c, i) => c.left - cols[i].right)) || colTol;
  const rowGap = median(rows.slice(1).map((r, i) => rows[i].bottom - r.top)) || 2;
  const colEdges = [cols[0].left - colGap / 2, ...cols.slice(1).map((c, i) => (cols[i].right + c.left) / 2), cols[cols.length - 1].right + colGap / 2];
  const rowEdges = [rows[0].top + rowGap / 2, ...rows.slice(1).map((r, i) => (rows[i].bottom + r.top) / 2), rows[rows.length - 1].bottom - rowGap / 2];
  const cells: DetectedCell[] = [];
  rows.forEach((row, r) =>
    cols.forEach((_, c) => {
      const inCell = row.items.filter((i) => i.cx >= colEdges[c] && i.cx < colEdges[c + 1]);
      const rect = { x: colEdges[c], y: rowEdges[r + 1], width: colEdges[c + 1] - colEdges[c], height: rowEdges[r] - rowEdges[r + 1] };
      cells.push({ row: r, col: c, runIds: [...new Set(inCell.map((i) => i.runId))], colSpan: 1, rowSpan: 1, rect });
    }),
  );
  const filled = cells.filter((c) => c.runIds.length).length / cells.length;
  const wideRows = rows.filter((_, r) => cells.filter((c) => c.row === r && c.runIds.length).length >= 2).length;
  if (filled < 0.4 || wideRows < 2) return null;
  const confidence = Math.min(1, 0.5 * filled + 0.5 * (wideRows / rows.length));
  const bounds = { x: colEdges[0], y: rowEdges[rowEdges.length - 1], width: colEdges[colEdges.length - 1] - colEdges[0], height: rowEdges[0] - rowEdges[rowEdges.length - 1] };
  return {
    id: `p${pageIndex}-table-${n}`,
    pageIndex,
    rows: rows.length,
    cols: cols.length,
    colEdges,
    rowEdges,
    bounds,
    cells,
    confidence,
    synthetic: false,
    scanned: false,
    ruled: false,
    pageRuled: false,
    adopted: false,
  };
}

/** The tables recognised among a page's runs (laid out in rows and columns, without relying on drawn lines). */
export function detectTables(runs: readonly RunSnapshot[], pageIndex: number, options: Partial<DetectionOptions> = {}): DetectedTable[] {
  const o = { ...DEFAULT_DETECTION, ...options };
  const items = candidates(runs);
  if (items.length < o.minRows * o.minCols) return [];
  const h = median(items.map((c) => c.top - c.bottom));
  const rows = rowsOf(items, o.rowTolFactor * h);
  const colTol = Math.max(3, o.colTolFactor * h);
  const gaps = rows.slice(1).map((r, i) => rows[i].bottom - r.top);
  const split = Math.max(o.maxRowGapFactor * h, 2 * median(gaps));
  const groups: Row[][] = [];
  rows.forEach((row, i) => {
    if (i === 0 || gaps[i - 1] > split) groups.push([row]);
    else groups[groups.length - 1].push(row);
  });
  const tables: DetectedTable[] = [];
  for (const group of groups) {
    const table = tableOf(group, pageIndex, tables.length, o, colTol);
    if (table) tables.push(table);
  }
  return tables;
}
