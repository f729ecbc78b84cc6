import i18n from '../../app/i18n/instance';
import { PageCommand, findRun, type PageEdit } from '../commands/pageEdit';
import { coverArea } from '../commands/scannedText';
import { deleteRun, insertRun, moveRun, setRunFontSize, ungroupRun } from '../commands/textCommands';
import { standardFontFor } from '../emission/emitText';
import { snapshotRun, type EditorPage, type Rect, type Rgba, type TextRun } from '../model/types';
import { boundsOf, cellRect, detectTables, type DetectedTable } from './detectTables';
import {
  anchorOf,
  band,
  colCount,
  editorTables,
  findTable,
  newTableModel,
  overlapShare,
  placeRuns,
  redrawLines,
  refreshCells,
  rowCount,
  settle,
  type CellSpan,
  type EditorTable,
  type PlacedRun,
  type RowFill,
} from './tableModel';
import { alignmentOf, BLACK, DEFAULT_STYLE, medianOr, mostCommon, type ColumnStyle } from './tableStyles';
import { isScannedTable } from './scannedTables';

// The commands of editable tables: adopting a recognised table, inserting a new one, adding and
// deleting rows and columns, resizing, writing a cell and rebuilding a scanned table. Each changes
// the page and the table model together and draws the table's lines again afterwards.

export type TableOp = 'add-row' | 'delete-row' | 'add-col' | 'delete-col';

/** Smallest width or height a column or row can be resized to (pt). */
const MIN_BAND = 4;
const WHITE: Rgba = { r: 255, g: 255, b: 255, a: 255 };

let inserted = 0;

/** A command on one editable table of the page, found by its id. */
abstract class TableCommand extends PageCommand {
  constructor(
    pageIndex: number,
    readonly tableId: string,
  ) {
    super(pageIndex);
  }

  protected abstract change(edit: PageEdit, page: EditorPage, table: EditorTable): boolean;

  protected perform(edit: PageEdit, page: EditorPage): boolean {
    const table = findTable(page, this.tableId);
    if (!table || !this.change(edit, page, table)) return false;
    settle(edit, page, table);
    return true;
  }
}

const anchorX = (rect: Rect, align: ColumnStyle['align']): number =>
  align === 'right' ? rect.x + rect.width : align === 'center' ? rect.x + rect.width / 2 : rect.x;

/**
 * Moves each placed run with its cell from the old edges to the table's new ones: it keeps its
 * offset from the cell's top and from the side it is aligned to in its cell.
 */
function followCells(
  edit: PageEdit,
  table: EditorTable,
  placed: readonly PlacedRun[],
  before: { colEdges: number[]; rowEdges: number[]; spans: (CellSpan | null)[][] },
  rowMap: (r: number) => number | null,
  colMap: (c: number) => number | null,
): void {
  for (const { run, row, col } of placed) {
    const [r, c] = [rowMap(row), colMap(col)];
    if (r === null || c === null || run.locked) continue;
    const span = before.spans[row]?.[col];
    const old = cellRect(before.colEdges, before.rowEdges, row, col, span?.rowSpan ?? 1, span?.colSpan ?? 1);
    const a = anchorOf(table, r, c);
    const next = cellRect(table.colEdges, table.rowEdges, a.row, a.col, a.rowSpan, a.colSpan);
    const align = alignmentOf([{ run, rect: old }]);
    const dx = anchorX(next, align) - anchorX(old, align);
    const dy = next.y + next.height - (old.y + old.height);
    if (Math.abs(dx) > 1e-6 || Math.abs(dy) > 1e-6) moveRun(edit, run, dx, dy);
  }
}

const snapshotOf = (t: EditorTable) => ({ colEdges: [...t.colEdges], rowEdges: [...t.rowEdges], spans: structuredClone(t.cellSpans) });

/** Adds or removes a row or column at an index; the last row or column is never removed. */
export class ModifyTableCommand extends TableCommand {
  readonly type = 'modify-table';

  constructor(
    pageIndex: number,
    tableId: string,
    readonly op: TableOp,
    readonly index: number,
  ) {
    super(pageIndex, tableId);
  }

  protected change(edit: PageEdit, page: EditorPage, t: EditorTable): boolean {
    const rows = rowCount(t);
    const cols = colCount(t);
    const onRows = this.op === 'add-row' || this.op === 'delete-row';
    const adding = this.op === 'add-row' || this.op === 'add-col';
    const count = onRows ? rows : cols;
    const i = this.index;
    if (!Number.isInteger(i) || i < 0 || i > (adding ? count : count - 1)) return false;
    if (!adding && count <= 1) return false;
    const placed = placeRuns(page, t);
    const before = snapshotOf(t);
    const edges = onRows ? t.rowEdges : t.colEdges;
    // Rows run top to bottom with falling y; columns left to right.
    const dir = onRows ? -1 : 1;
    const size = adding ? Math.abs(edges[count] - edges[0]) / count : Math.abs(edges[i + 1] - edges[i]);
    const next = adding
      ? [...edges.slice(0, i + 1), ...edges.slice(i).map((e) => e + dir * size)]
      : [...edges.slice(0, i + 1), ...edges.slice(i + 2).map((e) => e - dir * size)];
    const map = (k: number): number | null => (adding ? (k < i ? k : k + 1) : k < i ? k : k === i ? null : k - 1);

    // Spans that cross the index grow or shrink by one.
    const spans: { r: number; c: number; s: CellSpan }[] = [];
    t.cellSpans.forEach((line, r) =>
      line.forEach((s, c) => {
        if (!s) return;
        const [at, n] = onRows ? [r, s.rowSpan] : [c, s.colSpan];
        let start = at;
        let length = n;
        if (adding) {
          if (at >= i) start = at + 1;
          else if (at + n > i) length = n + 1;
        } else if (at > i) start = at - 1;
        else if (at + n > i) length = n - 1;
        if (length < 1) return;
        const moved = onRows ? { rowSpan: length, colSpan: s.colSpan } : { rowSpan: s.rowSpan, colSpan: length };
        spans.push({ r: onRows ? start : r, c: onRows ? c : start, s: moved });
      }),
    );
    const spanned = (r: number, c: number) => {
      const a = anchorOf(t, r, c);
      return a.rowSpan > 1 || a.colSpan > 1;
    };
    // A deleted row's or column's runs go, except those of cells spanning beyond it.
    if (!adding) {
      for (const p of placed) {
        if ((onRows ? p.row : p.col) !== i || p.run.locked || spanned(p.row, p.col)) continue;
        deleteRun(edit, page, p.run);
      }
    }
    if (onRows) t.rowEdges = next;
    else t.colEdges = next;
    const [nRows, nCols] = [rowCount(t), colCount(t)];
    t.cellSpans = Array.from({ length: nRows }, () => Array(nCols).fill(null));
    for (const { r, c, s } of spans) if (r < nRows && c < nCols && (s.rowSpan > 1 || s.colSpan > 1)) t.cellSpans[r][c] = s;

    if (onRows) {
      const fills: RowFill[] = [];
      for (const f of t.rowFills) {
        const row = map(f.row);
        if (row === null) {
          edit.remove(f.ptr);
          page.fills = page.fills.filter((x) => x.ptr !== f.ptr);
        } else fills.push({ ...f, row });
      }
      if (adding) {
        const neighbour = t.rowFills.find((f) => f.row === i - 1) ?? t.rowFills.find((f) => f.row === i);
        if (neighbour) fills.push({ row: i, ptr: 0, rect: cellRect(t.colEdges, t.rowEdges, i, 0, 1, nCols), color: { ...neighbour.color } });
      }
      t.rowFills = fills;
    } else if (adding) {
      const style = t.columnStyles[i - 1] ?? t.columnStyles[i] ?? { ...DEFAULT_STYLE, fontSize: t.fontSize };
      t.columnStyles.splice(i, 0, { ...style, fill: { ...style.fill } });
    } else t.columnStyles.splice(i, 1);

    const placedLeft = placed.filter((p) => page.runs.includes(p.run));
    followCells(edit, t, placedLeft, before, onRows ? map : (r) => r, onRows ? (c) => c : map);
    return true;
  }

  describe(): string {
    switch (this.op) {
      case 'add-row':
        return i18n.t('pdfTextEditor.table.addRow', 'Add row');
      case 'delete-row':
        return i18n.t('pdfTextEditor.table.deleteRow', 'Delete row');
      case 'add-col':
        return i18n.t('pdfTextEditor.table.addCol', 'Add column');
      default:
        return i18n.t('pdfTextEditor.table.deleteCol', 'Delete column');
    }
  }
}

/** Writes a cell's text as a new run in its column's style (the header's for row 0), in place of what it held. */
export class FillTableCellCommand extends TableCommand {
  readonly type = 'fill-table-cell';

  constructor(
    pageIndex: number,
    tableId: string,
    readonly row: number,
    readonly col: number,
    readonly text: string,
  ) {
    super(pageIndex, tableId);
  }

  protected change(edit: PageEdit, page: EditorPage, t: EditorTable): boolean {
    if (this.row < 0 || this.col < 0 || this.row >= rowCount(t) || this.col >= colCount(t)) return false;
    const a = anchorOf(t, this.row, this.col);
    const placed = placeRuns(page, t);
    const own = placed.filter((p) => p.row === a.row && p.col === a.col).map((p) => p.run);
    if (own.some((r) => r.locked)) return false;
    const style = (a.row === 0 && t.headerStyle) || t.columnStyles[a.col] || { ...DEFAULT_STYLE, fontSize: t.fontSize };
    const rect = cellRect(t.colEdges, t.rowEdges, a.row, a.col, a.rowSpan, a.colSpan);
    const size = style.fontSize;
    // The row's other cells give the baseline; the column's other rows the left inset.
    const sameRow = placed.filter((p) => p.row === a.row && p.col !== a.col && !own.includes(p.run)).map((p) => p.run);
    const baseline = medianOr(
      sameRow.map((r) => r.matrix.f),
      rect.y + (rect.height - size * 0.7) / 2,
    );
    const column = placed.filter((p) => p.col === a.col && p.row !== a.row && (p.row > 0 || !t.headerStyle));
    const inset = medianOr(
      column.map((p) => p.run.matrix.e - t.colEdges[p.col]),
      Math.min(3, rect.width / 4),
    );
    for (const run of own) deleteRun(edit, page, run);
    if (!this.text.trim()) return own.length > 0;
    const run = insertRun(edit, page, this.text, { a: 1, b: 0, c: 0, d: 1, e: rect.x + inset, f: baseline }, standardFontFor(style.family), size, style.fill);
    const target = style.align === 'right' ? rect.x + rect.width - inset - run.bounds.width : style.align === 'center' ? rect.x + (rect.width - run.bounds.width) / 2 : null;
    if (target !== null) moveRun(edit, run, target - run.bounds.x, 0);
    return true;
  }

  describe(): string {
    return i18n.t('pdfTextEditor.commands.fillCell', { row: this.row + 1, col: this.col + 1, defaultValue: 'Fill cell ({{row}}, {{col}})' });
  }
}

export interface InsertTableOptions {
  x: number;
  /** The table's top. */
  y: number;
  width: number;
  height: number;
  rows: number;
  cols: number;
  lineWidth?: number;
  fontSize?: number;
}

/** A new empty table with drawn lines, its top-left corner at (x, y). */
export class InsertTableCommand extends PageCommand {
  readonly type = 'insert-table';
  createdId: string | null = null;
  readonly rows: number;
  readonly cols: number;

  constructor(
    pageIndex: number,
    readonly options: InsertTableOptions,
  ) {
    super(pageIndex);
    this.rows = Math.max(1, Math.round(options.rows) || 1);
    this.cols = Math.max(1, Math.round(options.cols) || 1);
  }

  protected perform(edit: PageEdit, page: EditorPage): boolean {
    const { x, y, width, height } = this.options;
    if (![x, y, width, height].every(Number.isFinite) || width <= 0 || height <= 0) return false;
    const fontSize = this.options.fontSize ?? 11;
    // The id is made once, so that a redo brings back the table the later steps refer to.
    let id = this.createdId;
    while (!id || findTable(page, id)) {
      inserted += 1;
      id = `p${page.index}-table-new-${inserted}-editable`;
    }
    const table = newTableModel({
      id,
      pageIndex: page.index,
      colEdges: Array.from({ length: this.cols + 1 }, (_, k) => x + (k * width) / this.cols),
      rowEdges: Array.from({ length: this.rows + 1 }, (_, k) => y - (k * height) / this.rows),
      lineWidth: this.options.lineWidth ?? 0.75,
      fontSize,
      ruled: true,
      columnStyles: Array.from({ length: this.cols }, () => ({ ...DEFAULT_STYLE, fontSize, fill: { ...BLACK } })),
    });
    editorTables(page).push(table);
    redrawLines(edit, page, table);
    this.createdId = id;
    return true;
  }

  describe(): string {
    return i18n.t('pdfTextEditor.commands.insertTable', { rows: this.rows, cols: this.cols, defaultValue: 'Insert {{rows}}x{{cols}} table' });
  }
}

export type TableResize =
  | { kind: 'col-edge'; index: number; x: number }
  | { kind: 'row-edge'; index: number; y: number }
  | { kind: 'col-size'; index: number; x: number }
  | { kind: 'row-size'; index: number; y: number }
  | { kind: 'scale'; width: number; height: number }
  | { kind: 'move'; dx: number; dy: number };

/**
 * Resizes or moves a table. For the edge and size kinds `index` is a column (its right edge moves
 * to x) or a row (its bottom edge moves to y): "col-edge"/"row-edge" move only that boundary,
 * shared with the neighbour; "col-size"/"row-size" move the following edges along. "scale" sizes
 * the whole table from its top-left corner, its text sizes with it; "move" moves it all.
 */
export class ResizeTableCommand extends TableCommand {
  readonly type = 'resize-table';

  constructor(
    pageIndex: number,
    tableId: string,
    readonly resize: TableResize,
  ) {
    super(pageIndex, tableId);
  }

  protected change(edit: PageEdit, page: EditorPage, t: EditorTable): boolean {
    const e = this.resize;
    const placed = placeRuns(page, t);
    const before = snapshotOf(t);
    const same = (k: number) => k;
    if (e.kind === 'move') {
      if (![e.dx, e.dy].every(Number.isFinite) || (e.dx === 0 && e.dy === 0)) return false;
      t.colEdges = t.colEdges.map((x) => x + e.dx);
      t.rowEdges = t.rowEdges.map((y) => y + e.dy);
      for (const p of placed) if (!p.run.locked) moveRun(edit, p.run, e.dx, e.dy);
      return true;
    }
    if (e.kind === 'scale') {
      const b = boundsOf(t.colEdges, t.rowEdges);
      if (!(e.width >= MIN_BAND && e.height >= MIN_BAND)) return false;
      const sx = e.width / b.width;
      const sy = e.height / b.height;
      if (Math.abs(sx - 1) < 1e-6 && Math.abs(sy - 1) < 1e-6) return false;
      const [x0, y0] = [t.colEdges[0], t.rowEdges[0]];
      t.colEdges = t.colEdges.map((x) => x0 + (x - x0) * sx);
      t.rowEdges = t.rowEdges.map((y) => y0 + (y - y0) * sy);
      const k = Math.min(sx, sy);
      for (const { run } of placed) {
        if (run.locked) continue;
        const [ox, oy] = [run.matrix.e, run.matrix.f];
        setRunFontSize(edit, run, run.fontSize * k);
        moveRun(edit, run, x0 + (ox - x0) * sx - ox, y0 + (oy - y0) * sy - oy);
      }
      t.fontSize *= k;
      t.fontBase = { ...t.fontBase, scale: t.fontBase.scale * k };
      t.columnStyles = t.columnStyles.map((s) => ({ ...s, fontSize: s.fontSize * k }));
      if (t.headerStyle) t.headerStyle = { ...t.headerStyle, fontSize: t.headerStyle.fontSize * k };
      return true;
    }
    const onRows = e.kind === 'row-edge' || e.kind === 'row-size';
    const edges = onRows ? t.rowEdges : t.colEdges;
    const count = edges.length - 1;
    const shared = e.kind === 'col-edge' || e.kind === 'row-edge';
    const to = onRows ? (e as { y: number }).y : (e as { x: number }).x;
    const i = e.index;
    if (!Number.isInteger(i) || i < 0 || i >= (shared ? count - 1 : count) || !Number.isFinite(to)) return false;
    // Along the axis's own direction (x rises, y falls), the band before the edge keeps a minimum size.
    const dir = onRows ? -1 : 1;
    let at = dir * to;
    at = Math.max(at, dir * edges[i] + MIN_BAND);
    if (shared) at = Math.min(at, dir * edges[i + 2] - MIN_BAND);
    const delta = dir * at - edges[i + 1];
    if (Math.abs(delta) < 1e-6) return false;
    const next = edges.map((v, k) => (k === i + 1 || (!shared && k > i + 1) ? v + delta : v));
    if (onRows) t.rowEdges = next;
    else t.colEdges = next;
    followCells(edit, t, placed, before, same, same);
    return true;
  }

  coalesceKey(): string {
    return `resize-table:${this.resize.kind}`;
  }
}

/** The recognised table as an editable one: its runs, spans, the lines and row fills it draws, its styles. */
function modelOf(edit: PageEdit, page: EditorPage, detected: DetectedTable, id: string): EditorTable {
  const b = detected.bounds;
  const table = newTableModel({
    id,
    pageIndex: page.index,
    colEdges: [...detected.colEdges],
    rowEdges: [...detected.rowEdges],
    pageRuled: detected.pageRuled,
    adopted: true,
    scanned: detected.scanned,
    columnStyles: detected.columnStyles.map((s) => ({ ...s, fill: { ...s.fill } })),
    headerStyle: detected.headerStyle ? { ...detected.headerStyle, fill: { ...detected.headerStyle.fill } } : null,
  });
  for (const cell of detected.cells) {
    if (cell.rowSpan > 1 || cell.colSpan > 1) table.cellSpans[cell.row][cell.col] = { rowSpan: cell.rowSpan, colSpan: cell.colSpan };
  }
  // The lines drawn on the page become the table's own: rules near its bounds whose objects lie wholly inside it.
  if (detected.ruled) {
    const grown = { x: b.x - 2, y: b.y - 2, width: b.width + 4, height: b.height + 4 };
    const inside = (r: Rect) => r.x >= grown.x && r.y >= grown.y && r.x + r.width <= grown.x + grown.width && r.y + r.height <= grown.y + grown.height;
    const rules = page.rules.filter((r) => {
      const whole = edit.doc.objects.bounds(r.ptr);
      return inside(r) && !!whole && inside(whole) && edit.indexOf(r.ptr) >= 0;
    });
    const h = new Set(rules.filter((r) => r.width >= r.height).map((r) => r.ptr));
    table.hLinePtrs = [...h];
    table.vLinePtrs = [...new Set(rules.filter((r) => r.width < r.height && !h.has(r.ptr)).map((r) => r.ptr))];
    table.ruled = rules.length > 0;
    if (rules.length) {
      table.lineWidth = medianOr(rules.map((r) => r.thickness), 0.75);
      table.lineColor = { ...mostCommon(rules, (r) => `${r.color.r},${r.color.g},${r.color.b},${r.color.a}`)!.color };
    }
  }
  // Row fills: page fills as wide as the table (90 %), centred in a row and no taller than 1.5 rows.
  for (const f of page.fills) {
    const row = band(table.rowEdges, f.y + f.height / 2);
    if (row < 0 || f.width < 0.9 * b.width || edit.indexOf(f.ptr) < 0) continue;
    if (f.height > 1.5 * (table.rowEdges[row] - table.rowEdges[row + 1])) continue;
    if (f.x > b.x + b.width || f.x + f.width < b.x || table.rowFills.some((x) => x.row === row)) continue;
    table.rowFills.push({ row, ptr: f.ptr, rect: { x: f.x, y: f.y, width: f.width, height: f.height }, color: { ...f.color } });
  }
  const ids = new Set(detected.cells.flatMap((c) => c.runIds));
  const sizes = page.runs.filter((r) => ids.has(r.id)).map((r) => r.fontSize);
  table.fontSize = medianOr(sizes, 11);
  table.fontBase = { width: b.width, height: b.height, scale: 1 };
  return table;
}

/**
 * Starts editing a recognised table as a table. Cells holding multi-line paragraphs are split into
 * their lines first and the table recognised again at the same place.
 */
export class AdoptTableCommand extends PageCommand {
  readonly type = 'adopt-table';

  constructor(
    pageIndex: number,
    readonly table: DetectedTable,
    readonly newId: string,
    readonly splitRunIds: readonly string[],
  ) {
    super(pageIndex);
  }

  /** Splitting paragraphs into lines and taking the table on change the editor's model, not the page. */
  protected get regenerates(): boolean {
    return false;
  }

  protected perform(edit: PageEdit, page: EditorPage): boolean {
    if (findTable(page, this.newId)) return false;
    let detected = this.table;
    if (this.splitRunIds.length) {
      for (const id of this.splitRunIds) {
        const run = findRun(page, id);
        if (run && !run.locked && (run.paragraphLineSlots?.length ?? 0) > 1) ungroupRun(edit, page, run);
      }
      const runs = page.runs.map(snapshotRun);
      const again = detectTables(runs, page.index, {}, page.rules)
        .map((t) => ({ t, share: overlapShare(t.bounds, detected.bounds) }))
        .sort((a, b) => b.share - a.share)[0];
      if (!again || again.share < 0.5) {
        throw new Error(i18n.t('pdfTextEditor.table.notFound', 'Could not identify the table after splitting its text.'));
      }
      detected = { ...again.t, scanned: isScannedTable(again.t, page.images, runs) };
    }
    // The page's own lines and fills stay as drawn until the table is changed.
    const table = modelOf(edit, page, detected, this.newId);
    editorTables(page).push(table);
    refreshCells(page, table);
    return true;
  }

  describe(): string {
    return i18n.t('pdfTextEditor.table.editAsTable', 'Edit as a table - type in cells, add or remove rows and columns');
  }
}

export interface RebuildColours {
  text?: Rgba;
  line?: Rgba;
  paper?: Rgba;
}

/** Replaces a scanned table's invisible text and scanned lines by visible text and drawn lines. */
export class MaterialiseTableCommand extends TableCommand {
  readonly type = 'materialise-table';

  constructor(
    pageIndex: number,
    tableId: string,
    readonly colors: RebuildColours = {},
  ) {
    super(pageIndex, tableId);
  }

  protected change(edit: PageEdit, page: EditorPage, t: EditorTable): boolean {
    if (typeof edit.doc.module.FPDFPage_InsertObjectAtIndex !== 'function') {
      throw new Error(i18n.t('pdfTextEditor.table.rebuildUnavailable', 'Rebuilding scanned tables is unavailable in this PDF engine.'));
    }
    if (!t.scanned) return false;
    const hidden = placeRuns(page, t).filter((p) => p.run.renderMode === 3 && !p.run.locked);
    const words = hidden.map(({ run }) => ({ text: run.text, e: run.matrix.e, f: run.matrix.f, size: run.fontSize, font: run.fontName }));
    coverArea(edit, boundsOf(t.colEdges, t.rowEdges), this.colors.paper ?? WHITE);
    for (const { run } of hidden) deleteRun(edit, page, run);
    for (const w of words) {
      for (const [k, line] of w.text.split('\n').entries()) {
        if (line.trim()) insertRun(edit, page, line, { a: 1, b: 0, c: 0, d: 1, e: w.e, f: w.f - k * w.size * 1.2 }, standardFontFor(w.font || 'Helvetica'), w.size, this.colors.text ?? BLACK);
      }
    }
    t.ruled = true;
    t.lineColor = { ...(this.colors.line ?? BLACK) };
    t.scanned = false;
    return true;
  }

  describe(): string {
    return i18n.t('pdfTextEditor.commands.rebuildTable', 'Rebuild scanned table');
  }
}

/** Runs in the table's cells that are paragraphs of several lines (split before adopting). */
export function multiLineRuns(page: Pick<EditorPage, 'runs'> | { runs: readonly Pick<TextRun, 'id' | 'paragraphLineSlots'>[] }, table: DetectedTable): string[] {
  const ids = new Set(table.cells.flatMap((c) => c.runIds));
  return page.runs.filter((r) => ids.has(r.id) && (r.paragraphLineSlots?.length ?? 0) > 1).map((r) => r.id);
}
