// The page side of the two comparison workers.
import type { CompareDiffSettings, CompareDiffToken, CompareWarnings, CompareWorkerMessage } from './diffCore';
import type { CompareFileInfo, PixelComparePage, PixelCompareResult } from './compareResult';
import type { PixelCompareRequest, PixelWorkerMessage } from './pixelCore';

export class CompareRunError extends Error {
  constructor(message: string, readonly code?: string) {
    super(message);
    this.name = 'CompareRunError';
  }
}

type WorkerFactory = () => Worker;
const makeDiffWorker: WorkerFactory = () => new Worker(new URL('./compareWorker.ts', import.meta.url), { type: 'module' });
const makePixelWorker: WorkerFactory = () => new Worker(new URL('./pixelCompareWorker.ts', import.meta.url), { type: 'module' });

/** Keeps one diff worker between runs; a cancel terminates it and the next run makes a new one. */
export class DiffWorkerClient {
  private worker: Worker | null = null;
  private run = 0;
  private pending: { reject: (error: Error) => void } | null = null;

  constructor(private readonly factory: WorkerFactory = makeDiffWorker) {}

  /** Starts the worker ahead of the first run (a run after a cancel starts a new one). */
  start(): void {
    this.worker ??= this.factory();
  }

  diff(
    request: { baseTokens: string[]; comparisonTokens: string[]; warnings: CompareWarnings; settings: Partial<CompareDiffSettings> },
    onChunk: (tokens: CompareDiffToken[]) => void,
  ): Promise<{ tokens: CompareDiffToken[]; warnings: string[]; durationMs: number }> {
    const worker = (this.worker ??= this.factory());
    const run = ++this.run;
    const tokens: CompareDiffToken[] = [];
    const warnings: string[] = [];
    return new Promise((resolve, reject) => {
      this.pending = { reject };
      const done = () => {
        worker.onmessage = null;
        worker.onerror = null;
        this.pending = null;
      };
      worker.onmessage = (event: MessageEvent<CompareWorkerMessage>) => {
        if (run !== this.run) return;
        const message = event.data;
        if (message.type === 'warning') warnings.push(message.message);
        else if (message.type === 'chunk') {
          for (const token of message.tokens) tokens.push(token);
          onChunk(message.tokens);
        } else if (message.type === 'error') {
          done();
          reject(new CompareRunError(message.message, message.code));
        } else {
          done();
          resolve({ tokens, warnings, durationMs: message.stats.durationMs });
        }
      };
      worker.onerror = (event) => {
        done();
        this.dispose();
        reject(new CompareRunError(event.message || 'Compare worker error'));
      };
      worker.postMessage({ type: 'compare', payload: request });
    });
  }

  /** Stops the run under way; its promise fails with the given message and code CANCELLED. */
  cancel(message: string): void {
    this.run++;
    const pending = this.pending;
    this.pending = null;
    this.dispose();
    pending?.reject(new CompareRunError(message, 'CANCELLED'));
  }

  dispose(): void {
    this.worker?.terminate();
    this.worker = null;
  }
}

export interface PixelRunOptions {
  base: CompareFileInfo & { file: Blob };
  comparison: CompareFileInfo & { file: Blob };
  dpi: number;
  threshold: number;
  concurrency?: number;
  texts: { pageCountMismatch: string; noPages: string; canvasContextUnavailable: string };
  signal: { cancelled: boolean };
  onProgress?: (pageNumber: number, totalPages: number) => void;
  onPage?: (page: PixelComparePage) => void;
  workerFactory?: WorkerFactory;
}

export function revokePixelPages(pages: PixelComparePage[]): void {
  for (const page of pages) for (const url of [page.baseImageUrl, page.comparisonImageUrl, page.diffImageUrl]) URL.revokeObjectURL(url);
}

/** One pixel comparison in a worker of its own; fails with "CANCELLED" once the signal is set. */
export function runPixelCompare(options: PixelRunOptions): Promise<PixelCompareResult> {
  if (options.signal.cancelled) return Promise.reject(new CompareRunError('CANCELLED', 'CANCELLED'));
  const worker = (options.workerFactory ?? makePixelWorker)();
  const pages: PixelComparePage[] = [];
  return new Promise<PixelCompareResult>((resolve, reject) => {
    let finished = false;
    const finish = (error: Error | null, result?: PixelCompareResult) => {
      if (finished) return;
      finished = true;
      clearInterval(poll);
      worker.terminate();
      if (error) {
        revokePixelPages(pages);
        reject(error);
      } else resolve(result!);
    };
    const checkCancel = () => {
      if (options.signal.cancelled) finish(new CompareRunError('CANCELLED', 'CANCELLED'));
      return finished;
    };
    const poll = setInterval(checkCancel, 50);
    worker.onmessage = (event: MessageEvent<PixelWorkerMessage>) => {
      if (checkCancel()) return;
      const message = event.data;
      if (message.type === 'progress') options.onProgress?.(message.pageNumber, message.totalPages);
      else if (message.type === 'page') {
        const { baseBlob, comparisonBlob, diffBlob, ...rest } = message.page;
        const page: PixelComparePage = {
          ...rest,
          baseImageUrl: URL.createObjectURL(baseBlob),
          comparisonImageUrl: URL.createObjectURL(comparisonBlob),
          diffImageUrl: URL.createObjectURL(diffBlob),
        };
        pages.push(page);
        options.onPage?.(page);
      } else if (message.type === 'success') {
        pages.sort((a, b) => a.pageNumber - b.pageNumber);
        finish(null, {
          mode: 'pixel',
          base: { fileId: options.base.fileId, fileName: options.base.fileName },
          comparison: { fileId: options.comparison.fileId, fileName: options.comparison.fileName },
          pages,
          totals: { ...message.totals, processedAt: Date.now() },
          warnings: message.warnings,
          settings: { dpi: options.dpi, threshold: options.threshold },
        });
      } else if (message.type === 'error') finish(new CompareRunError(message.message || 'Pixel compare worker error'));
      // Anything else is pdf.js talking inside the worker, not meant for this side.
    };
    worker.onerror = (event) => finish(new CompareRunError(event.message || 'Pixel compare worker error'));
    const request: PixelCompareRequest = {
      type: 'pixel-compare',
      payload: {
        baseFile: options.base.file,
        comparisonFile: options.comparison.file,
        dpi: options.dpi,
        threshold: options.threshold,
        concurrency: options.concurrency,
        warnings: { pageCountMismatch: options.texts.pageCountMismatch, noPages: options.texts.noPages },
        errors: { canvasContextUnavailable: options.texts.canvasContextUnavailable },
        diffColor: [255, 59, 48],
        diffColorAlt: [52, 199, 89],
      },
    };
    worker.postMessage(request);
  });
}
