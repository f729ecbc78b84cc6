import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import type { VantorelFile, VantorelFileStub } from '../fileIdentity';
import { FileContextInstance, type FileContextValue } from './FileContextProvider';
import type { FileContextState } from './reducer';

function useInstance(): FileContextValue {
  const value = useContext(FileContextInstance);
  if (!value) throw new Error('File hooks must be used within a FileContextProvider');
  return value;
}

export function useFileState() {
  const { store, selectors } = useInstance();
  const state = useSyncExternalStore(store.subscribe, store.getState, store.getState);
  return { state, selectors };
}

/** Re-renders only when the selected value changes by `isEqual`. */
export function useFileStateSelector<T>(
  selector: (state: FileContextState) => T,
  isEqual: (a: T, b: T) => boolean = Object.is,
): T {
  const { store } = useInstance();
  const last = useRef<{ value: T } | null>(null);
  const read = useCallback(() => {
    const next = selector(store.getState());
    if (last.current && isEqual(last.current.value, next)) return last.current.value;
    last.current = { value: next };
    return next;
  }, [store, selector, isEqual]);
  return useSyncExternalStore(store.subscribe, read, read);
}

export function useFileSelectors() {
  return useInstance().selectors;
}

export function useFileActions() {
  const value = useContext(FileContextInstance);
  if (!value) throw new Error('useFileActions must be used within a FileContextProvider');
  return { actions: value.actions };
}

const sameList = <T,>(a: readonly T[], b: readonly T[]) => a.length === b.length && a.every((x, i) => x === b[i]);

export function useFileSelection() {
  const { actions, selectors } = useInstance();
  const selectedFileIds = useFileStateSelector(useCallback((s) => s.ui.selectedFileIds, []), sameList);
  const selectedPageNumbers = useFileStateSelector(useCallback((s) => s.ui.selectedPageNumbers, []), sameList);
  const selectedFiles = useMemo(() => selectors.getFiles(selectedFileIds), [selectors, selectedFileIds]);
  return {
    selectedFiles,
    selectedFileIds,
    selectedPageNumbers,
    setSelectedFiles: actions.setSelectedFiles,
    setSelectedPages: actions.setSelectedPages,
    clearSelections: actions.clearSelections,
  };
}

export function useFileManagement() {
  const { actions } = useInstance();
  return {
    addFiles: actions.addFiles,
    removeFiles: actions.removeFiles,
    clearAllFiles: actions.clearAllFiles,
    updateVantorelFileStub: actions.updateVantorelFileStub,
    reorderFiles: actions.reorderFiles,
  };
}

export function useAllFiles(): { files: VantorelFile[]; fileStubs: VantorelFileStub[]; fileIds: string[] } {
  const { state, selectors } = useFileState();
  return useMemo(
    () => ({ files: selectors.getFiles(), fileStubs: selectors.getVantorelFileStubs(), fileIds: state.files.ids }),
    // The stubs change with every file update, so the state is the dependency.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [state, selectors],
  );
}

export function useFileContext() {
  const { state, selectors } = useFileState();
  const { actions } = useInstance();
  const pinnedFiles = useMemo(() => [...state.pinnedFiles], [state.pinnedFiles]);
  const activeFiles = useMemo(() => selectors.getFiles(), [selectors, state]); // eslint-disable-line react-hooks/exhaustive-deps
  return {
    trackBlobUrl: actions.trackBlobUrl,
    scheduleCleanup: actions.scheduleCleanup,
    setUnsavedChanges: actions.setHasUnsavedChanges,
    addFiles: actions.addFiles,
    consumeFiles: actions.consumeFiles,
    undoConsumeFiles: actions.undoConsumeFiles,
    findFileId: (file: File) =>
      state.files.ids.find((id) => {
        const stub = state.files.byId[id];
        return stub && stub.name === file.name && stub.size === file.size && stub.lastModified === file.lastModified;
      }),
    pinnedFiles,
    pinFile: actions.pinFile,
    unpinFile: actions.unpinFile,
    isFilePinned: selectors.isFilePinned,
    activeFiles,
    openEncryptedUnlockPrompt: actions.openEncryptedUnlockPrompt,
    actions,
    selectors,
  };
}

/** An object URL for a File or Blob, revoked when the file changes or the caller unmounts. */
export function useFileWithUrl(file: unknown): { file: File | Blob; url: string } | null {
  const [url, setUrl] = useState<string | null>(null);
  const isBlob = file instanceof Blob;
  useEffect(() => {
    if (!file) {
      setUrl(null);
      return;
    }
    if (!(file instanceof Blob)) {
      console.warn('useFileWithUrl: Expected File or Blob, got:', file);
      setUrl(null);
      return;
    }
    const made = URL.createObjectURL(file);
    setUrl(made);
    return () => URL.revokeObjectURL(made);
  }, [file]);
  return isBlob && url ? { file: file as Blob, url } : null;
}

/** Which files the user is looking at; the workbench provides it. */
export interface FileViewScope {
  /** True while the viewer is the current workbench view. */
  inViewer: boolean;
  /** Index of the viewer's active file in the workbench order. */
  activeFileIndex: number;
}

export const FileViewScopeContext = createContext<FileViewScope>({ inViewer: false, activeFileIndex: 0 });

/**
 * The files a tool acts on. In the viewer, the file on screen. Elsewhere the ticked files, in workbench order, the
 * ones the file cards and the tool panel show; every file only while none is ticked.
 */
export function scopedFileIds(ids: readonly string[], selected: readonly string[], scope: FileViewScope, ignoreViewerScope: boolean): string[] {
  if (scope.inViewer && !ignoreViewerScope) {
    const active = ids[scope.activeFileIndex];
    return active ? [active] : [...ids];
  }
  const ticked = ids.filter((id) => selected.includes(id));
  return ticked.length > 0 ? ticked : [...ids];
}

function useScopedIds(ignoreViewerScope: boolean): string[] {
  const { state } = useFileState();
  const scope = useContext(FileViewScopeContext);
  const ids = state.files.ids;
  const selected = state.ui.selectedFileIds;
  return useMemo(() => scopedFileIds(ids, selected, scope, ignoreViewerScope), [ids, selected, scope, ignoreViewerScope]);
}

export function useViewScopedFiles(ignoreViewerScope = false): VantorelFile[] {
  const { selectors } = useInstance();
  return selectors.getFiles(useScopedIds(ignoreViewerScope));
}

export function useViewScopedFileStubs(ignoreViewerScope = false): VantorelFileStub[] {
  const { selectors } = useInstance();
  return selectors.getVantorelFileStubs(useScopedIds(ignoreViewerScope));
}
