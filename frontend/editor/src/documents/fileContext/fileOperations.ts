// The operations that change which files the workbench holds: adding user files (archives expanded,
// duplicates skipped, encryption probed early), putting stored stubs back, background hydration of
// page metadata and thumbnails, replacing tool inputs by their outputs and undoing that, removing.

import { reportRemovedFiles } from '../../services/http/reports';
import { engineHooks } from '../engineHooks';
import {
  createFileId,
  createNewStub,
  createQuickKey,
  wrapAsVantorelFile,
  type ProcessedFile,
  type VantorelFile,
  type VantorelFileStub,
} from '../fileIdentity';
import { isPDFUserPasswordProtected } from '../intake/fileAnalyzer';
import { copyIntoMemory, getFileDiskPath } from '../intake/fileIntake';
import { isZipFile, zipService } from '../intake/zipService';
import { assertFileMatchesStub, fileStorage } from '../storage/fileStorage';
import { setAddFilesProgress } from './addProgress';
import { HydrationQueue } from './hydrationQueue';
import type { FileResourceManager } from './resourceManager';
import type { FileStore } from './store';

export interface AddFileOptions {
  allowDuplicates?: boolean;
  derivedFromTool?: boolean;
  autoUnzip?: boolean;
  autoUnzipFileLimit?: number;
  skipAutoUnzip?: boolean;
  confirmLargeExtraction?: (count: number, zipName: string) => Promise<boolean>;
  skipWorkspaceDispatch?: boolean;
  skipMetadataHydration?: boolean;
  presetClassification?: { labels: string[]; confidence?: number };
  folderId?: string | null;
  insertAfterPageId?: string;
  skipUploadTracking?: boolean;
  selectFiles?: boolean;
  skipAutomaticPasswordPrompt?: boolean;
}

export interface FileOperations {
  addFiles(files: File[], options?: AddFileOptions): Promise<VantorelFile[]>;
  addFilesWithOptions(files: File[], options?: AddFileOptions): Promise<VantorelFile[]>;
  addVantorelFileStubs(stubs: VantorelFileStub[], options?: { insertAfterPageId?: string; selectFiles?: boolean }): Promise<string[]>;
  generateProcessedFile(file: File): Promise<ProcessedFile | undefined>;
  /** Queues a fresh page-metadata pass over a stored PDF stub. */
  reprocessStub(id: string): void;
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

export interface FileOperationDeps {
  store: FileStore;
  bytes: Map<string, VantorelFile>;
  resources: FileResourceManager;
  persistence: boolean;
  bumpRevision(): void;
  /** The user's large-archive question (the provider's dialog). */
  confirmLargeExtraction?: (count: number, zipName: string) => Promise<boolean>;
  /** Encrypted files added with `skipAutomaticPasswordPrompt`: told before they enter the workbench. */
  suppressUnlockPrompt?(ids: string[]): void;
  /** One usage event per added file; failures are ignored. */
  trackUpload?(count: number): void;
  /** Background work on added files (page metadata, thumbnails) starts once this resolves. */
  hydrationGate?(): Promise<void>;
}

/** A PDF record without complete page metadata (an encrypted file keeps its placeholder until it is unlocked). */
export function lacksPageMetadata(stub: VantorelFileStub | undefined): boolean {
  if (!stub) return false;
  const processed = stub.processedFile;
  if (processed?.isEncrypted) return false;
  return !processed || processed.pages.length === 0 || processed.totalPages !== processed.pages.length;
}

export const ADD_BATCH = 5;
export const HYDRATION_CONCURRENCY = 2;
export const STUB_READ_WARNING_MS = 8000;

const yieldToBrowser = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

export function createFileOperations({
  store,
  bytes,
  resources,
  persistence,
  bumpRevision,
  confirmLargeExtraction,
  suppressUnlockPrompt,
  trackUpload,
  hydrationGate,
}: FileOperationDeps): FileOperations {
  // Adds never interleave.
  let lock: Promise<unknown> = Promise.resolve();
  const withLock = <T>(run: () => Promise<T>): Promise<T> => {
    const result = lock.then(run, run);
    lock = result.catch(() => undefined);
    return result;
  };
  const hydration = new HydrationQueue(HYDRATION_CONCURRENCY, hydrationGate);

  const select = (ids: string[]) => {
    const current = store.getState().ui.selectedFileIds;
    store.dispatch({ type: 'SET_SELECTED_FILES', payload: { fileIds: [...current, ...ids.filter((id) => !current.includes(id))] } });
  };

  const generateProcessedFile = async (file: File): Promise<ProcessedFile | undefined> => {
    if (!file.type.startsWith('application/pdf')) return undefined;
    try {
      return await engineHooks.generateProcessedFile(file);
    } catch {
      return undefined;
    }
  };

  /** The stub update of freshly made page metadata and thumbnail. */
  const applyMetadata = (id: string, processed: ProcessedFile | undefined, thumbnail: string | undefined) => {
    const thumbnailUrl = thumbnail ?? processed?.thumbnailUrl ?? processed?.pages[0]?.thumbnail;
    if (!processed && !thumbnailUrl) return;
    if (thumbnailUrl) resources.trackBlobUrl(thumbnailUrl);
    resources.updateVantorelFileStub(id, processed ? { processedFile: processed, thumbnailUrl } : { thumbnailUrl });
    if (persistence && thumbnailUrl && !thumbnailUrl.startsWith('blob:')) {
      void fileStorage.updateThumbnail(id, thumbnailUrl).catch(() => undefined);
    }
  };

  const hydrateAdded = (id: string) => async () => {
    const file = bytes.get(id);
    if (!file) return;
    const stub = store.getState().files.byId[id];
    if (file.type.startsWith('application/pdf')) {
      const processed = stub?.processedFile?.isEncrypted ? stub.processedFile : await generateProcessedFile(file);
      applyMetadata(id, processed, undefined);
      return;
    }
    let thumbnail: string | undefined;
    try {
      thumbnail = await engineHooks.generateThumbnailForFile(file);
    } catch (error) {
      console.warn(`[addFiles] Thumbnail generation failed for ${id}:`, error);
    }
    applyMetadata(id, undefined, thumbnail);
  };

  const reprocessStub = (id: string) => {
    hydration.enqueue(async () => {
      const file = bytes.get(id);
      const stub = store.getState().files.byId[id];
      if (!file || !stub || !stub.type.startsWith('application/pdf')) return;
      const processed = await generateProcessedFile(file);
      if (!processed) return;
      const updates: Partial<VantorelFileStub> = { processedFile: processed };
      if (!stub.thumbnailUrl && processed.thumbnailUrl) {
        updates.thumbnailUrl = processed.thumbnailUrl;
        resources.trackBlobUrl(processed.thumbnailUrl);
      }
      resources.updateVantorelFileStub(id, updates);
    });
  };

  /** The files an add really brings in: in-memory copies, archives expanded or kept whole. */
  const prepareIncoming = async (files: File[], options: AddFileOptions): Promise<File[]> => {
    const copies = options.derivedFromTool ? files : await Promise.all(files.map(copyIntoMemory));
    const out: File[] = [];
    for (const file of copies) {
      if (!isZipFile(file)) {
        out.push(file);
        continue;
      }
      try {
        // An archive with HTML in it stays whole (decided inside).
        out.push(
          ...(await zipService.extractWithPreferences(file, {
            autoUnzip: options.autoUnzip ?? true,
            autoUnzipFileLimit: options.autoUnzipFileLimit ?? 4,
            skipAutoUnzip: options.skipAutoUnzip ?? false,
            confirmLargeExtraction: options.confirmLargeExtraction,
          })),
        );
      } catch (error) {
        console.error(`📄 addFiles: Failed to process ZIP file ${file.name}:`, error);
        out.push(file);
      }
    }
    return out;
  };

  const addFilesWithOptions = (files: File[], options: AddFileOptions = {}) =>
    withLock(async () => {
      try {
        const known = new Set(Object.values(store.getState().files.byId).map((s) => s.quickKey));
        const incoming = await prepareIncoming(files, options);
        const total = incoming.length;
        let done = 0;
        setAddFilesProgress({ done, total });
        const step = () => setAddFilesProgress({ done: ++done, total });

        const added: VantorelFile[] = [];
        let batch: { file: VantorelFile; stub: VantorelFileStub; hydrate?: () => Promise<void> }[] = [];
        const writes: Promise<unknown>[] = [];
        const flush = async () => {
          const pending = batch;
          batch = [];
          if (pending.length === 0) return;
          if (options.skipAutomaticPasswordPrompt) {
            const locked = pending.filter((p) => p.stub.processedFile?.isEncrypted).map((p) => p.stub.id);
            if (locked.length > 0) suppressUnlockPrompt?.(locked);
          }
          if (!options.skipWorkspaceDispatch) {
            store.dispatch({ type: 'ADD_FILES', payload: { vantorelFileStubs: pending.map((p) => p.stub) } });
          }
          if (persistence) {
            // A file that cannot be stored stays open and the user is told it would not survive a reload.
            const stored = Promise.all(
              pending.map(async (p) => {
                await fileStorage.storeOrReport(p.file, p.stub);
                if (options.skipWorkspaceDispatch && options.skipMetadataHydration) bytes.delete(p.stub.id);
              }),
            );
            writes.push(stored);
            await stored;
          }
          for (const p of pending) if (p.hydrate) hydration.enqueue(p.hydrate);
        };

        for (const raw of incoming) {
          const quickKey = createQuickKey(raw);
          if (!options.allowDuplicates && known.has(quickKey)) {
            step();
            continue;
          }
          const id = createFileId();
          const file = wrapAsVantorelFile(raw, id);
          bytes.set(id, file);
          const stub = createNewStub(raw, id);
          if (options.derivedFromTool !== undefined) stub.derivedFromTool = options.derivedFromTool;
          if (options.presetClassification) {
            stub.classificationLabels = options.presetClassification.labels;
            stub.classificationConfidence = options.presetClassification.confidence;
            stub.classificationLocked = true;
          }
          if (options.folderId !== undefined) stub.folderId = options.folderId;
          const path = getFileDiskPath(raw) ?? getFileDiskPath(file);
          if (path) stub.localFilePath = path;
          if (raw.type === 'application/pdf') {
            try {
              if (await isPDFUserPasswordProtected(raw)) {
                stub.processedFile = { totalPages: 0, pages: [], lastProcessed: Date.now(), isEncrypted: true };
              }
            } catch (error) {
              console.warn('[FileActions] Early encryption detection failed for', raw.name, error);
            }
          }
          if (options.insertAfterPageId) stub.insertAfterPageId = options.insertAfterPageId;
          if (!options.allowDuplicates) known.add(quickKey);
          batch.push({ file, stub, hydrate: options.skipMetadataHydration ? undefined : hydrateAdded(id) });
          added.push(file);
          step();
          if (batch.length >= ADD_BATCH) {
            await flush();
            await yieldToBrowser();
          }
        }
        await flush();
        if (persistence) await Promise.all(writes);
        if (!options.skipUploadTracking && added.length > 0) {
          try {
            trackUpload?.(added.length);
          } catch {
            /* usage events never break an add */
          }
        }
        if (options.selectFiles) select(added.map((f) => f.fileId));
        if (added.length > 0 && persistence) bumpRevision();
        return added;
      } finally {
        setAddFilesProgress({ done: 0, total: 0 });
      }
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
            () =>
              console.warn(
                `[Hydration] ${stub.name} (${stub.id}) has been loading for ${STUB_READ_WARNING_MS / 1000}s - the IndexedDB read has not settled`,
              ),
            STUB_READ_WARNING_MS,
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
            const processed = store.getState().files.byId[stub.id]?.processedFile;
            if (!processed || processed.pages.length === 0 || processed.totalPages !== processed.pages.length) {
              reprocessStub(stub.id);
            }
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
    // Every version carries its page metadata, whoever wrote it: views such as the page editor read it and would
    // otherwise wait for it forever.
    for (const stub of outputStubs) if (lacksPageMetadata(stub)) reprocessStub(stub.id);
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
      // Lists read from storage while the outputs were being deleted would still show them (and hide
      // the inputs they were made from): they read again now that storage holds the inputs as leaves.
      if (persistence && restored.length > 0) bumpRevision();
    } catch (error) {
      bytes.clear();
      for (const [id, file] of snapshot) bytes.set(id, file);
      throw error;
    }
  };

  const removeFiles: FileOperations['removeFiles'] = async (ids, deleteFromStorage = true) => {
    resources.removeFiles(ids);
    if (!deleteFromStorage) return;
    void reportRemovedFiles(ids).catch(() => undefined);
    if (!persistence) return;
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
    addFiles: (files, options = {}) => addFilesWithOptions(files, { ...options, skipAutoUnzip: true, confirmLargeExtraction }),
    addFilesWithOptions,
    addVantorelFileStubs,
    generateProcessedFile,
    reprocessStub,
    consumeFiles,
    undoConsumeFiles,
    removeFiles,
    clearAllFiles,
    clearAllData,
  };
}
