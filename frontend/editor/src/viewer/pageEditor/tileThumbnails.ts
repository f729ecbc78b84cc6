import { generateImageThumbnail, thumbnailService, useThumbnailGeneration } from '../../documents/thumbnails';
import { isImageName } from './pdfExport';

// Thumbnails of the page editor's tiles: drawn only once a tile comes near the view (one intersection observer),
// at most 12 at a time, PDF pages through the shared batched thumbnail requests, results in the shared cache.

const MAX_RENDERS = 12;
const NOTIFY_MS = 60;
const IMAGE_MAX_SIDE = 1024;

export interface TileJob {
  key: string;
  file: File;
  pageNumber: number;
}

/** The cache key of a source page: file id, content key and page number. */
export const thumbnailKey = (fileId: string, contentKey: string, pageNumber: number) => `${fileId}:${contentKey}:${pageNumber}`;

type RequestPdfPage = ReturnType<typeof useThumbnailGeneration>['requestThumbnail'];

export class TileThumbnails {
  private readonly queued: TileJob[] = [];
  private readonly waiting = new Set<string>();
  private readonly rendering = new Set<string>();
  private readonly failed = new Set<string>();
  private readonly listeners = new Set<() => void>();
  private readonly jobs = new WeakMap<Element, TileJob>();
  private notifyTimer: ReturnType<typeof setTimeout> | null = null;
  private observer: IntersectionObserver | null = null;
  private version = 0;

  constructor(
    private readonly requestPdfPage: RequestPdfPage,
    root: Element | null,
  ) {
    if (typeof IntersectionObserver !== 'undefined') {
      this.observer = new IntersectionObserver(
        (entries) => {
          for (const entry of entries) {
            const job = this.jobs.get(entry.target);
            if (entry.isIntersecting && job) this.request(job);
          }
        },
        { root, rootMargin: '300px' },
      );
    }
  }

  /** Starts watching a tile; it is drawn once it comes within 300 px of the view. */
  observe(element: Element, job: TileJob): () => void {
    this.jobs.set(element, job);
    if (this.observer) this.observer.observe(element);
    else this.request(job);
    return () => {
      this.observer?.unobserve(element);
      this.jobs.delete(element);
    };
  }

  get(key: string): string | null {
    return thumbnailService.getThumbnailFromCache(key) ?? null;
  }

  hasFailed(key: string): boolean {
    return this.failed.has(key);
  }

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  };

  /** Changes whenever new thumbnails arrived (for `useSyncExternalStore`). */
  snapshot = () => this.version;

  request(job: TileJob): void {
    if (this.get(job.key) || this.waiting.has(job.key) || this.rendering.has(job.key)) return;
    this.waiting.add(job.key);
    this.queued.push(job);
    this.pump();
  }

  private pump(): void {
    while (this.rendering.size < MAX_RENDERS && this.queued.length > 0) {
      const job = this.queued.shift()!;
      this.waiting.delete(job.key);
      this.rendering.add(job.key);
      void this.render(job).finally(() => {
        this.rendering.delete(job.key);
        this.pump();
      });
    }
  }

  private async render(job: TileJob): Promise<void> {
    try {
      const image = isImageName(job.file.name)
        ? await generateImageThumbnail(job.file, IMAGE_MAX_SIDE)
        : await this.requestPdfPage(job.key, job.file, job.pageNumber);
      if (!image) throw new Error(`no thumbnail for page ${job.pageNumber}`);
      thumbnailService.addThumbnailToCache(job.key, image);
    } catch (error) {
      this.failed.add(job.key);
      console.warn('[PageTracks] thumbnail failed', error);
    }
    this.scheduleNotify();
  }

  private scheduleNotify(): void {
    if (this.notifyTimer !== null) return;
    this.notifyTimer = setTimeout(() => {
      this.notifyTimer = null;
      this.version += 1;
      for (const listener of this.listeners) listener();
    }, NOTIFY_MS);
  }

  destroy(): void {
    this.observer?.disconnect();
    if (this.notifyTimer !== null) clearTimeout(this.notifyTimer);
    this.queued.length = 0;
    this.listeners.clear();
  }
}
