// What the compare view draws, computed without the page: highlight groups and their rectangles, the
// labels of the change lists, page jumps and linked scrolling.
import type { HighlightToken } from './compareResult';
import type { TokenBox } from './textExtraction';

export interface HighlightGroup {
  id: string;
  label: string;
  page: number;
  /** Merged rectangles per page, as page fractions. */
  rects: { page: number; box: TokenBox }[];
}

const TOUCH = 0.004;

function touches(a: TokenBox, b: TokenBox): boolean {
  return (
    a.left <= b.left + b.width + TOUCH &&
    b.left <= a.left + a.width + TOUCH &&
    a.top <= b.top + b.height + TOUCH &&
    b.top <= a.top + a.height + TOUCH
  );
}

function union(a: TokenBox, b: TokenBox): TokenBox {
  const left = Math.min(a.left, b.left);
  const top = Math.min(a.top, b.top);
  return { left, top, width: Math.max(a.left + a.width, b.left + b.width) - left, height: Math.max(a.top + a.height, b.top + b.height) - top };
}

/** Merges boxes that overlap or touch within a small tolerance until none do. */
export function mergeBoxes(boxes: TokenBox[]): TokenBox[] {
  const out = [...boxes];
  let merged = true;
  while (merged) {
    merged = false;
    outer: for (let i = 0; i < out.length; i++) {
      for (let j = i + 1; j < out.length; j++) {
        if (touches(out[i], out[j])) {
          out[i] = union(out[i], out[j]);
          out.splice(j, 1);
          merged = true;
          break outer;
        }
      }
    }
  }
  return out;
}

/** Consecutive highlighted tokens with a box form one group. */
export function highlightGroups(tokens: HighlightToken[], side: 'base' | 'comparison'): HighlightGroup[] {
  const groups: HighlightGroup[] = [];
  let run: HighlightToken[] = [];
  const flush = () => {
    if (run.length === 0) return;
    const first = run[0];
    const last = run[run.length - 1];
    const pages = new Map<number, TokenBox[]>();
    for (const token of run) {
      if (!token.bbox) continue;
      const list = pages.get(token.page) ?? [];
      list.push(token.bbox);
      pages.set(token.page, list);
    }
    const rects = [...pages].flatMap(([page, boxes]) => mergeBoxes(boxes).map((box) => ({ page, box })));
    groups.push({
      id: `${side}-group-t${first.metaIndex}-t${last.metaIndex}`,
      label: run.map((token) => token.token).join(' '),
      page: first.page,
      rects,
    });
    run = [];
  };
  for (const token of tokens) {
    if (token.hasHighlight && token.bbox) run.push(token);
    else flush();
  }
  flush();
  return groups;
}

/** A change-list label cleaned for reading; null when nothing readable is left. */
export function cleanLabel(label: string): string | null {
  const text = label
    .normalize('NFKC')
    .replace(/[\p{Cc}\p{Cf}\u200B-\u200F\u2028\u2029\uFEFF]/gu, ' ')
    .replace(/(^|\s)new-line(?=\s|$)/g, ' ')
    .replace(/\s+/g, ' ')
    .trim();
  return /[\p{L}\p{N}\p{P}\p{S}]/u.test(text) ? text : null;
}

/** The page typed into the jump field: digits only, kept within 1..maxPage; null when empty. */
export function parsePageJump(input: string, maxPage: number): number | null {
  const digits = input.replace(/\D/g, '');
  if (!digits || maxPage < 1) return null;
  return Math.min(maxPage, Math.max(1, Number(digits)));
}

/** Rows of linked scrolling: one per page number, as tall as the taller page plus the gap. */
export function scrollRows(baseHeights: number[], comparisonHeights: number[], gap: number) {
  const count = Math.max(baseHeights.length, comparisonHeights.length);
  const rows: { row: number; base: number; comparison: number; baseTop: number; comparisonTop: number }[] = [];
  let baseTop = 0;
  let comparisonTop = 0;
  for (let i = 0; i < count; i++) {
    const base = baseHeights[i] ?? 0;
    const comparison = comparisonHeights[i] ?? 0;
    rows.push({ row: Math.max(base, comparison) + gap, base: base + gap, comparison: comparison + gap, baseTop, comparisonTop });
    baseTop += base + gap;
    comparisonTop += comparison + gap;
  }
  return rows;
}

/** Maps a scroll position of one pane to the other: same page, same share of the page. */
export function mapScroll(position: number, from: 'base' | 'comparison', rows: ReturnType<typeof scrollRows>): number {
  if (rows.length === 0) return position;
  const to = from === 'base' ? 'comparison' : 'base';
  const topOf = (side: 'base' | 'comparison', row: (typeof rows)[number]) => (side === 'base' ? row.baseTop : row.comparisonTop);
  let index = rows.length - 1;
  for (let i = 0; i < rows.length; i++) {
    if (position < topOf(from, rows[i]) + rows[i][from]) {
      index = i;
      break;
    }
  }
  const row = rows[index];
  const share = row[from] > 0 ? Math.min(1, Math.max(0, (position - topOf(from, row)) / row[from])) : 0;
  return topOf(to, row) + share * row[to];
}

export const ZOOM_MIN = 0.5;
export const ZOOM_MAX = 100000;
export const ZOOM_STEP = 0.1;
export const clampZoom = (zoom: number) => Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, Math.round(zoom * 1000) / 1000));
/** Pinch zoom follows the finger distance at 60 %. */
export const pinchZoom = (start: number, ratio: number) => clampZoom(start * (1 + (ratio - 1) * 0.6));
