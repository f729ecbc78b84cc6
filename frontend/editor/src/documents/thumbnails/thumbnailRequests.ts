import { createQuickKey, isVantorelFile } from '../fileIdentity';
import { readFileBytes } from './fileBytesCache';
import { thumbnailService as defaultService, type ThumbnailService } from './thumbnailService';

// Page thumbnail requests from many page views, gathered into batches per file.

const BATCH_SIZE = 10;
const QUICK_DELAY_MS = 10;
const DELAY_MS = 50;

interface PageRequest {
  pageKey: string;
  file: File;
  pageNumber: number;
  resolve: (thumbnail: string | null) => void;
  reject: (error: unknown) => void;
}

export class ThumbnailRequestQueue {
  private queue: PageRequest[] = [];
  private readonly pending = new Map<string, Promise<string | null>>();
  private timer: ReturnType<typeof setTimeout> | null = null;
  private processing = false;
  private epoch = 0;

  constructor(private readonly service: ThumbnailService = defaultService) {}

  /** The page's thumbnail (1-based page number) as a data URL, or null. */
  requestThumbnail(pageKey: string, file: File, pageNumber: number): Promise<string | null> {
    const cached = this.service.getThumbnailFromCache(pageKey);
    if (cached) return Promise.resolve(cached);
    const shared = this.pending.get(pageKey);
    if (shared) return shared;
    const promise = new Promise<string | null>((resolve, reject) => {
      this.queue.push({ pageKey, file, pageNumber, resolve, reject });
    });
    this.pending.set(pageKey, promise);
    const forget = () => {
      if (this.pending.get(pageKey) === promise) this.pending.delete(pageKey);
    };
    promise.then(forget, forget);
    this.schedule();
    return promise;
  }

  private schedule(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    const quick = this.queue.length <= BATCH_SIZE && this.queue.every((r) => r.pageNumber >= 1 && r.pageNumber <= 10);
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.process();
    }, quick ? QUICK_DELAY_MS : DELAY_MS);
  }

  private async process(): Promise<void> {
    if (this.processing) return;
    this.processing = true;
    const epoch = this.epoch;
    try {
      while (this.queue.length > 0 && epoch === this.epoch) {
        this.queue.sort((a, b) => a.pageNumber - b.pageNumber);
        const batch = this.queue.splice(0, BATCH_SIZE);
        const byFile = new Map<File, PageRequest[]>();
        for (const request of batch) {
          const cached = this.service.getThumbnailFromCache(request.pageKey);
          if (cached) {
            request.resolve(cached);
            continue;
          }
          const list = byFile.get(request.file) ?? [];
          list.push(request);
          byFile.set(request.file, list);
        }
        for (const [file, requests] of byFile) await this.renderForFile(file, requests);
      }
    } finally {
      this.processing = false;
    }
  }

  private async renderForFile(file: File, requests: PageRequest[]): Promise<void> {
    try {
      const bytes = await readFileBytes(file);
      const fileKey = isVantorelFile(file) ? file.quickKey : createQuickKey(file);
      const results = await this.service.generateThumbnails(
        fileKey,
        bytes,
        requests.map((r) => r.pageNumber),
        { scale: 1, quality: 0.8 },
      );
      for (const request of requests) {
        const result = results.find((r) => r.pageNumber === request.pageNumber && r.success);
        if (result) {
          this.service.addThumbnailToCache(request.pageKey, result.thumbnail);
          request.resolve(result.thumbnail);
        } else {
          console.warn(`No result for page ${request.pageNumber}`);
          request.resolve(null);
        }
      }
    } catch (error) {
      console.warn(`Batch thumbnail generation failed for ${requests.length} pages:`, error);
      for (const request of requests) request.reject(error);
    }
  }

  /** Drops queued and pending requests (they answer null) and empties the service's caches. */
  destroy(): void {
    this.epoch += 1;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    const dropped = this.queue;
    this.queue = [];
    this.pending.clear();
    for (const request of dropped) request.resolve(null);
    this.service.destroy();
  }
}
