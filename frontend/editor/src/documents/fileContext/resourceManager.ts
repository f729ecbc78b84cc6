import { engineHooks } from '../engineHooks';
import { wrapAsVantorelFile, type VantorelFile, type VantorelFileStub } from '../fileIdentity';
import type { FileStore } from './store';

export const DEFAULT_CLEANUP_DELAY_MS = 30_000;

/** Object URLs, timers and engine caches of the files in one file context. */
export class FileResourceManager {
  private readonly blobUrls = new Set<string>();
  private readonly timers = new Map<string, ReturnType<typeof setTimeout>>();
  private readonly generations = new Map<string, number>();

  constructor(
    private readonly store: FileStore,
    private readonly bytes: Map<string, VantorelFile>,
  ) {}

  trackBlobUrl(url: string): void {
    if (typeof url === 'string' && url.startsWith('blob:')) this.blobUrls.add(url);
  }

  revokeBlobUrl(url: string | undefined): void {
    if (typeof url !== 'string' || !url.startsWith('blob:')) return;
    try {
      URL.revokeObjectURL(url);
    } catch {
      /* already gone */
    }
    this.blobUrls.delete(url);
  }

  private clearTimer(id: string): void {
    const timer = this.timers.get(id);
    if (timer !== undefined) clearTimeout(timer);
    this.timers.delete(id);
  }

  cleanupAllResourcesForFile(id: string): void {
    this.bytes.delete(id);
    this.clearTimer(id);
    this.generations.delete(id);
    engineHooks.dropEngineDocument(id);
    engineHooks.forgetThumbnailBytes(id);
    const stub = this.store.getState().files.byId[id];
    if (!stub) return;
    this.revokeBlobUrl(stub.thumbnailUrl);
    this.revokeBlobUrl(stub.blobUrl);
    for (const page of stub.processedFile?.pages ?? []) this.revokeBlobUrl(page.thumbnail);
  }

  cleanupFile(id: string): void {
    this.cleanupAllResourcesForFile(id);
    this.store.dispatch({ type: 'REMOVE_FILES', payload: { fileIds: [id] } });
  }

  /** Removes the file after `delayMs` unless called again first; a negative delay only cancels. */
  scheduleCleanup(id: string, delayMs = DEFAULT_CLEANUP_DELAY_MS): void {
    this.clearTimer(id);
    if (delayMs < 0) return;
    const generation = (this.generations.get(id) ?? 0) + 1;
    this.generations.set(id, generation);
    this.timers.set(
      id,
      setTimeout(() => {
        this.timers.delete(id);
        if (this.generations.get(id) === generation) this.cleanupFile(id);
      }, delayMs),
    );
  }

  removeFiles(ids: string[]): void {
    for (const id of ids) this.cleanupAllResourcesForFile(id);
    this.store.dispatch({ type: 'REMOVE_FILES', payload: { fileIds: ids } });
  }

  updateVantorelFileStub(id: string, updates: Partial<VantorelFileStub>): void {
    const file = this.bytes.get(id);
    if (!file || !this.store.getState().files.byId[id]) return;
    if (typeof updates.name === 'string' && updates.name !== file.name) {
      const renamed = new File([file], updates.name, { type: file.type, lastModified: file.lastModified });
      this.bytes.set(id, wrapAsVantorelFile(renamed, id));
    }
    this.store.dispatch({ type: 'UPDATE_FILE_RECORD', payload: { id, updates } });
  }

  cleanupAllFiles(): void {
    for (const url of [...this.blobUrls]) this.revokeBlobUrl(url);
    for (const id of [...this.timers.keys()]) this.clearTimer(id);
    this.generations.clear();
    for (const id of this.bytes.keys()) engineHooks.dropEngineDocument(id);
    this.bytes.clear();
  }
}
