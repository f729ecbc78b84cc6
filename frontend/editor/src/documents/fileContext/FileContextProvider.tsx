import { createContext, useEffect, useMemo, useRef, useSyncExternalStore, type ReactNode } from 'react';
import { LargeZipDialog, useLargeZipConfirmation } from '../intake/LargeZipDialog';
import { EncryptedUnlockDialog } from '../unlock/EncryptedUnlockDialog';
import { unlockFile } from '../unlock/unlockFile';
import { UnlockQueue } from '../unlock/unlockQueue';
import type { VantorelFile, VantorelFileStub } from '../fileIdentity';
import { fileStorage } from '../storage/fileStorage';
import { IndexedDBProvider, useOptionalIndexedDB } from '../storage/IndexedDBProvider';
import { firstPageOrTimeout } from '../../app/boot/startupTimeline';
import { createFileOperations, type FileOperations } from './fileOperations';
import { FileResourceManager } from './resourceManager';
import { createSelectors, type FileContextSelectors } from './selectors';
import { createFileStore, type FileStore } from './store';

export interface FileContextActions extends FileOperations {
  setSelectedFiles(ids: string[]): void;
  setSelectedPages(pageNumbers: number[]): void;
  clearSelections(): void;
  setProcessing(isProcessing: boolean, progress?: number): void;
  setHasUnsavedChanges(flag: boolean): void;
  pinFile(file: File): void;
  unpinFile(file: File): void;
  resetContext(): void;
  markFileError(id: string): void;
  clearFileError(id: string): void;
  clearAllFileErrors(): void;
  updateVantorelFileStub(id: string, updates: Partial<VantorelFileStub>): void;
  reorderFiles(ids: string[]): void;
  trackBlobUrl(url: string): void;
  cleanupFile(id: string): void;
  scheduleCleanup(id: string, delayMs?: number): void;
  openEncryptedUnlockPrompt(id: string): void;
}

export interface FileContextValue {
  store: FileStore;
  selectors: FileContextSelectors;
  actions: FileContextActions;
  resources: FileResourceManager;
  unlockQueue: UnlockQueue;
  /** Sends a locked file with its password to the password removal; the result replaces it. */
  unlock(id: string, password: string): Promise<string>;
}

export const FileContextInstance = createContext<FileContextValue | null>(null);

const fileIdOf = (file: File) => (file as Partial<VantorelFile>).fileId;

function FileContextCore({ children, persistence }: { children: ReactNode; persistence: boolean }) {
  const storage = useOptionalIndexedDB();
  const bumpRef = useRef<() => void>(() => {});
  bumpRef.current = storage?.bumpRevision ?? (() => {});
  const mounts = useRef(0);
  const largeZip = useLargeZipConfirmation();
  const confirmRef = useRef(largeZip.confirm);
  confirmRef.current = largeZip.confirm;

  const value = useMemo<FileContextValue>(() => {
    const store = createFileStore();
    const bytes = new Map<string, VantorelFile>();
    const resources = new FileResourceManager(store, bytes);
    const selectors = createSelectors(store, bytes);
    const unlockQueue = new UnlockQueue();
    const operations = createFileOperations({
      store,
      bytes,
      resources,
      persistence,
      bumpRevision: () => bumpRef.current(),
      confirmLargeExtraction: (count, zipName) => confirmRef.current(count, zipName),
      suppressUnlockPrompt: (ids) => unlockQueue.suppress(ids),
      hydrationGate: () => firstPageOrTimeout(),
    });
    const unlock = (id: string, password: string) =>
      unlockFile(
        {
          getFile: (fileId) => bytes.get(fileId),
          getStub: (fileId) => store.getState().files.byId[fileId],
          generateProcessedFile: operations.generateProcessedFile,
          consumeFiles: (inputs, files, stubs) => operations.consumeFiles(inputs, files, stubs),
        },
        id,
        password,
      );
    const dispatch = store.dispatch;
    const withFileId = (file: File, type: 'PIN_FILE' | 'UNPIN_FILE') => {
      const fileId = fileIdOf(file);
      if (fileId) dispatch({ type, payload: { fileId } });
    };
    const actions: FileContextActions = {
      ...operations,
      setSelectedFiles: (fileIds) => dispatch({ type: 'SET_SELECTED_FILES', payload: { fileIds } }),
      setSelectedPages: (pageNumbers) => dispatch({ type: 'SET_SELECTED_PAGES', payload: { pageNumbers } }),
      clearSelections: () => dispatch({ type: 'CLEAR_SELECTIONS' }),
      setProcessing: (isProcessing, progress = 0) => dispatch({ type: 'SET_PROCESSING', payload: { isProcessing, progress } }),
      setHasUnsavedChanges: (hasChanges) => dispatch({ type: 'SET_UNSAVED_CHANGES', payload: { hasChanges } }),
      pinFile: (file) => withFileId(file, 'PIN_FILE'),
      unpinFile: (file) => withFileId(file, 'UNPIN_FILE'),
      resetContext: () => dispatch({ type: 'RESET_CONTEXT' }),
      markFileError: (fileId) => dispatch({ type: 'MARK_FILE_ERROR', payload: { fileId } }),
      clearFileError: (fileId) => dispatch({ type: 'CLEAR_FILE_ERROR', payload: { fileId } }),
      clearAllFileErrors: () => dispatch({ type: 'CLEAR_ALL_FILE_ERRORS' }),
      updateVantorelFileStub: (id, updates) => resources.updateVantorelFileStub(id, updates),
      reorderFiles: (orderedFileIds) => dispatch({ type: 'REORDER_FILES', payload: { orderedFileIds } }),
      trackBlobUrl: (url) => resources.trackBlobUrl(url),
      cleanupFile: (id) => resources.cleanupFile(id),
      scheduleCleanup: (id, delayMs) => resources.scheduleCleanup(id, delayMs),
      openEncryptedUnlockPrompt: (id) => unlockQueue.open(id, store.getState().files.byId[id]),
    };
    return { store, selectors, actions, resources, unlockQueue, unlock };
  }, [persistence]);

  // Files whose stored bytes turned out unreadable leave the workbench.
  useEffect(
    () =>
      fileStorage.onUnreadableRecord((id) => {
        if (!value.store.getState().files.byId[id]) return;
        console.warn(`[FileContext] dropping ${id} from the workbench: its stored bytes are unreadable`);
        value.resources.removeFiles([id]);
      }),
    [value],
  );

  // Newly arrived locked files are queued for the password dialog.
  useEffect(() => {
    const { store, unlockQueue } = value;
    let files = store.getState().files;
    unlockQueue.observe(files.ids, files.byId);
    return store.subscribe(() => {
      const next = store.getState().files;
      if (next === files) return;
      files = next;
      unlockQueue.observe(files.ids, files.byId);
    });
  }, [value]);

  // Release everything on unmount, unless the provider is mounted again at once.
  useEffect(() => {
    mounts.current += 1;
    const mountedAt = mounts.current;
    return () => {
      queueMicrotask(() => {
        if (mounts.current === mountedAt) value.resources.cleanupAllFiles();
      });
    };
  }, [value]);

  return (
    <FileContextInstance.Provider value={value}>
      {children}
      <UnlockDialogHost value={value} />
      {largeZip.pending && <LargeZipDialog pending={largeZip.pending} />}
    </FileContextInstance.Provider>
  );
}

/** Mounts the password dialog only while a locked file waits for it. */
function UnlockDialogHost({ value }: { value: FileContextValue }) {
  const { unlockQueue, store, unlock } = value;
  const snapshot = useSyncExternalStore(unlockQueue.subscribe, unlockQueue.getSnapshot, unlockQueue.getSnapshot);
  if (snapshot.current === null) return null;
  return <EncryptedUnlockDialog queue={unlockQueue} getStub={(id) => store.getState().files.byId[id]} unlock={unlock} />;
}

export function FileContextProvider({ children, enablePersistence = true }: { children: ReactNode; enablePersistence?: boolean }) {
  if (!enablePersistence) return <FileContextCore persistence={false}>{children}</FileContextCore>;
  return (
    <IndexedDBProvider>
      <FileContextCore persistence>{children}</FileContextCore>
    </IndexedDBProvider>
  );
}
