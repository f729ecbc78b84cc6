import i18n from '../../app/i18n/instance';
import { PageCommand, findRun, type PageEdit } from '../commands/pageEdit';
import { deleteRun, insertRun, moveRun, ungroupRun } from '../commands/textCommands';
import { standardFontFor } from '../emission/emitText';
import type { EditorPage, Rgba, TextRun } from '../model/types';
import type { DetectedTable } from './detectTables';

// Changes to a recognised table: rows and columns added or removed (the cells after them move
// along), and a cell written anew. Each is one undoable step on the page.

export type TableGeometry = Pick<DetectedTable, 'id' | 'colEdges' | 'rowEdges' | 'cells'>;
export type TableOp = 'add-row' | 'delete-row' | 'add-col' | 'delete-col';

const median = (values: number[], fallback: number): number => {
  if (!values.length) return fallback;
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

function mostCommon<T>(values: T[], key: (v: T) => string): T | undefined {
  const counts = new Map<string, { value: T; n: number }>();
  for (const v of values) {
    const k = key(v);
    const entry = counts.get(k) ?? { value: v, n: 0 };
    entry.n += 1;
    counts.set(k, entry);
  }
  return [...counts.values()].sort((a, b) => b.n - a.n)[0]?.value;
}

/** Index of the band (between falling or rising edges) a value lies in, or -1. */
function band(edges: readonly number[], v: number): number {
  for (let k = 0; k + 1 < edges.length; k += 1) {
    const [lo, hi] = [Math.min(edges[k], edges[k + 1]), Math.max(edges[k], edges[k + 1])];
    if (v >= lo && v <= hi) return k;
  }
  return -1;
}

interface PlacedRun {
  run: TextRun;
  row: number;
  col: number;
}

/**
 * The table's runs with the row and column each lies in (by its centre). Paragraphs that span
 * several rows are split into their lines first, so that every line follows its own row.
 */
function placeRuns(edit: PageEdit, page: EditorPage, table: TableGeometry): PlacedRun[] {
  const ids = new Set(table.cells.flatMap((c) => c.runIds));
  // The table's runs by id, and by place (a step before may have split or rewritten them).
  const inside = (r: TextRun) =>
    band(table.rowEdges, r.bounds.y + r.bounds.height / 2) >= 0 && band(table.colEdges, r.bounds.x + r.bounds.width / 2) >= 0;
  const runs = page.runs
    .filter((r) => ids.has(r.id) || (!r.paragraphLineSlots && inside(r)))
    .flatMap((r) => (r.locked ? [r] : (ungroupRun(edit, page, r) ?? [r])));
  return runs.flatMap((run) => {
    const row = band(table.rowEdges, run.bounds.y + run.bounds.height / 2);
    const col = band(table.colEdges, run.bounds.x + run.bounds.width / 2);
    return row >= 0 && col >= 0 ? [{ run, row, col }] : [];
  });
}

/** Adds or removes a row or column at an index; the last row or column is never removed. */
export class ModifyTableCommand extends PageCommand {
  readonly type = 'modify-table';

  constructor(
    pageIndex: number,
    readonly table: TableGeometry,
    readonly op: TableOp,
    readonly index: number,
  ) {
    super(pageIndex);
  }

  protected perform(edit: PageEdit, page: EditorPage): boolean {
    const { colEdges, rowEdges } = this.table;
    const rows = rowEdges.length - 1;
    const cols = colEdges.length - 1;
    const onRows = this.op === 'add-row' || this.op === 'delete-row';
    const count = onRows ? rows : cols;
    const adding = this.op === 'add-row' || this.op === 'add-col';
    if (!Number.isInteger(this.index) || this.index < 0 || this.index > (adding ? count : count - 1)) return false;
    if (!adding && count <= 1) return false;
    // Rows run top to bottom with falling y; columns left to right.
    const span = adding
      ? onRows
        ? (rowEdges[0] - rowEdges[rows]) / rows
        : (colEdges[cols] - colEdges[0]) / cols
      : onRows
        ? rowEdges[this.index] - rowEdges[this.index + 1]
        : colEdges[this.index + 1] - colEdges[this.index];
    const shift = adding ? span : -span;
    let acted = false;
    for (const { run, row, col } of placeRuns(edit, page, this.table)) {
      const at = onRows ? row : col;
      if (run.locked) continue;
      if (!adding && at === this.index) deleteRun(edit, page, run);
      else if (at >= this.index + (adding ? 0 : 1)) moveRun(edit, run, onRows ? 0 : shift, onRows ? -shift : 0);
      else continue;
      acted = true;
    }
    return acted || adding;
  }
}

/** Writes a cell's text as a new run in its column's style, in place of what the cell held. */
export class FillTableCellCommand extends PageCommand {
  readonly type = 'fill-table-cell';

  constructor(
    pageIndex: number,
    readonly table: TableGeometry,
    readonly row: number,
    readonly col: number,
    readonly text: string,
  ) {
    super(pageIndex);
  }

  protected perform(edit: PageEdit, page: EditorPage): boolean {
    const { colEdges, rowEdges } = this.table;
    if (this.row < 0 || this.col < 0 || this.row >= rowEdges.length - 1 || this.col >= colEdges.length - 1) return false;
    const placed = placeRuns(edit, page, this.table);
    const own = placed.filter((p) => p.row === this.row && p.col === this.col).map((p) => p.run);
    if (own.some((r) => r.locked)) return false;
    // The column's style: its most common font and colour, its median size and left edge (the header row aside).
    const column = placed.filter((p) => p.col === this.col && p.row !== this.row && (p.row > 0 || rowEdges.length <= 2)).map((p) => p.run);
    const sameRow = placed.filter((p) => p.row === this.row && p.col !== this.col).map((p) => p.run);
    const size = median(column.map((r) => r.fontSize), 11);
    const fontName = standardFontFor(mostCommon(column, (r) => r.fontName)?.fontName ?? 'Helvetica');
    const fill: Rgba = mostCommon(column, (r) => `${r.fill.r},${r.fill.g},${r.fill.b}`)?.fill ?? { r: 0, g: 0, b: 0, a: 255 };
    const x = median(column.map((r) => r.bounds.x), colEdges[this.col] + 2);
    const rowTop = rowEdges[this.row];
    const rowBottom = rowEdges[this.row + 1];
    const baseline = median(
      sameRow.map((r) => r.matrix.f),
      rowBottom + (rowTop - rowBottom - size) / 2 + size * 0.2,
    );
    for (const run of own) deleteRun(edit, page, run);
    if (!this.text.trim()) return own.length > 0;
    insertRun(edit, page, this.text, { a: 1, b: 0, c: 0, d: 1, e: x, f: baseline }, fontName, size, fill);
    return true;
  }

  describe(): string {
    return i18n.t('pdfTextEditor.commands.fillCell', { row: this.row + 1, col: this.col + 1, defaultValue: 'Fill cell ({{row}}, {{col}})' });
  }
}
