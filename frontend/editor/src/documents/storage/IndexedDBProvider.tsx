import { createContext, useContext, useMemo, useRef, useState, type ReactNode } from 'react';
import { engineHooks } from '../engineHooks';
import { createNewStub, type VantorelFile, type VantorelFileStub } from '../fileIdentity';
import { fileStorage, type StorageStats } from './fileStorage';
import { LruCache } from './lruCache';

export const LOADED_FILES_KEPT = 50;

export interface IndexedDBValue {
  saveFile(file: File, id: string, thumbnail?: string): Promise<VantorelFileStub>;
  loadFile(id: string): Promise<VantorelFile | null>;
  loadMetadata(id: string): Promise<VantorelFileStub | null>;
  deleteFile(id: string): Promise<void>;
  loadAllMetadata(): Promise<VantorelFileStub[]>;
  loadLeafMetadata(): Promise<VantorelFileStub[]>;
  deleteMultiple(ids: string[]): Promise<void>;
  clearAll(): Promise<void>;
  getStorageStats(): Promise<StorageStats>;
  updateThumbnail(id: string, thumbnail: string): Promise<boolean>;
  markFileAsProcessed(id: string): Promise<boolean>;
  moveFilesToFolder(ids: string[], folderId: string | null): Promise<string[]>;
  clearFolderForFiles(folderIds: string[]): Promise<number>;
  bumpRevision(): void;
}

const IndexedDBContext = createContext<IndexedDBValue | null>(null);
const RevisionContext = createContext(0);

/** Exposes the file storage to components, with a counter that rises after every change. */
export function IndexedDBProvider({ children }: { children: ReactNode }) {
  const [revision, setRevision] = useState(0);
  const cache = useRef(new LruCache<string, VantorelFile>(LOADED_FILES_KEPT)).current;

  const value = useMemo<IndexedDBValue>(() => {
    const bumpRevision = () => setRevision((r) => r + 1);
    const bumpIf = <T,>(changed: T, did: (v: T) => boolean): T => {
      if (did(changed)) bumpRevision();
      return changed;
    };
    return {
      async saveFile(file, id, thumbnail) {
        const thumb = thumbnail ?? (await engineHooks.generateThumbnailForFile(file));
        const stub = createNewStub(file, id, thumb);
        await fileStorage.storeVantorelFile(file, stub);
        const stored = await fileStorage.getVantorelFileStub(id);
        if (!stored) throw new Error(`Failed to retrieve stored file after saving: ${file.name}`);
        return stored;
      },
      async loadFile(id) {
        const cached = cache.get(id);
        if (cached) return cached;
        const file = await fileStorage.getVantorelFile(id);
        if (file) cache.set(id, file);
        return file;
      },
      loadMetadata: (id) => fileStorage.getVantorelFileStub(id),
      async deleteFile(id) {
        cache.delete(id);
        await fileStorage.deleteVantorelFile(id);
        bumpRevision();
      },
      loadAllMetadata: () => fileStorage.getAllVantorelFileStubs(),
      loadLeafMetadata: () => fileStorage.getLeafVantorelFileStubs(),
      async deleteMultiple(ids) {
        ids.forEach((id) => cache.delete(id));
        await fileStorage.deleteMultipleVantorelFiles(ids);
        bumpRevision();
      },
      async clearAll() {
        cache.clear();
        await fileStorage.clearAll();
        bumpRevision();
      },
      getStorageStats: () => fileStorage.getStorageStats(),
      updateThumbnail: async (id, thumbnail) => bumpIf(await fileStorage.updateThumbnail(id, thumbnail), Boolean),
      markFileAsProcessed: async (id) => bumpIf(await fileStorage.markFileAsProcessed(id), Boolean),
      moveFilesToFolder: async (ids, folderId) =>
        bumpIf(await fileStorage.moveFilesToFolder(ids, folderId), (moved) => moved.length > 0),
      clearFolderForFiles: async (folderIds) =>
        bumpIf(await fileStorage.clearFolderForFiles(folderIds), (count) => count > 0),
      bumpRevision,
    };
  }, [cache]);

  return (
    <IndexedDBContext.Provider value={value}>
      <RevisionContext.Provider value={revision}>{children}</RevisionContext.Provider>
    </IndexedDBContext.Provider>
  );
}

export function useIndexedDB(): IndexedDBValue {
  const value = useContext(IndexedDBContext);
  if (!value) throw new Error('useIndexedDB must be used within an IndexedDBProvider');
  return value;
}

/** Rises after every change made through the provider, so that lists of stored files reload. */
export function useStorageRevision(): number {
  return useContext(RevisionContext);
}

/** The provider's value when mounted, else null (for code that works with persistence on or off). */
export function useOptionalIndexedDB(): IndexedDBValue | null {
  return useContext(IndexedDBContext);
}
