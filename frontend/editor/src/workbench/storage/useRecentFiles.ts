import { useCallback, useMemo } from 'react';
import { useAppConfig } from '../../app/config/AppConfigProvider';
import type { VantorelFile, VantorelFileStub } from '../../documents/fileIdentity';
import { fileStorage } from '../../documents/storage/fileStorage';
import { useAccountSession } from '../../services/auth/useAccountSession';
import { storageFlags } from '../files/serverStorage';
import { mergeServerFiles } from './serverFiles';
import { storageApi } from './storageApi';

/** Recently used files: the browser's leaves merged with the server's, newest first. */
export function useRecentFiles() {
  const { config } = useAppConfig();
  const { isAnonymous } = useAccountSession();
  const flags = storageFlags(config);

  const loadRecentFiles = useCallback(async (): Promise<VantorelFileStub[]> => {
    try {
      const leaves = (await fileStorage.getLeafVantorelFileStubs()).filter((s) => s.isLeaf !== false);
      const merged = await mergeServerFiles(leaves, {
        api: storageApi,
        storageEnabled: flags.storageEnabled,
        shareLinksEnabled: flags.shareLinksEnabled,
        isAnonymous,
        knownFolder: () => false,
        persist: (id, fields) => fileStorage.updateFileMetadata(id, fields),
        pullFailed: () => undefined,
        recent: true,
      });
      return merged.sort((a, b) => b.lastModified - a.lastModified);
    } catch (error) {
      console.error('Failed to load recent files:', error);
      return [];
    }
  }, [flags.storageEnabled, flags.shareLinksEnabled, isAnonymous]);

  /** The stored file of a record. */
  const convertToFile = useCallback(async (stub: VantorelFileStub): Promise<VantorelFile> => {
    const file = await fileStorage.getVantorelFile(stub.id);
    if (!file) throw new Error(`File not found in storage: ${stub.name} (ID: ${stub.id})`);
    return file;
  }, []);

  /**
   * Drops a record from the shown list at once, deletes it and its ancestors nothing else descends from, and puts
   * the list back when the delete fails.
   */
  const handleRemoveFile = useCallback(async (stub: VantorelFileStub, shown: VantorelFileStub[], setShown: (list: VantorelFileStub[]) => void) => {
    setShown(shown.filter((s) => s.id !== stub.id));
    try {
      const ancestors = await fileStorage.orphanedAncestorIds([stub.id]);
      await fileStorage.deleteMultipleVantorelFiles([stub.id, ...ancestors]);
    } catch (error) {
      console.error('Failed to remove file:', error);
      setShown(shown);
    }
  }, []);

  const storeFile = useCallback((file: VantorelFile | File, stub: VantorelFileStub) => fileStorage.storeVantorelFile(file, stub), []);

  /** Reads a record so that it counts as used. */
  const touchFile = useCallback(async (id: string) => {
    await fileStorage.getVantorelFile(id);
  }, []);

  const createFileSelectionHandlers = useCallback(
    (selected: string[], setSelected: (ids: string[]) => void, records: VantorelFileStub[]) => ({
      toggle: (id: string) => setSelected(selected.includes(id) ? selected.filter((s) => s !== id) : [...selected, id]),
      clear: () => setSelected([]),
      load: () => Promise.all(records.filter((r) => selected.includes(r.id)).map(convertToFile)),
    }),
    [convertToFile],
  );

  return useMemo(
    () => ({ loadRecentFiles, convertToFile, handleRemoveFile, storeFile, touchFile, createFileSelectionHandlers }),
    [loadRecentFiles, convertToFile, handleRemoveFile, storeFile, touchFile, createFileSelectionHandlers],
  );
}
