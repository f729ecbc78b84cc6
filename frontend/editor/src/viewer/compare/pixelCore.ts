// The parts of the pixel comparison that need no canvas: resolution, parallelism, page layout, the
// page loop and the figures shown to the user.

export interface PixelCompareRequest {
  type: 'pixel-compare';
  payload: {
    baseFile: Blob;
    comparisonFile: Blob;
    dpi: number;
    threshold: number;
    concurrency?: number;
    warnings: { pageCountMismatch: string; noPages: string };
    errors: { canvasContextUnavailable: string };
    diffColor: [number, number, number];
    diffColorAlt: [number, number, number];
  };
}

export interface PixelWorkerPage {
  pageNumber: number;
  width: number;
  height: number;
  baseBlob: Blob;
  comparisonBlob: Blob;
  diffBlob: Blob;
  diffPixels: number;
  totalPixels: number;
  diffRatio: number;
  sizeMismatch: boolean;
  missingBase?: boolean;
  missingComparison?: boolean;
}

export interface PixelTotals {
  diffPixels: number;
  totalPixels: number;
  diffRatio: number;
  pagesWithChanges: number;
  durationMs: number;
}

export type PixelWorkerMessage =
  | { type: 'progress'; pageNumber: number; totalPages: number }
  | { type: 'page'; page: PixelWorkerPage }
  | { type: 'success'; totals: PixelTotals; warnings: string[] }
  | { type: 'error'; message: string };

export const DEFAULT_CANVAS_ERROR = 'Unable to acquire 2D canvas context.';

export const pixelScale = (dpi: number) => Math.max(0.5, dpi / 72);

/** Pages rendered at once: the request's number, else one less than the processors (2 to 8). */
export function runnerCount(requested: number | undefined, pageCount: number, processors: number | undefined): number {
  const cores = processors && processors > 0 ? processors : 4;
  const fallback = Math.max(2, Math.min(8, cores - 1));
  return Math.max(1, Math.min(requested ?? fallback, pageCount));
}

/** The shared canvas of one page pair and where each page sits on it (centred). */
export function pageLayout(base: { width: number; height: number } | null, comparison: { width: number; height: number } | null) {
  const round = (size: { width: number; height: number } | null) => (size ? { width: Math.round(size.width), height: Math.round(size.height) } : null);
  const a = round(base);
  const b = round(comparison);
  const width = Math.max(1, a?.width ?? 0, b?.width ?? 0);
  const height = Math.max(1, a?.height ?? 0, b?.height ?? 0);
  const offset = (size: { width: number; height: number } | null) => (size ? { x: Math.round((width - size.width) / 2), y: Math.round((height - size.height) / 2) } : null);
  return {
    width,
    height,
    baseOffset: offset(a),
    comparisonOffset: offset(b),
    sizeMismatch: !!a && !!b && (a.width !== b.width || a.height !== b.height),
  };
}

/** Runs `work` on pages 1..count with `runners` workers sharing one page counter. */
export async function forEachPage(count: number, runners: number, work: (pageNumber: number) => Promise<void>): Promise<void> {
  let next = 1;
  const runner = async () => {
    while (next <= count) {
      const page = next++;
      await work(page);
    }
  };
  await Promise.all(Array.from({ length: Math.max(1, Math.min(runners, count)) }, runner));
}

export function fillPlaceholders(text: string, values: Record<string, string | number>): string {
  return text.replace(/\{\{(\w+)\}\}/g, (whole, name: string) => (name in values ? String(values[name]) : whole));
}

export function summarizePages(pages: Pick<PixelWorkerPage, 'diffPixels' | 'totalPixels'>[], durationMs: number): PixelTotals {
  const diffPixels = pages.reduce((sum, p) => sum + p.diffPixels, 0);
  const totalPixels = pages.reduce((sum, p) => sum + p.totalPixels, 0);
  return {
    diffPixels,
    totalPixels,
    diffRatio: totalPixels > 0 ? diffPixels / totalPixels : 0,
    pagesWithChanges: pages.filter((p) => p.diffPixels > 0).length,
    durationMs,
  };
}

/** A changed share as the user reads it: "0%", "<0.01%" or two decimals. */
export function formatChangedPercent(ratio: number): string {
  if (!ratio) return '0%';
  if (ratio < 0.0001) return '<0.01%';
  return `${(ratio * 100).toFixed(2)}%`;
}
