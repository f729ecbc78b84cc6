// Pixel work of signature images on plain RGBA buffers, so that it runs and is checked without a canvas.

export interface Pixels {
  data: Uint8ClampedArray;
  width: number;
  height: number;
}

export interface InkBounds {
  top: number;
  bottom: number;
  left: number;
  right: number;
}

export interface InkOptions {
  /** Pale pixels (all three channels above 235) count as paper. */
  treatPaperAsEmpty?: boolean;
  /** A row or column with fewer ink pixels counts as empty. */
  minInkPerLine?: number;
}

const PAPER = 235;
const MIN_ALPHA = 8;

function isInk(d: Uint8ClampedArray, i: number, paperIsEmpty: boolean) {
  if (d[i + 3] <= MIN_ALPHA) return false;
  return !(paperIsEmpty && d[i] > PAPER && d[i + 1] > PAPER && d[i + 2] > PAPER);
}

/** The first and last rows and columns holding enough ink, in one pass; null without ink. */
export function findInkBoundsIn(p: Pixels, { treatPaperAsEmpty = false, minInkPerLine = 1 }: InkOptions = {}): InkBounds | null {
  const rows = new Uint32Array(p.height);
  const cols = new Uint32Array(p.width);
  for (let y = 0; y < p.height; y += 1) {
    for (let x = 0; x < p.width; x += 1) {
      if (isInk(p.data, (y * p.width + x) * 4, treatPaperAsEmpty)) {
        rows[y] += 1;
        cols[x] += 1;
      }
    }
  }
  const first = (counts: Uint32Array) => counts.findIndex((c) => c >= minInkPerLine);
  const last = (counts: Uint32Array) => {
    for (let i = counts.length - 1; i >= 0; i -= 1) if (counts[i] >= minInkPerLine) return i;
    return -1;
  };
  const top = first(rows);
  const left = first(cols);
  if (top < 0 || left < 0) return null;
  return { top, bottom: last(rows), left, right: last(cols) };
}

/** The crop box of a trim: the bounds widened by the padding and clipped to the image; null without ink. */
export function trimBox(p: Pixels, options: InkOptions & { padding?: number } = {}) {
  const bounds = findInkBoundsIn(p, options);
  if (!bounds) return null;
  const pad = options.padding ?? 0;
  const left = Math.max(0, bounds.left - pad);
  const top = Math.max(0, bounds.top - pad);
  const right = Math.min(p.width - 1, bounds.right + pad);
  const bottom = Math.min(p.height - 1, bounds.bottom + pad);
  return { x: left, y: top, width: right - left + 1, height: bottom - top + 1 };
}

export interface BackgroundRange {
  lower: [number, number, number];
  upper: [number, number, number];
}

const clampByte = (v: number) => Math.max(0, Math.min(255, v));

/** The rounded mean colour of the four 5 × 5 squares at the corners (positions clamped to the image). */
export function cornerColour(p: Pixels): [number, number, number] {
  const sum = [0, 0, 0];
  let n = 0;
  const size = 5;
  const starts = [
    [0, 0],
    [p.width - size, 0],
    [0, p.height - size],
    [p.width - size, p.height - size],
  ];
  for (const [sx, sy] of starts) {
    for (let dy = 0; dy < size; dy += 1) {
      for (let dx = 0; dx < size; dx += 1) {
        const x = Math.max(0, Math.min(p.width - 1, sx + dx));
        const y = Math.max(0, Math.min(p.height - 1, sy + dy));
        const i = (y * p.width + x) * 4;
        sum[0] += p.data[i];
        sum[1] += p.data[i + 1];
        sum[2] += p.data[i + 2];
        n += 1;
      }
    }
  }
  return [Math.round(sum[0] / n), Math.round(sum[1] / n), Math.round(sum[2] / n)];
}

/** The colour range counted as background: given bounds, the corner colour ± tolerance, or 200..255. */
export function backgroundRange(
  p: Pixels,
  options: { lowerBound?: [number, number, number]; upperBound?: [number, number, number]; autoDetectCorner?: boolean; tolerance?: number },
): BackgroundRange {
  if (options.autoDetectCorner) {
    const tolerance = options.tolerance ?? 10;
    const c = cornerColour(p);
    return {
      lower: c.map((v) => clampByte(v - tolerance)) as [number, number, number],
      upper: c.map((v) => clampByte(v + tolerance)) as [number, number, number],
    };
  }
  return { lower: options.lowerBound ?? [200, 200, 200], upper: options.upperBound ?? [255, 255, 255] };
}

/** Makes every pixel whose three channels lie in the range fully transparent (in place). */
export function clearBackground(p: Pixels, range: BackgroundRange): void {
  const d = p.data;
  for (let i = 0; i < d.length; i += 4) {
    let inside = true;
    for (let c = 0; c < 3; c += 1) {
      if (d[i + c] < range.lower[c] || d[i + c] > range.upper[c]) {
        inside = false;
        break;
      }
    }
    if (inside) d[i + 3] = 0;
  }
}

/** Every pixel takes the colour and keeps its alpha (in place). */
export function recolour(p: Pixels, rgb: [number, number, number]): void {
  const d = p.data;
  for (let i = 0; i < d.length; i += 4) {
    d[i] = rgb[0];
    d[i + 1] = rgb[1];
    d[i + 2] = rgb[2];
  }
}

/** "#rgb" or "#rrggbb" as its three channels; black for anything else. */
export function hexToRgb(hex: string): [number, number, number] {
  const h = hex.trim().replace(/^#/, '');
  const full = h.length === 3 ? h.split('').map((c) => c + c).join('') : h;
  if (!/^[0-9a-f]{6}$/i.test(full)) return [0, 0, 0];
  return [0, 2, 4].map((i) => parseInt(full.slice(i, i + 2), 16)) as [number, number, number];
}

/** The size a canvas takes after `n` clockwise quarter turns (n taken modulo 4). */
export function quarterTurnSize(width: number, height: number, n: number) {
  const turns = ((n % 4) + 4) % 4;
  return { turns, width: turns % 2 ? height : width, height: turns % 2 ? width : height };
}

/** The scale factor that brings the larger side down to `max`; 1 when it already fits (never up). */
export function scaleFactor(width: number, height: number, max: number) {
  const factor = max / Math.max(width, height, 1);
  return factor >= 1 ? 1 : factor;
}

/** The initials of a name: first letters of its first and last words, upper case. */
export function initialsOf(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return '';
  const first = words[0][0];
  const last = words.length > 1 ? words[words.length - 1][0] : '';
  return (first + last).toUpperCase();
}

export const SIGNATURE_BOX = { width: 180, height: 60 };

/** A signature's size fitted into the signature box (sides raised to at least 1 first). */
export function fitSignatureBox(width: number, height: number) {
  const w = Math.max(1, width);
  const h = Math.max(1, height);
  const factor = Math.min(SIGNATURE_BOX.width / w, SIGNATURE_BOX.height / h);
  return { width: w * factor, height: h * factor };
}

/** The size an SVG is drawn at: its width/height, else its view box, else 800 × 600, fitted into 2048. */
export function svgRasterSize(svgText: string): { width: number; height: number } {
  const attr = (name: string) => {
    const match = new RegExp(`<svg[^>]*\\s${name}\\s*=\\s*["']([^"']+)["']`, 'i').exec(svgText);
    return match ? parseFloat(match[1]) : NaN;
  };
  let width = attr('width');
  let height = attr('height');
  if (!(width > 0 && height > 0 && Number.isFinite(width) && Number.isFinite(height))) {
    const box = /<svg[^>]*\sviewBox\s*=\s*["']([^"']+)["']/i.exec(svgText);
    const numbers = box ? box[1].trim().split(/[\s,]+/).map(Number) : [];
    width = numbers[2];
    height = numbers[3];
  }
  if (!(width > 0 && height > 0 && Number.isFinite(width) && Number.isFinite(height))) {
    width = 800;
    height = 600;
  }
  const factor = scaleFactor(width, height, 2048);
  return { width: Math.round(width * factor), height: Math.round(height * factor) };
}
