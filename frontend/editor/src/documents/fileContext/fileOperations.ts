// The operations that change which files the workbench holds. Intake (archives, encryption probing,
// page-metadata hydration) plugs in around these.

import { createFileId, createNewStub, wrapAsVantorelFile, type VantorelFile, type VantorelFileStub } from '../fileIdentity';
import { assertFileMatchesStub, fileStorage } from '../storage/fileStorage';
import type { FileResourceManager } from './resourceManager';
import type { FileStore } from './store';

export interface AddFileOptions {
  allowDuplicates?: boolean;
  derivedFromTool?: boolean;
  skipWorkspaceDispatch?: boolean;
  presetClassification?: { labels: string[]; confidence?: number };
  folderId?: string | null;
  insertAfterPageId?: string;
  selectFiles?: boolean;
}

export interface FileOperations {
  addFiles(files: File[], options?: AddFileOptions): Promise<VantorelFile[]>;
  addFilesWithOptions(files: File[], options?: AddFileOptions): Promise<VantorelFile[]>;
  addVantorelFileStubs(stubs: VantorelFileStub[], options?: { insertAfterPageId?: string; selectFiles?: boolean }): Promise<string[]>;
  consumeFiles(
    inputFileIds: string[],
    outputFiles: VantorelFile[],
    outputStubs: VantorelFileStub[],
    options?: { silent?: boolean },
  ): Promise<string[]>;
  undoConsumeFiles(inputFiles: File[], inputStubs: VantorelFileStub[], outputFileIds: string[]): Promise<void>;
  removeFiles(ids: string[], deleteFromStorage?: boolean): Promise<void>;
  clearAllFiles(): Promise<void>;
  clearAllData(): Promise<void>;
}

interface Deps {
  store: FileStore;
  bytes: Map<string, VantorelFile>;
  resources: FileResourceManager;
  persistence: boolean;
  bumpRevision(): void;
}

const ADD_BATCH = 5;

export function createFileOperations({ store, bytes, resources, persistence, bumpRevision }: Deps): FileOperations {
  // Adds never interleave.
  let lock: Promise<unknown> = Promise.resolve();
  const withLock = <T>(run: () => Promise<T>): Promise<T> => {
    const result = lock.then(run, run);
    lock = result.catch(() => undefined);
    return result;
  };

  const select = (ids: string[]) => {
    const current = store.getState().ui.selectedFileIds;
    store.dispatch({ type: 'SET_SELECTED_FILES', payload: { fileIds: [...current, ...ids.filter((id) => !current.includes(id))] } });
  };

  const addFilesWithOptions = (files: File[], options: AddFileOptions = {}) =>
    withLock(async () => {
      const known = new Set(Object.values(store.getState().files.byId).map((s) => s.quickKey));
      const added: VantorelFile[] = [];
      let batch: { file: VantorelFile; stub: VantorelFileStub }[] = [];
      const flush = async () => {
        const pending = batch;
        batch = [];
        if (pending.length === 0) return;
        if (!options.skipWorkspaceDispatch) {
          store.dispatch({ type: 'ADD_FILES', payload: { vantorelFileStubs: pending.map((p) => p.stub) } });
        }
        // A file that cannot be stored stays open and the user is told it would not survive a reload.
        if (persistence) await Promise.all(pending.map((p) => fileStorage.storeOrReport(p.file, p.stub)));
      };
      for (const raw of files) {
        const stub = createNewStub(raw, createFileId());
        if (!options.allowDuplicates && known.has(stub.quickKey)) continue;
        const file = wrapAsVantorelFile(raw, stub.id);
        bytes.set(stub.id, file);
        if (options.derivedFromTool !== undefined) stub.derivedFromTool = options.derivedFromTool;
        if (options.presetClassification) {
          stub.classificationLabels = options.presetClassification.labels;
          stub.classificationConfidence = options.presetClassification.confidence;
          stub.classificationLocked = true;
        }
        if (options.folderId !== undefined) stub.folderId = options.folderId;
        if (options.insertAfterPageId) stub.insertAfterPageId = options.insertAfterPageId;
        if (!options.allowDuplicates) known.add(stub.quickKey);
        batch.push({ file, stub });
        added.push(file);
        if (batch.length >= ADD_BATCH) await flush();
      }
      await flush();
      if (options.selectFiles) select(added.map((f) => f.fileId));
      if (added.length > 0 && persistence) bumpRevision();
      return added;
    });

  const addVantorelFileStubs: FileOperations['addVantorelFileStubs'] = (stubs, options = {}) =>
    withLock(async () => {
      if (stubs.length > 0) store.dispatch({ type: 'SET_PROCESSING', payload: { isProcessing: true, progress: 0 } });
      const addedIds: string[] = [];
      for (const stub of stubs) {
        if (store.getState().files.byId[stub.id]) continue;
        const copy = { ...stub, ...(options.insertAfterPageId ? { insertAfterPageId: options.insertAfterPageId } : {}) };
        store.dispatch({ type: 'ADD_FILES', payload: { vantorelFileStubs: [copy] } });
        if (addedIds.length === 0) store.dispatch({ type: 'SET_PROCESSING', payload: { isProcessing: false, progress: 0 } });
        addedIds.push(stub.id);
        void (async () => {
          const timer = setTimeout(
            () => console.warn(`[Hydration] ${stub.name} (${stub.id}) has been loading for 8s - the IndexedDB read has not settled`),
            8000,
          );
          try {
            const file = await fileStorage.getVantorelFile(stub.id);
            clearTimeout(timer);
            if (!file) {
              console.warn(`[Hydration] No readable data for ${stub.name} (${stub.id}); removing it from the workbench`);
              resources.removeFiles([stub.id]);
              return;
            }
            bytes.set(stub.id, file);
            store.dispatch({ type: 'UPDATE_FILE_RECORD', payload: { id: stub.id, updates: {} } });
          } catch (error) {
            clearTimeout(timer);
            console.error(`[Hydration] Failed to load ${stub.id}:`, error);
          }
        })();
      }
      if (addedIds.length === 0) store.dispatch({ type: 'SET_PROCESSING', payload: { isProcessing: false, progress: 0 } });
      if (options.selectFiles) select(addedIds);
      return addedIds;
    });

  const consumeFiles: FileOperations['consumeFiles'] = async (inputFileIds, outputFiles, outputStubs, options = {}) => {
    if (outputFiles.length !== outputStubs.length) {
      throw new Error(`Mismatch between output files (${outputFiles.length}) and stubs (${outputStubs.length})`);
    }
    // Bytes under one id and a stub under another would be stored and shown as different versions.
    outputFiles.forEach((file, i) => assertFileMatchesStub(file, outputStubs[i]));
    outputFiles.forEach((file, i) => bytes.set(outputStubs[i].id, file));
    await fileStorage.persistVersionedOutputs(inputFileIds, outputFiles, outputStubs);
    store.dispatch({
      type: 'CONSUME_FILES',
      payload: { inputFileIds, outputVantorelFileStubs: outputStubs, silent: options.silent ?? false },
    });
    return outputStubs.map((s) => s.id);
  };

  const undoConsumeFiles: FileOperations['undoConsumeFiles'] = async (inputFiles, inputStubs, outputFileIds) => {
    if (inputFiles.length !== inputStubs.length) {
      throw new Error(`Mismatch between input files (${inputFiles.length}) and records (${inputStubs.length})`);
    }
    const snapshot = new Map(bytes);
    try {
      for (const id of outputFileIds) bytes.delete(id);
      inputFiles.forEach((file, i) => {
        if (file.size > 0) bytes.set(inputStubs[i].id, wrapAsVantorelFile(file, inputStubs[i].id));
      });
      const restored = inputStubs.map((s) => (s.localFilePath ? { ...s, isDirty: true } : s));
      store.dispatch({ type: 'UNDO_CONSUME_FILES', payload: { inputVantorelFileStubs: restored, outputFileIds } });
      if (persistence) {
        for (const id of outputFileIds) {
          try {
            await fileStorage.deleteVantorelFile(id);
          } catch (error) {
            console.error('📄 undoConsumeFiles: Failed to delete output file from IDB:', error);
            bumpRevision();
          }
        }
      }
      for (const stub of restored) {
        const ok = await fileStorage.updateFileMetadata(stub.id, { isLeaf: true, ...(stub.isDirty ? { isDirty: true } : {}) });
        if (!ok) console.error(`📄 undoConsumeFiles: Failed to restore isLeaf for ${stub.id}:`);
      }
    } catch (error) {
      bytes.clear();
      for (const [id, file] of snapshot) bytes.set(id, file);
      throw error;
    }
  };

  const removeFiles: FileOperations['removeFiles'] = async (ids, deleteFromStorage = true) => {
    resources.removeFiles(ids);
    if (!deleteFromStorage || !persistence) return;
    try {
      await fileStorage.deleteMultipleVantorelFiles(ids);
      bumpRevision();
    } catch (error) {
      console.error('Failed to delete files from IndexedDB:', error);
    }
  };

  const clearAllFiles = async () => {
    resources.cleanupAllFiles();
    bytes.clear();
    store.dispatch({ type: 'RESET_CONTEXT' });
  };

  const clearAllData = async () => {
    await clearAllFiles();
    if (!persistence) return;
    try {
      await fileStorage.clearAll();
      bumpRevision();
    } catch (error) {
      console.error('Failed to clear IndexedDB:', error);
    }
  };

  return {
    addFiles: (files, options) => addFilesWithOptions(files, options),
    addFilesWithOptions,
    addVantorelFileStubs,
    consumeFiles,
    undoConsumeFiles,
    removeFiles,
    clearAllFiles,
    clearAllData,
  };
}
