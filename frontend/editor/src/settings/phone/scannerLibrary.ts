// The document-edge libraries of the phone scanner (OpenCV's JavaScript build and jscanify), loaded at
// run time from the interface's own assets, and the geometry around them.
import { withBasePath } from '../../app/basePath';

export const OPENCV_SRC = '/vendor/jscanify/opencv.js';
export const JSCANIFY_SRC = '/vendor/jscanify/jscanify.js';
export const DETECTION_WIDTH = 160;

export interface Point {
  x: number;
  y: number;
}
export interface Corners {
  topLeftCorner?: Point;
  topRightCorner?: Point;
  bottomLeftCorner?: Point;
  bottomRightCorner?: Point;
}
interface CvMat {
  delete(): void;
}
export interface Scanner {
  findPaperContour(img: CvMat): CvMat | null;
  getCornerPoints(contour: CvMat, img?: CvMat): Corners;
  extractPaper(image: HTMLCanvasElement, width: number, height: number, corners?: Corners): HTMLCanvasElement | null;
}

declare global {
  interface Window {
    cv?: { Mat?: unknown; imread?: (source: HTMLCanvasElement) => CvMat };
    jscanify?: new () => Scanner;
  }
}

function loadScript(src: string): Promise<void> {
  const existing = [...document.querySelectorAll<HTMLScriptElement>('script')].find((s) => s.getAttribute('src') === src);
  if (existing) {
    const state = existing.dataset.loadState;
    if (state === 'loading') {
      return new Promise((resolve, reject) => {
        existing.addEventListener('load', () => resolve(), { once: true });
        existing.addEventListener('error', () => reject(new Error(`Failed to load ${src}`)), { once: true });
      });
    }
    return Promise.resolve();
  }
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = src;
    script.async = true;
    script.dataset.loadState = 'loading';
    script.onload = () => {
      script.dataset.loadState = 'loaded';
      resolve();
    };
    script.onerror = () => {
      script.dataset.loadState = 'failed';
      reject(new Error(`Failed to load ${src}`));
    };
    document.head.appendChild(script);
  });
}

async function waitFor(check: () => boolean, timeoutMs: number, what: string, onSlow?: () => void): Promise<void> {
  const started = Date.now();
  let slowTold = false;
  while (!check()) {
    const elapsed = Date.now() - started;
    if (elapsed >= timeoutMs) throw new Error(`Timed out waiting for ${what}`);
    if (!slowTold && elapsed >= 2000 && onSlow) {
      slowTold = true;
      onSlow();
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

let loading: Promise<Scanner> | null = null;

/** Loads OpenCV and jscanify once (a failed load is forgotten so a later call tries again). */
export function loadScanner(onStatus: (status: string) => void = () => undefined): Promise<Scanner> {
  const status = (text: string) => {
    console.log('[Mobile Scanner] jscanify:', text);
    onStatus(text);
  };
  loading ??= (async () => {
    status('Loading OpenCV...');
    await loadScript(withBasePath(OPENCV_SRC));
    await waitFor(() => Boolean(window.cv?.Mat), 15_000, 'OpenCV runtime (cv.Mat)', () => status('Initializing OpenCV runtime...'));
    status('Loading jscanify...');
    await loadScript(withBasePath(JSCANIFY_SRC));
    await waitFor(() => typeof window.jscanify === 'function', 5_000, 'jscanify global');
    status('Scanner ready');
    const Ctor = window.jscanify!;
    try {
      return new Ctor();
    } catch (error) {
      console.error('Failed to initialize jscanify:', error);
      throw error;
    }
  })().catch((error: unknown) => {
    loading = null;
    throw error;
  });
  return loading;
}

/** The four corners of the sheet on a canvas `DETECTION_WIDTH` wide, or null. */
export function detectCorners(scanner: Scanner, canvas: HTMLCanvasElement): Required<Corners> | null {
  const cv = window.cv;
  if (!cv?.imread) return null;
  const img = cv.imread(canvas);
  try {
    const contour = scanner.findPaperContour(img);
    if (!contour) return null;
    const c = scanner.getCornerPoints(contour, img);
    if (!c.topLeftCorner || !c.topRightCorner || !c.bottomLeftCorner || !c.bottomRightCorner) return null;
    return c as Required<Corners>;
  } finally {
    img.delete();
  }
}

export function scaleCorners(c: Required<Corners>, factor: number): Required<Corners> {
  const s = (p: Point) => ({ x: p.x * factor, y: p.y * factor });
  return {
    topLeftCorner: s(c.topLeftCorner),
    topRightCorner: s(c.topRightCorner),
    bottomLeftCorner: s(c.bottomLeftCorner),
    bottomRightCorner: s(c.bottomRightCorner),
  };
}

/** The straightened sheet's size: the rounded means of the opposite edges. */
export function straightenedSize(c: Required<Corners>): { width: number; height: number } {
  const d = (a: Point, b: Point) => Math.hypot(a.x - b.x, a.y - b.y);
  return {
    width: Math.round((d(c.topLeftCorner, c.topRightCorner) + d(c.bottomLeftCorner, c.bottomRightCorner)) / 2),
    height: Math.round((d(c.topLeftCorner, c.bottomLeftCorner) + d(c.topRightCorner, c.bottomRightCorner)) / 2),
  };
}

/** The next detection interval from the average of the recent detection times. */
export function detectionInterval(recentMs: number[], current: number): number {
  if (recentMs.length < 5) return current;
  const average = recentMs.reduce((a, b) => a + b, 0) / recentMs.length;
  if (average < 20) return 200;
  if (average < 40) return 333;
  if (average < 80) return 500;
  return 1000;
}

const STRIP_SIZES = [52, 44, 38, 32, 26, 20];

/** Thumbnail size and strip height for `count` images in a window of the given size. */
export function thumbnailStrip(count: number, windowWidth: number, windowHeight: number): { size: number; maxHeight: number } {
  const width = Math.max(80, windowWidth - 24);
  const rowsHeight = (size: number) => Math.ceil(count / Math.max(1, Math.floor((width + 4) / (size + 4)))) * (size + 4);
  const budget = windowHeight * 0.24;
  const size = STRIP_SIZES.find((s) => rowsHeight(s) <= budget) ?? 20;
  return { size, maxHeight: Math.min(Math.max(budget, rowsHeight(size)), windowHeight * 0.45) };
}
