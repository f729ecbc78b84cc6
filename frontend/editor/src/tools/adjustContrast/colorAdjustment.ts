// The pixel rule of Adjust Colors/Contrast: channel factors, contrast, brightness, then saturation in HSL.

export interface AdjustContrastParameters {
  contrast: number;
  brightness: number;
  saturation: number;
  red: number;
  green: number;
  blue: number;
}

export const defaultAdjustContrastParameters: AdjustContrastParameters = {
  contrast: 100,
  brightness: 100,
  saturation: 100,
  red: 100,
  green: 100,
  blue: 100,
};

const clamp255 = (v: number) => (v < 0 ? 0 : v > 255 ? 255 : v);
const clamp01 = (v: number) => (v < 0 ? 0 : v > 1 ? 1 : v);

function rgbToHsl(r: number, g: number, b: number): [number, number, number] {
  const rn = r / 255;
  const gn = g / 255;
  const bn = b / 255;
  const max = Math.max(rn, gn, bn);
  const min = Math.min(rn, gn, bn);
  const l = (max + min) / 2;
  if (max === min) return [0, 0, l];
  const d = max - min;
  const s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
  let h: number;
  if (max === rn) h = (gn - bn) / d + (gn < bn ? 6 : 0);
  else if (max === gn) h = (bn - rn) / d + 2;
  else h = (rn - gn) / d + 4;
  return [h / 6, s, l];
}

function hueToRgb(p: number, q: number, t: number): number {
  let x = t;
  if (x < 0) x += 1;
  if (x > 1) x -= 1;
  if (x < 1 / 6) return p + (q - p) * 6 * x;
  if (x < 1 / 2) return q;
  if (x < 2 / 3) return p + (q - p) * (2 / 3 - x) * 6;
  return p;
}

function hslToRgb(h: number, s: number, l: number): [number, number, number] {
  if (s === 0) return [l * 255, l * 255, l * 255];
  const q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  const p = 2 * l - q;
  return [hueToRgb(p, q, h + 1 / 3) * 255, hueToRgb(p, q, h) * 255, hueToRgb(p, q, h - 1 / 3) * 255];
}

/** One pixel through the rule; every step clamped to 0..255, the result rounded. */
export function adjustPixel(r: number, g: number, b: number, p: AdjustContrastParameters): [number, number, number] {
  const contrast = p.contrast / 100;
  const brightness = p.brightness / 100;
  let rr = clamp255(r * (p.red / 100));
  let gg = clamp255(g * (p.green / 100));
  let bb = clamp255(b * (p.blue / 100));
  rr = clamp255((rr - 128) * contrast + 128);
  gg = clamp255((gg - 128) * contrast + 128);
  bb = clamp255((bb - 128) * contrast + 128);
  rr = clamp255(rr * brightness);
  gg = clamp255(gg * brightness);
  bb = clamp255(bb * brightness);
  const [h, s, l] = rgbToHsl(rr, gg, bb);
  [rr, gg, bb] = hslToRgb(h, clamp01(s * (p.saturation / 100)), l);
  return [Math.round(clamp255(rr)), Math.round(clamp255(gg)), Math.round(clamp255(bb))];
}

/** Adjusts RGBA pixels in place; alpha is kept. */
export function adjustPixels(data: Uint8ClampedArray | Uint8Array, p: AdjustContrastParameters): void {
  for (let i = 0; i + 3 < data.length; i += 4) {
    const [r, g, b] = adjustPixel(data[i], data[i + 1], data[i + 2], p);
    data[i] = r;
    data[i + 1] = g;
    data[i + 2] = b;
  }
}

/** RGBA rows into the engine's blue-green-red-alpha bitmap, row by row when its stride differs. */
export function rgbaToBgra(src: Uint8ClampedArray | Uint8Array, width: number, height: number, dest: Uint8Array, stride: number): void {
  const rowBytes = width * 4;
  for (let y = 0; y < height; y += 1) {
    const from = y * rowBytes;
    const to = y * stride;
    for (let x = 0; x < rowBytes; x += 4) {
      dest[to + x] = src[from + x + 2];
      dest[to + x + 1] = src[from + x + 1];
      dest[to + x + 2] = src[from + x];
      dest[to + x + 3] = src[from + x + 3];
    }
  }
}

/** Files worked on at once: 2, 3 with 4 or more threads, 4 with 8 or more; never more than the files. */
export function adjustConcurrency(fileCount: number, threads: number | undefined): number {
  const n = (threads ?? 0) >= 8 ? 4 : (threads ?? 0) >= 4 ? 3 : 2;
  return Math.max(1, Math.min(n, fileCount));
}

/** Runs `work` over the items with at most `limit` at once; results keep the items' order. */
export async function mapWithLimit<T, R>(items: readonly T[], limit: number, work: (item: T, index: number) => Promise<R>): Promise<R[]> {
  const results = new Array<R>(items.length);
  let next = 0;
  const worker = async () => {
    while (next < items.length) {
      const index = next;
      next += 1;
      results[index] = await work(items[index], index);
    }
  };
  await Promise.all(Array.from({ length: Math.min(limit, items.length) }, worker));
  return results;
}
