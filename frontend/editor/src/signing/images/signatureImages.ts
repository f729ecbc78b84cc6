// Canvas work that turns typed names, drawings, photos and uploads into the PNG images the stamp tools place.
import {
  backgroundRange,
  clearBackground,
  findInkBoundsIn,
  hexToRgb,
  quarterTurnSize,
  recolour,
  scaleFactor,
  svgRasterSize,
  trimBox,
  type InkOptions,
  type Pixels,
} from './pixels';

export { initialsOf, fitSignatureBox } from './pixels';

export const PLACEMENT_DELAY_MS = 60;
export const ACTIVE_FILE_DELAY_MS = 80;
export const TRIM_PADDING_PX = 6;
export const LARGEST_SIDE_PX = 1200;
export const MIN_INK_PER_LINE = 3;

export interface NormalizeOptions {
  removeBackground: boolean;
  trim: boolean;
  inkColor: string | null;
  quarterTurns: number;
}

export const PHONE_NORMALIZE_DEFAULTS: NormalizeOptions = { removeBackground: false, trim: true, inkColor: null, quarterTurns: 0 };

export const NO_INK_MESSAGE = 'The signature image has no visible ink';

export function makeCanvas(width: number, height: number): HTMLCanvasElement {
  const canvas = document.createElement('canvas');
  canvas.width = Math.max(1, Math.round(width));
  canvas.height = Math.max(1, Math.round(height));
  return canvas;
}

function pixelsOf(canvas: HTMLCanvasElement): Pixels | null {
  const ctx = canvas.getContext('2d');
  if (!ctx) return null;
  const image = ctx.getImageData(0, 0, canvas.width, canvas.height);
  return { data: image.data, width: canvas.width, height: canvas.height };
}

function putPixels(canvas: HTMLCanvasElement, p: Pixels) {
  const ctx = canvas.getContext('2d');
  if (!ctx) return;
  const image = ctx.createImageData(p.width, p.height);
  image.data.set(p.data);
  ctx.putImageData(image, 0, 0);
}

export function loadImage(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error('Failed to load image'));
    image.src = url;
  });
}

export function findInkBounds(canvas: HTMLCanvasElement, options: InkOptions = {}) {
  const p = pixelsOf(canvas);
  return p ? findInkBoundsIn(p, options) : null;
}

export function hasVisibleInk(canvas: HTMLCanvasElement): boolean {
  return findInkBounds(canvas) !== null;
}

export function trimToInk(canvas: HTMLCanvasElement, options: InkOptions & { padding?: number } = {}): HTMLCanvasElement {
  const p = pixelsOf(canvas);
  const box = p ? trimBox(p, options) : null;
  if (!box) return canvas;
  const out = makeCanvas(box.width, box.height);
  out.getContext('2d')?.drawImage(canvas, box.x, box.y, box.width, box.height, 0, 0, box.width, box.height);
  return out;
}

export function scaleToMaxSide(canvas: HTMLCanvasElement, max: number): HTMLCanvasElement {
  const factor = scaleFactor(canvas.width, canvas.height, max);
  if (factor === 1) return canvas;
  const out = makeCanvas(canvas.width * factor, canvas.height * factor);
  out.getContext('2d')?.drawImage(canvas, 0, 0, out.width, out.height);
  return out;
}

export function rotateQuarterTurns(canvas: HTMLCanvasElement, n: number): HTMLCanvasElement {
  const size = quarterTurnSize(canvas.width, canvas.height, n);
  if (size.turns === 0) return canvas;
  const out = makeCanvas(size.width, size.height);
  const ctx = out.getContext('2d');
  if (!ctx) return canvas;
  ctx.translate(out.width / 2, out.height / 2);
  ctx.rotate((size.turns * Math.PI) / 2);
  ctx.drawImage(canvas, -canvas.width / 2, -canvas.height / 2);
  return out;
}

export function recolorInk(canvas: HTMLCanvasElement, colour: string): HTMLCanvasElement {
  const p = pixelsOf(canvas);
  if (!p) return canvas;
  recolour(p, hexToRgb(colour));
  putPixels(canvas, p);
  return canvas;
}

async function canvasFromUrl(url: string): Promise<HTMLCanvasElement> {
  const image = await loadImage(url);
  const canvas = makeCanvas(image.naturalWidth || image.width, image.naturalHeight || image.height);
  canvas.getContext('2d')?.drawImage(image, 0, 0);
  return canvas;
}

function readFileAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(new Error('Failed to read image file'));
    reader.readAsDataURL(file);
  });
}

export interface RemoveBackgroundOptions {
  lowerBound?: [number, number, number];
  upperBound?: [number, number, number];
  autoDetectCorner?: boolean;
  tolerance?: number;
}

/** The image with its background colour range made transparent, as PNG. */
export async function removeImageBackground(source: string | Blob, options: RemoveBackgroundOptions = {}): Promise<string> {
  const url = typeof source === 'string' ? source : await readFileAsDataUrl(source);
  const canvas = await canvasFromUrl(url);
  const p = pixelsOf(canvas);
  if (!p) throw new Error('Failed to get canvas context');
  clearBackground(p, backgroundRange(p, options));
  putPixels(canvas, p);
  return canvas.toDataURL('image/png');
}

/** Scales, cleans, turns, trims and recolours an uploaded or received signature; fails when no ink is left. */
export async function normalizeSignatureImage(dataUrl: string, options: NormalizeOptions): Promise<string> {
  let canvas = scaleToMaxSide(await canvasFromUrl(dataUrl), LARGEST_SIDE_PX);
  if (options.removeBackground) {
    canvas = await canvasFromUrl(await removeImageBackground(canvas.toDataURL('image/png'), { autoDetectCorner: true, tolerance: 15 }));
  }
  canvas = rotateQuarterTurns(canvas, options.quarterTurns);
  if (options.trim) {
    canvas = trimToInk(canvas, { padding: TRIM_PADDING_PX, minInkPerLine: MIN_INK_PER_LINE, treatPaperAsEmpty: !options.removeBackground });
  }
  if (options.removeBackground && options.inkColor) canvas = recolorInk(canvas, options.inkColor);
  if (!hasVisibleInk(canvas)) throw new Error(NO_INK_MESSAGE);
  return canvas.toDataURL('image/png');
}

/** A typed name drawn in its font on a transparent canvas, as PNG; null for an empty name. */
export async function renderTypedSignature({ text, fontFamily, color, fontSize }: { text: string; fontFamily: string; color: string; fontSize: number }): Promise<string | null> {
  const trimmed = text.trim();
  if (!trimmed) return null;
  const font = `${fontSize}px "${fontFamily}"`;
  try {
    await document.fonts?.load(font, trimmed);
  } catch {
    // The browser's fallback font draws the text instead.
  }
  const probe = makeCanvas(1, 1).getContext('2d');
  if (!probe) return null;
  probe.font = font;
  const m = probe.measureText(trimmed);
  const left = Math.ceil(m.actualBoundingBoxLeft || 0);
  const right = Math.ceil(m.actualBoundingBoxRight || m.width);
  const ascent = Math.ceil(m.actualBoundingBoxAscent || fontSize);
  const descent = Math.ceil(m.actualBoundingBoxDescent || fontSize * 0.3);
  const padding = Math.round(fontSize * 0.12);
  const canvas = makeCanvas(left + right + 2 * padding, ascent + descent + 2 * padding);
  const ctx = canvas.getContext('2d');
  if (!ctx) return null;
  ctx.font = font;
  ctx.fillStyle = color;
  ctx.fillText(trimmed, padding + left, padding + ascent);
  return canvas.toDataURL('image/png');
}

export interface SignaturePreview {
  dataUrl: string;
  width: number;
  height: number;
}

/** The image a parameter set places, with its pixel size; null without content. */
type PreviewParameters = { signatureType: string; signatureData?: string; signerName?: string; fontSize?: number; fontFamily?: string; textColor?: string };

/** The last preview asked for: the placement and the pointer's ghost ask for the same one. */
let lastPreview: { key: unknown[]; preview: Promise<SignaturePreview | null> } | null = null;

export function buildSignaturePreview(parameters: PreviewParameters | null): Promise<SignaturePreview | null> {
  if (typeof document === 'undefined' || !parameters) return Promise.resolve(null);
  const { signatureType, signatureData, signerName, fontSize, fontFamily, textColor } = parameters;
  const key = [signatureType, signatureData, signerName, fontSize, fontFamily, textColor];
  if (lastPreview && lastPreview.key.every((value, i) => value === key[i])) return lastPreview.preview;
  const preview = drawSignaturePreview(parameters);
  lastPreview = { key, preview };
  // a failed build is not kept
  preview.catch(() => {
    if (lastPreview?.preview === preview) lastPreview = null;
  });
  return preview;
}

async function drawSignaturePreview(parameters: PreviewParameters): Promise<SignaturePreview | null> {
  if (parameters.signatureType === 'text') {
    const text = (parameters.signerName ?? '').trim();
    if (!text) return null;
    const size = parameters.fontSize || 16;
    const family = parameters.fontFamily || 'Helvetica';
    const probe = makeCanvas(1, 1).getContext('2d');
    if (!probe) return null;
    probe.font = `${size}px ${family}`;
    const padX = Math.round(size * 0.8);
    const padY = Math.round(size * 0.6);
    const canvas = makeCanvas(Math.max(1, Math.ceil(probe.measureText(text).width) + 2 * padX), Math.max(1, Math.ceil(size + 2 * padY)));
    const ctx = canvas.getContext('2d');
    if (!ctx) return null;
    ctx.font = `${size}px ${family}`;
    ctx.fillStyle = parameters.textColor || '#000000';
    ctx.textBaseline = 'middle';
    ctx.fillText(text, padX, canvas.height / 2);
    return { dataUrl: canvas.toDataURL('image/png'), width: canvas.width, height: canvas.height };
  }
  if (!parameters.signatureData) return null;
  const image = await loadImage(parameters.signatureData);
  return { dataUrl: parameters.signatureData, width: image.naturalWidth || image.width, height: image.naturalHeight || image.height };
}

/** An SVG file drawn as PNG on white at its own size (fitted into 2048 px). */
export async function svgToPng(svgText: string): Promise<string> {
  const size = svgRasterSize(svgText);
  const url = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svgText)}`;
  const image = await loadImage(url);
  const canvas = makeCanvas(size.width, size.height);
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error('Failed to get canvas context');
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  ctx.drawImage(image, 0, 0, canvas.width, canvas.height);
  return canvas.toDataURL('image/png');
}

export { readFileAsDataUrl };
