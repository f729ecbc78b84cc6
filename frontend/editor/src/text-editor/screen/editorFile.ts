// Which workbench file the editor works on, and small facts the screen shows.

export interface FileChoice {
  /** A file the user explicitly opened in the editor. */
  requested: string | null;
  selected: readonly string[];
  active: string | null;
  all: readonly string[];
}

/** The requested file, else the first selected, else the active one, else the only one. */
export function fileToEdit({ requested, selected, active, all }: FileChoice): string | null {
  const present = (id: string | null | undefined): id is string => !!id && all.includes(id);
  if (present(requested)) return requested;
  const firstSelected = selected.find((id) => all.includes(id));
  if (firstSelected) return firstSelected;
  if (present(active)) return active;
  return all.length === 1 ? all[0] : null;
}

export const ZOOM_MIN = 0.25;
export const ZOOM_MAX = 4;

/** A render scale kept within the zoom range and rounded to two decimals. */
export function clampZoom(scale: number): number {
  if (!Number.isFinite(scale)) return 1;
  return Math.round(Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, scale)) * 100) / 100;
}

/** The bitmap scale for a render scale: times the device pixel ratio (1–3), within 32 megapixels, never below 0.25. */
export function bitmapScale(renderScale: number, devicePixelRatio: number, width: number, height: number): number {
  const ratio = Math.min(3, Math.max(1, devicePixelRatio || 1));
  let scale = renderScale * ratio;
  const pixels = width * height * scale * scale;
  if (pixels > 32_000_000) scale = Math.sqrt(32_000_000 / (width * height));
  return Math.max(0.25, scale);
}

/** Padding of the page stage on each side, in pixels. */
export const STAGE_PADDING = 16;

/**
 * The zoom that fits a page into the stage: its width ("width"), or all of it ("page"). Page sizes
 * are in points as displayed (turn included); a page without size keeps 100 %.
 */
export function fitZoom(mode: 'width' | 'page', stage: { width: number; height: number }, page: { width: number; height: number }): number {
  if (!(page.width > 0) || !(page.height > 0)) return 1;
  const byWidth = (stage.width - 2 * STAGE_PADDING) / page.width;
  const byHeight = (stage.height - 2 * STAGE_PADDING) / page.height;
  return clampZoom(Math.floor((mode === 'width' ? byWidth : Math.min(byWidth, byHeight)) * 100) / 100);
}

/** The text of runs for the clipboard: one line per run, in the order given. */
export function clipboardText(runs: readonly { text: string }[]): string {
  return runs.map((r) => r.text).join('\n');
}
