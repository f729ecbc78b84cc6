import { standardFontFor } from '../emission/emitText';
import type { Rect, Rgba, RunSnapshot, TextRun } from '../model/types';

// The look of a table's columns, read from the text in their cells: font family, size, colour and
// alignment, and the header row's when it differs from the body.

export type CellAlign = 'left' | 'right' | 'center';

export interface ColumnStyle {
  family: string;
  fontSize: number;
  fill: Rgba;
  align: CellAlign;
  sourceFontId: string | null;
}

export const BLACK: Rgba = { r: 0, g: 0, b: 0, a: 255 };
export const DEFAULT_STYLE: ColumnStyle = { family: 'Helvetica', fontSize: 11, fill: BLACK, align: 'left', sourceFontId: null };

interface CellLike {
  row: number;
  col: number;
  runIds: string[];
  rect: Rect;
}

type StyleRun = Pick<RunSnapshot | TextRun, 'id' | 'fontName' | 'fontId' | 'fontSize' | 'fill' | 'bounds'>;

export const medianOr = (values: number[], fallback: number): number => {
  if (!values.length) return fallback;
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

export function mostCommon<T>(values: readonly T[], key: (v: T) => string): T | undefined {
  const counts = new Map<string, { value: T; n: number }>();
  for (const v of values) {
    const k = key(v);
    const entry = counts.get(k) ?? { value: v, n: 0 };
    entry.n += 1;
    counts.set(k, entry);
  }
  return [...counts.values()].sort((a, b) => b.n - a.n)[0]?.value;
}

const spread = (xs: number[]): number => (xs.length ? Math.max(...xs) - Math.min(...xs) : 0);
const colourKey = (c: Rgba): string => `${c.r},${c.g},${c.b}`;

/** Alignment of text in cells from its offsets to the cell's sides. */
export function alignmentOf(placed: { run: StyleRun; rect: Rect }[]): CellAlign {
  if (!placed.length) return 'left';
  const lefts = placed.map(({ run, rect }) => run.bounds.x - rect.x);
  const rights = placed.map(({ run, rect }) => rect.x + rect.width - (run.bounds.x + run.bounds.width));
  if (placed.length === 1) {
    if (Math.abs(lefts[0] - rights[0]) <= 1.5) return 'center';
    return lefts[0] <= rights[0] ? 'left' : 'right';
  }
  if (spread(lefts) <= 1.5 && spread(lefts) <= spread(rights)) return 'left';
  if (spread(rights) <= 1.5) return 'right';
  return 'center';
}

function styleOf(placed: { run: StyleRun; rect: Rect }[]): ColumnStyle {
  if (!placed.length) return { ...DEFAULT_STYLE, fill: { ...BLACK } };
  const runs = placed.map((p) => p.run);
  const font = mostCommon(runs, (r) => r.fontName)!;
  return {
    family: standardFontFor(font.fontName || 'Helvetica'),
    fontSize: medianOr(runs.map((r) => r.fontSize), 11),
    fill: { ...mostCommon(runs, (r) => colourKey(r.fill))!.fill },
    align: alignmentOf(placed),
    sourceFontId: font.fontId,
  };
}

/** Column styles (the header row left out when there are 2 or more rows) and the header's own style when it differs. */
export function tableStyles(cells: readonly CellLike[], runs: readonly StyleRun[], rows: number, cols: number): { columnStyles: ColumnStyle[]; headerStyle: ColumnStyle | null } {
  const byId = new Map(runs.map((r) => [r.id, r]));
  const placedIn = (pick: (c: CellLike) => boolean) =>
    cells.filter(pick).flatMap((c) => c.runIds.flatMap((id) => (byId.has(id) ? [{ run: byId.get(id)!, rect: c.rect }] : [])));
  const columnStyles = Array.from({ length: cols }, (_, k) => styleOf(placedIn((c) => c.col === k && (rows < 2 || c.row > 0))));
  let headerStyle: ColumnStyle | null = null;
  if (rows >= 2) {
    const header = placedIn((c) => c.row === 0);
    const body = placedIn((c) => c.row > 0);
    if (header.length && body.length) {
      const h = styleOf(header);
      const b = styleOf(body);
      if (h.family !== b.family || Math.abs(h.fontSize - b.fontSize) > 0.5 || colourKey(h.fill) !== colourKey(b.fill)) headerStyle = h;
    }
  }
  return { columnStyles, headerStyle };
}
