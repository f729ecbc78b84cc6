import { loadedEngine } from '../engine/pdfiumModule';
import { yieldToBrowser } from './yieldToBrowser';
import { PREVIEW_BUDGET } from '../engine/renderBudget';
import { closeDocument, engineGeneration, getEngine, guardRuntime, openDocumentSync, renderPageSync, type PdfBytes } from '../engine/pdfiumEngine';

// Page thumbnails of a document, rendered in small steps on the page's thread, with an image cache
// bounded by size and a small cache of open documents shared by overlapping requests.

/** The image cache's bound: thousands of page images at thumbnail size, far below what a window can spare. */
const MAX_CACHE_BYTES = 96 * 1024 * 1024;
const MAX_OPEN_DOCUMENTS = 10;
const STEP_PAGES = 3;

export interface PageThumbnailResult {
  pageNumber: number;
  thumbnail: string;
  success: boolean;
  error?: string;
}

export interface ThumbnailProgress {
  completed: number;
  total: number;
  thumbnails: PageThumbnailResult[];
}

interface CachedImage {
  thumbnail: string;
  lastUsed: number;
  sizeBytes: number;
}

interface CachedDocument {
  docPtr: number;
  lastUsed: number;
  refCount: number;
  generation: number;
}


export class ThumbnailService {
  private readonly images = new Map<string, CachedImage>();
  private cacheBytes = 0;
  private readonly documents = new Map<string, CachedDocument>();
  private clock = 0;

  constructor(private readonly maxCacheBytes = MAX_CACHE_BYTES) {}

  private tick(): number {
    this.clock = Math.max(this.clock + 1, Date.now());
    return this.clock;
  }

  /** Thumbnails of the given pages (1-based), in the order asked. */
  async generateThumbnails(
    fileKey: string,
    pdfBytes: PdfBytes,
    pageNumbers: number[],
    options: { scale?: number; quality?: number } = {},
    onProgress?: (progress: ThumbnailProgress) => void,
  ): Promise<PageThumbnailResult[]> {
    if (typeof fileKey !== 'string' || fileKey.length === 0) {
      throw new Error('generateThumbnails: fileId must be a non-empty string');
    }
    if (!pdfBytes || pdfBytes.byteLength === 0) throw new Error('generateThumbnails: pdfArrayBuffer must not be empty');
    if (!Array.isArray(pageNumbers) || pageNumbers.length === 0) {
      throw new Error('generateThumbnails: pageNumbers must not be empty');
    }
    const { scale = 0.2, quality = 0.8 } = options;
    const m = await getEngine();
    const entry = this.acquireDocument(m, fileKey, pdfBytes);
    const results: PageThumbnailResult[] = [];
    try {
      for (let start = 0; start < pageNumbers.length; start += STEP_PAGES) {
        const step: PageThumbnailResult[] = [];
        for (const pageNumber of pageNumbers.slice(start, start + STEP_PAGES)) {
          try {
            const thumbnail = guardRuntime(() =>
              renderPageSync(m, entry.docPtr, pageNumber - 1, scale, { applyRotation: false, format: 'jpeg', quality, budget: PREVIEW_BUDGET }),
            );
            if (!thumbnail) throw new Error(`PDFium: failed to render page ${pageNumber - 1}`);
            step.push({ pageNumber, thumbnail, success: true });
          } catch (error) {
            console.error(`Failed to generate thumbnail for page ${pageNumber}:`, error);
            step.push({ pageNumber, thumbnail: '', success: false, error: error instanceof Error ? error.message : String(error) });
          }
        }
        results.push(...step);
        entry.lastUsed = this.tick();
        onProgress?.({ completed: results.length, total: pageNumbers.length, thumbnails: step.filter((r) => r.success) });
        await yieldToBrowser();
      }
    } finally {
      this.releaseDocument(fileKey, entry);
    }
    return results;
  }

  private acquireDocument(m: Awaited<ReturnType<typeof getEngine>>, fileKey: string, bytes: PdfBytes): CachedDocument {
    const existing = this.documents.get(fileKey);
    if (existing && existing.generation === engineGeneration()) {
      existing.refCount += 1;
      existing.lastUsed = this.tick();
      return existing;
    }
    if (existing) this.documents.delete(fileKey); // made by an engine instance that is gone
    while (this.documents.size >= MAX_OPEN_DOCUMENTS) {
      const idle = [...this.documents.entries()].filter(([, d]) => d.refCount === 0).sort((a, b) => a[1].lastUsed - b[1].lastUsed)[0];
      if (!idle) break;
      this.closeEntry(idle[0], idle[1]);
    }
    const docPtr = guardRuntime(() => openDocumentSync(m, bytes));
    const entry: CachedDocument = { docPtr, lastUsed: this.tick(), refCount: 1, generation: engineGeneration() };
    this.documents.set(fileKey, entry);
    return entry;
  }

  private releaseDocument(fileKey: string, entry: CachedDocument): void {
    entry.refCount = Math.max(0, entry.refCount - 1);
    if (entry.refCount === 0) this.closeEntry(fileKey, entry);
  }

  /** Drops a document from the cache; it closes now, or when the generation using it ends. */
  private closeEntry(fileKey: string, entry: CachedDocument): void {
    if (this.documents.get(fileKey) === entry) this.documents.delete(fileKey);
    if (entry.refCount > 0 || entry.generation !== engineGeneration()) return;
    const m = loadedEngine();
    if (m) closeDocument(m, entry.docPtr);
  }

  getThumbnailFromCache(pageKey: string): string | null {
    const hit = this.images.get(pageKey);
    if (!hit) return null;
    hit.lastUsed = this.tick();
    return hit.thumbnail;
  }

  addThumbnailToCache(pageKey: string, thumbnail: string): void {
    const sizeBytes = thumbnail.length * 2;
    const previous = this.images.get(pageKey);
    if (previous) {
      this.images.delete(pageKey);
      this.cacheBytes -= previous.sizeBytes;
    }
    while (this.images.size > 0 && this.cacheBytes + sizeBytes > this.maxCacheBytes) {
      let oldestKey: string | null = null;
      let oldest = Infinity;
      for (const [key, image] of this.images) {
        if (image.lastUsed < oldest) {
          oldest = image.lastUsed;
          oldestKey = key;
        }
      }
      if (oldestKey === null) break;
      this.cacheBytes -= this.images.get(oldestKey)!.sizeBytes;
      this.images.delete(oldestKey);
    }
    this.images.set(pageKey, { thumbnail, lastUsed: this.tick(), sizeBytes });
    this.cacheBytes += sizeBytes;
  }

  getCacheStats(): { size: number; sizeBytes: number; maxSizeBytes: number } {
    return { size: this.images.size, sizeBytes: this.cacheBytes, maxSizeBytes: this.maxCacheBytes };
  }

  clearCache(): void {
    this.images.clear();
    this.cacheBytes = 0;
  }

  clearPDFCache(): void {
    for (const [key, entry] of [...this.documents]) this.closeEntry(key, entry);
  }

  clearPDFCacheForFile(fileKey: string): void {
    const entry = this.documents.get(fileKey);
    if (entry) this.closeEntry(fileKey, entry);
  }

  destroy(): void {
    this.clearCache();
    this.clearPDFCache();
  }

  /** Kept for callers that stop a view; a generation under way runs to its end. */
  stopGeneration(): void {}

  /** Open documents (for diagnostics and tests). */
  openDocumentCount(): number {
    return this.documents.size;
  }
}

export const thumbnailService = new ThumbnailService();
