// Turns the word diff into what the user sees: grouped changes, totals, per-token highlights and the
// summary file offered for download.
import type { CompareDiffToken } from './diffCore';
import type { PixelTotals, PixelWorkerPage } from './pixelCore';
import { isMarker, joinToken, type PageSize, type ParagraphText, type TokenBox, type TokenMetadata } from './textExtraction';

export interface CompareChangeSide {
  text: string;
  page: number;
  paragraph: number;
}
export interface CompareChange {
  id: string;
  base: CompareChangeSide | null;
  comparison: CompareChangeSide | null;
}
export interface HighlightToken {
  token: string;
  page: number;
  paragraph: number;
  bbox: TokenBox | null;
  hasHighlight: boolean;
  metaIndex: number;
}
export interface CompareTotals {
  added: number;
  removed: number;
  unchanged: number;
}

/** Drops the paragraph markers, keeping the metadata in step and where each kept token came from. */
export function withoutMarkers(tokens: string[], metadata: TokenMetadata[]): { tokens: string[]; metadata: TokenMetadata[]; positions: number[] } {
  const out = { tokens: [] as string[], metadata: [] as TokenMetadata[], positions: [] as number[] };
  tokens.forEach((token, index) => {
    if (isMarker(token)) return;
    out.tokens.push(token);
    out.metadata.push(metadata[index]);
    out.positions.push(index);
  });
  return out;
}

export function countTotals(ops: CompareDiffToken[]): CompareTotals {
  const totals = { added: 0, removed: 0, unchanged: 0 };
  for (const op of ops) totals[op.type]++;
  return totals;
}

/** Groups consecutive removals and additions into changes, split where a side's paragraph changes. */
export function groupChanges(ops: CompareDiffToken[], baseMeta: TokenMetadata[], comparisonMeta: TokenMetadata[]): CompareChange[] {
  const changes: CompareChange[] = [];
  let open: CompareChange | null = null;
  let lastParagraph: { base: string | null; comparison: string | null } = { base: null, comparison: null };
  let baseIndex = 0;
  let comparisonIndex = 0;
  const close = () => {
    if (!open) return;
    for (const side of ['base', 'comparison'] as const) {
      const value = open[side];
      if (value) value.text = value.text.trim();
      if (value && !value.text) open[side] = null;
    }
    if (open.base || open.comparison) changes.push(open);
    open = null;
    lastParagraph = { base: null, comparison: null };
  };
  const add = (side: 'base' | 'comparison', text: string, meta: TokenMetadata | undefined) => {
    const paragraphKey = meta ? `${meta.page}:${meta.paragraph}` : null;
    if (open?.[side]?.text && paragraphKey !== lastParagraph[side]) close();
    if (!open) open = { id: `change-${changes.length}`, base: null, comparison: null };
    const current: CompareChange = open;
    const existing = current[side];
    if (existing) existing.text = joinToken(existing.text, text);
    else current[side] = { text, page: meta?.page ?? 1, paragraph: meta?.paragraph ?? 1 };
    lastParagraph[side] = paragraphKey;
  };
  for (const op of ops) {
    if (op.type === 'removed') add('base', op.text, baseMeta[baseIndex++]);
    else if (op.type === 'added') add('comparison', op.text, comparisonMeta[comparisonIndex++]);
    else {
      close();
      baseIndex++;
      comparisonIndex++;
    }
  }
  close();
  return changes;
}

/** Per kept token of one side, whether the diff marked it (removed on the original, added on the edited side). */
export function highlightTokens(ops: CompareDiffToken[], tokens: string[], metadata: TokenMetadata[], side: 'base' | 'comparison'): HighlightToken[] {
  const marked = side === 'base' ? 'removed' : 'added';
  const skipped = side === 'base' ? 'added' : 'removed';
  const flags: boolean[] = [];
  for (const op of ops) if (op.type !== skipped) flags.push(op.type === marked);
  return tokens.map((token, index) => ({
    token,
    page: metadata[index]?.page ?? 1,
    paragraph: metadata[index]?.paragraph ?? 1,
    bbox: metadata[index]?.bbox ?? null,
    hasHighlight: flags[index] ?? false,
    metaIndex: index,
  }));
}

export interface CompareFileInfo {
  fileId: string;
  fileName: string;
}
export interface TextCompareSide extends CompareFileInfo {
  highlightColor: string;
  wordCount: number;
  pageSizes: PageSize[];
}
export interface TextCompareResult {
  mode: 'text';
  base: TextCompareSide;
  comparison: TextCompareSide;
  totals: CompareTotals & { durationMs: number; processedAt: number };
  tokens: CompareDiffToken[];
  tokenMetadata: { base: TokenMetadata[]; comparison: TokenMetadata[] };
  filteredTokenData: { base: HighlightToken[]; comparison: HighlightToken[] };
  sourceTokens: { base: string[]; comparison: string[] };
  changes: CompareChange[];
  warnings: string[];
  baseParagraphs: ParagraphText[];
  comparisonParagraphs: ParagraphText[];
}

/** A compared page as the view shows it: the worker's record with its images as object URLs. */
export type PixelComparePage = Omit<PixelWorkerPage, 'baseBlob' | 'comparisonBlob' | 'diffBlob'> & {
  baseImageUrl: string;
  comparisonImageUrl: string;
  diffImageUrl: string;
};
export interface PixelCompareResult {
  mode: 'pixel';
  base: CompareFileInfo;
  comparison: CompareFileInfo;
  pages: PixelComparePage[];
  totals: PixelTotals & { processedAt: number };
  warnings: string[];
  settings: { dpi: number; threshold: number };
}
export type CompareResult = TextCompareResult | PixelCompareResult;

export const REMOVED_COLOR = '#FF3B30';
export const ADDED_COLOR = '#34C759';

export function summaryFileName(processedAt: number): string {
  return `compare-summary-${new Date(processedAt).toISOString().replace(/[:.]/g, '-')}.json`;
}

export function summaryFile(result: TextCompareResult): File {
  const summary = {
    generatedAt: new Date(result.totals.processedAt).toISOString(),
    base: { name: result.base.fileName, totalWords: result.base.wordCount },
    comparison: { name: result.comparison.fileName, totalWords: result.comparison.wordCount },
    totals: { added: result.totals.added, removed: result.totals.removed, unchanged: result.totals.unchanged, durationMs: result.totals.durationMs },
    changes: result.changes.map(({ base, comparison }) => ({ base, comparison })),
    warnings: result.warnings,
  };
  return new File([JSON.stringify(summary, null, 2)], summaryFileName(result.totals.processedAt), { type: 'application/json' });
}
