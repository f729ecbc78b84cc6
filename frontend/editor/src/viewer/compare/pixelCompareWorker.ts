// The pixel comparison's worker: renders both PDFs page by page on offscreen canvases with its own
// pdf.js and marks every differing pixel with pixelmatch.
import * as pdfjs from 'pdfjs-dist';
import pixelmatch from 'pixelmatch';
import workerUrl from 'pdfjs-dist/build/pdf.worker.min.mjs?url';
import type { PDFDocumentProxy } from 'pdfjs-dist/types/src/display/api';
import {
  DEFAULT_CANVAS_ERROR,
  fillPlaceholders,
  forEachPage,
  pageLayout,
  pixelScale,
  runnerCount,
  summarizePages,
  type PixelCompareRequest,
  type PixelWorkerMessage,
  type PixelWorkerPage,
} from './pixelCore';

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<PixelCompareRequest>) => void) | null;
  postMessage: (message: PixelWorkerMessage) => void;
  location: Location;
};

let canvasError = DEFAULT_CANVAS_ERROR;
class CanvasError extends Error {}

function context2d(canvas: OffscreenCanvas): OffscreenCanvasRenderingContext2D {
  const ctx = canvas.getContext('2d', { willReadFrequently: true });
  if (!ctx) throw new CanvasError(canvasError);
  return ctx;
}

// pdf.js draws on offscreen canvases here; there is no document to host filters or fonts.
class OffscreenCanvasFactory {
  constructor(_options?: unknown) {}
  create(width: number, height: number) {
    const canvas = new OffscreenCanvas(Math.max(1, width), Math.max(1, height));
    return { canvas, context: context2d(canvas) };
  }
  reset(pair: { canvas: OffscreenCanvas }, width: number, height: number) {
    pair.canvas.width = Math.max(1, width);
    pair.canvas.height = Math.max(1, height);
  }
  destroy(pair: { canvas: OffscreenCanvas | null; context: unknown }) {
    if (pair.canvas) {
      pair.canvas.width = 1;
      pair.canvas.height = 1;
    }
    pair.canvas = null;
    pair.context = null;
  }
}
class NoFilterFactory {
  constructor(_options?: unknown) {}
  addFilter() {
    return 'none';
  }
  addHCMFilter() {
    return 'none';
  }
  addAlphaFilter() {
    return 'none';
  }
  addLuminosityFilter() {
    return 'none';
  }
  addHighlightHCMFilter() {
    return 'none';
  }
  destroy() {}
}

let imageType: Promise<string> | null = null;
/** The first of WebP and JPEG that this worker's canvas really encodes, else PNG. */
function encodingType(): Promise<string> {
  imageType ??= (async () => {
    for (const type of ['image/webp', 'image/jpeg']) {
      try {
        const probe = new OffscreenCanvas(2, 2);
        const ctx = context2d(probe);
        ctx.fillStyle = '#000';
        ctx.fillRect(0, 0, 2, 2);
        const blob = await probe.convertToBlob({ type, quality: 0.85 });
        if (blob.type === type) return type;
      } catch {
        /* try the next one */
      }
    }
    return 'image/png';
  })();
  return imageType;
}

async function openDocument(file: Blob): Promise<PDFDocumentProxy> {
  const origin = scope.location.origin;
  const data = new Uint8Array(await file.arrayBuffer());
  return pdfjs.getDocument({
    data,
    CanvasFactory: OffscreenCanvasFactory,
    FilterFactory: NoFilterFactory,
    isOffscreenCanvasSupported: true,
    // Data files are fetched by pdf.js' own worker: this worker has no document to resolve them against.
    useWorkerFetch: true,
    cMapUrl: `${origin}/pdfjs/cmaps/`,
    cMapPacked: true,
    standardFontDataUrl: `${origin}/pdfjs/standard_fonts/`,
    wasmUrl: `${origin}/pdfjs/wasm/`,
    iccUrl: `${origin}/pdfjs/iccs/`,
    disableFontFace: true,
    useSystemFonts: false,
    isEvalSupported: false,
    verbosity: 0,
  } as Parameters<typeof pdfjs.getDocument>[0]).promise;
}

async function renderSide(doc: PDFDocumentProxy | null, pageNumber: number, scale: number, width: number, height: number, offset: { x: number; y: number } | null) {
  const canvas = new OffscreenCanvas(width, height);
  const ctx = context2d(canvas);
  ctx.fillStyle = '#fff';
  ctx.fillRect(0, 0, width, height);
  if (doc && offset) {
    const page = await doc.getPage(pageNumber);
    try {
      const viewport = page.getViewport({ scale });
      ctx.save();
      ctx.translate(offset.x, offset.y);
      await page.render({ canvasContext: ctx as unknown as CanvasRenderingContext2D, canvas: null, viewport, background: '#ffffff' } as never).promise;
      ctx.restore();
    } finally {
      page.cleanup();
    }
  }
  return { canvas, pixels: ctx.getImageData(0, 0, width, height) };
}

async function compare(payload: PixelCompareRequest['payload']) {
  const started = performance.now();
  canvasError = payload.errors?.canvasContextUnavailable || DEFAULT_CANVAS_ERROR;
  pdfjs.GlobalWorkerOptions.workerSrc = new URL(workerUrl, scope.location.href).href;
  const docs: PDFDocumentProxy[] = [];
  try {
    const base = await openDocument(payload.baseFile);
    docs.push(base);
    const comparison = await openDocument(payload.comparisonFile);
    docs.push(comparison);
    const n1 = base.numPages;
    const n2 = comparison.numPages;
    const warnings: string[] = [];
    if (n1 === 0 && n2 === 0) throw new Error(payload.warnings.noPages);
    if (n1 !== n2) warnings.push(fillPlaceholders(payload.warnings.pageCountMismatch, { base: n1, comparison: n2, shared: Math.min(n1, n2) }));
    const total = Math.max(n1, n2);
    const scale = pixelScale(payload.dpi);
    const type = await encodingType();
    const pages: PixelWorkerPage[] = [];
    const runners = runnerCount(payload.concurrency, total, navigator.hardwareConcurrency);
    await forEachPage(total, runners, async (pageNumber) => {
      scope.postMessage({ type: 'progress', pageNumber, totalPages: total });
      const sizeOf = async (doc: PDFDocumentProxy, count: number) => {
        if (pageNumber > count) return null;
        const page = await doc.getPage(pageNumber);
        const { width, height } = page.getViewport({ scale });
        return { width, height };
      };
      const baseSize = await sizeOf(base, n1);
      const comparisonSize = await sizeOf(comparison, n2);
      const layout = pageLayout(baseSize, comparisonSize);
      const { width, height } = layout;
      const left = await renderSide(baseSize ? base : null, pageNumber, scale, width, height, layout.baseOffset);
      const right = await renderSide(comparisonSize ? comparison : null, pageNumber, scale, width, height, layout.comparisonOffset);
      const diffCanvas = new OffscreenCanvas(width, height);
      const diffCtx = context2d(diffCanvas);
      const diff = diffCtx.createImageData(width, height);
      const diffPixels = pixelmatch(left.pixels.data, right.pixels.data, diff.data, width, height, {
        threshold: payload.threshold,
        includeAA: true,
        alpha: 0.3,
        diffColor: payload.diffColor,
        diffColorAlt: payload.diffColorAlt,
      });
      diffCtx.putImageData(diff, 0, 0);
      // The diff is drawn over white so its faded parts read as grey.
      diffCtx.globalCompositeOperation = 'destination-over';
      diffCtx.fillStyle = '#fff';
      diffCtx.fillRect(0, 0, width, height);
      const encode = (canvas: OffscreenCanvas) => canvas.convertToBlob({ type, quality: 0.85 });
      const totalPixels = width * height;
      const record: PixelWorkerPage = {
        pageNumber,
        width,
        height,
        baseBlob: await encode(left.canvas),
        comparisonBlob: await encode(right.canvas),
        diffBlob: await encode(diffCanvas),
        diffPixels,
        totalPixels,
        diffRatio: totalPixels > 0 ? diffPixels / totalPixels : 0,
        sizeMismatch: layout.sizeMismatch,
        ...(baseSize ? {} : { missingBase: true }),
        ...(comparisonSize ? {} : { missingComparison: true }),
      };
      pages.push(record);
      scope.postMessage({ type: 'page', page: record });
    });
    scope.postMessage({ type: 'success', totals: summarizePages(pages, performance.now() - started), warnings });
  } finally {
    await Promise.all(docs.map((doc) => doc.destroy().catch(() => undefined)));
  }
}

scope.onmessage = (event) => {
  if (event.data?.type !== 'pixel-compare') return;
  compare(event.data.payload).catch((error: unknown) => {
    const message = error instanceof Error && error.message ? error.message : 'Unknown error';
    scope.postMessage({ type: 'error', message });
  });
};
