import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useLocation, useNavigate, useSearchParams } from 'react-router';
import { useAppConfig } from '../../app/config/AppConfigProvider';
import { showToast } from '../../app/toast';
import { useAllFiles, useFileActions, useFileSelectors } from '../../documents';
import { createNewStub, wrapAsVantorelFile, type VantorelFileStub } from '../../documents/fileIdentity';
import { useFolders } from '../../documents/folders/FolderProvider';
import { kindOf, subtreeIds, type FolderId, type FolderKind, type FolderRecord } from '../../documents/folders/folderRecord';
import { folderSyncService } from '../../documents/folders/folderSyncService';
import { fileStorage } from '../../documents/storage/fileStorage';
import { useOptionalIndexedDB } from '../../documents/storage/IndexedDBProvider';
import { useViewerOptional } from '../../viewer/context/ViewerContext';
import { isOwnedStoredFile } from '../chrome/fileSidebarModel';
import { downloadFile } from '../chrome/downloadFile';
import { useNavigationActions } from '../navigation/NavigationContext';
import { deleteWithUndo } from './deferredDelete';
import {
  DEFAULT_VIEW_STATE,
  countByFolder,
  filesAddress,
  folderIdFromPath,
  listLibrary,
  originOf,
  tabFromQuery,
  type FilesTab,
  type Listing,
  type TabViewState,
  type ViewMode,
} from './filesModel';
import { duplicateRecord, renameRecord, useLibraryRecords } from './libraryRecords';
import { storageFlags, useServerStorage } from './serverStorage';
import { useViewMode } from './viewMode';

export type DeleteScope = 'device' | 'cloud' | 'everywhere';

export interface FolderNameDialog {
  mode: 'new' | 'rename';
  parentId?: FolderId | null;
  kind?: FolderKind;
  folder?: FolderRecord;
}

export interface FilesPageValue {
  allFiles: VantorelFileStub[];
  fileMap: Map<string, VantorelFileStub>;
  loading: boolean;
  fileCountsByFolder: Map<FolderId | null, number>;
  currentTab: FilesTab;
  view: TabViewState;
  listing: Listing<VantorelFileStub>;
  viewMode: ViewMode;
  inWorkbench: Set<string>;
  pageError: string | null;
  setPageError(error: string | null): void;
  refresh(): void;
  setCurrentTab(tab: FilesTab): void;
  openFolder(id: FolderId | null): void;
  setSearch(search: string): void;
  setSortMode(mode: TabViewState['sortMode']): void;
  setOriginFilter(filter: TabViewState['originFilter']): void;
  setTypeFilter(types: string[]): void;
  setSelectedFileIds(ids: string[]): void;
  clearSelection(): void;
  setViewMode(mode: ViewMode): void;
  folderNameDialog: FolderNameDialog | null;
  openNewFolderDialog(parentId?: FolderId | null, kind?: FolderKind): void;
  openRenameFolderDialog(folder: FolderRecord): void;
  closeFolderNameDialog(): void;
  submitFolderName(name: string): Promise<void>;
  moveDialog: { fileIds?: string[]; folderId?: FolderId } | null;
  promptMoveFiles(ids: string[]): void;
  promptMoveFolder(id: FolderId): void;
  closeMoveDialog(): void;
  moveFilesTo(ids: string[], folderId: FolderId | null, options?: { uploadToRoot?: boolean }): Promise<void>;
  moveFolderTo(id: FolderId, parentId: FolderId | null): Promise<void>;
  removeFiles(ids: string[]): void;
  deleteDialog: { fileIds: string[]; choice: boolean } | null;
  closeDeleteDialog(): void;
  confirmRemoveFiles(scope: DeleteScope): Promise<void>;
  deleteFolderDialog: { folder: FolderRecord; fileCount: number } | null;
  promptDeleteFolder(folder: FolderRecord): void;
  deleteFolder(folder: FolderRecord, deleteContents: boolean): Promise<void>;
  closeDeleteFolderDialog(): void;
  setFolderAppearance(id: FolderId, appearance: { color?: string | null; icon?: string | null }): Promise<void>;
  openFiles(ids: string[]): void;
  renameFile(stub: VantorelFileStub, name: string): Promise<void>;
  duplicateFile(stub: VantorelFileStub): Promise<void>;
  downloadRecord(stub: VantorelFileStub): Promise<void>;
  uploadFiles(files: File[]): Promise<void>;
  newFolderRefusal(): string | null;
}

const FilesPageContext = createContext<FilesPageValue | null>(null);

export function useFilesPage(): FilesPageValue {
  const value = useContext(FilesPageContext);
  if (!value) throw new Error('useFilesPage must be used within a FilesPageProvider');
  return value;
}

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

export function FilesPageProvider({ children }: { children: ReactNode }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const [params] = useSearchParams();
  const { config } = useAppConfig();
  const flags = storageFlags(config);
  const server = useServerStorage();
  const folders = useFolders();
  const library = useLibraryRecords();
  const storage = useOptionalIndexedDB();
  const { fileIds } = useAllFiles();
  const { actions: fileActions } = useFileActions();
  const selectors = useFileSelectors();
  const nav = useNavigationActions();
  const viewer = useViewerOptional();

  const currentTab = tabFromQuery(params.get('view'), flags.sharingEnabled);
  const [views, setViews] = useState<Partial<Record<FilesTab, TabViewState>>>({});
  const [viewMode, setViewMode] = useViewMode();
  const [folderNameDialog, setFolderNameDialog] = useState<FolderNameDialog | null>(null);
  const [moveDialog, setMoveDialog] = useState<FilesPageValue['moveDialog']>(null);
  const [deleteDialog, setDeleteDialog] = useState<FilesPageValue['deleteDialog']>(null);
  const [deleteFolderDialog, setDeleteFolderDialog] = useState<FilesPageValue['deleteFolderDialog']>(null);

  // The address names the folder; an unknown one is the root once folders have loaded.
  const addressed = folderIdFromPath(pathname);
  const folderFromAddress = addressed && (folders.loading || folders.foldersById.has(addressed)) ? addressed : null;
  const view: TabViewState = { ...DEFAULT_VIEW_STATE, ...views[currentTab], currentFolderId: folderFromAddress };
  const patchView = useCallback(
    (changes: Partial<TabViewState>) => setViews((all) => ({ ...all, [currentTab]: { ...DEFAULT_VIEW_STATE, ...all[currentTab], ...changes } })),
    [currentTab],
  );
  const setCurrentFolderId = folders.setCurrentFolderId;
  useEffect(() => setCurrentFolderId(folderFromAddress), [folderFromAddress, setCurrentFolderId]);

  const allFiles = library.records;
  const fileMap = useMemo(() => new Map(allFiles.map((r) => [r.id, r])), [allFiles]);
  const listing = useMemo(() => listLibrary(allFiles, folders.folders, currentTab, view), [allFiles, folders.folders, currentTab, view]);
  const fileCountsByFolder = useMemo(() => countByFolder(allFiles, folders.folders), [allFiles, folders.folders]);
  const inWorkbench = useMemo(() => new Set(fileIds), [fileIds]);
  const latest = useRef({ allFiles, fileMap, inWorkbench, view, currentTab });
  latest.current = { allFiles, fileMap, inWorkbench, view, currentTab };

  const go = (tab: FilesTab, folderId: FolderId | null) => navigate(filesAddress(tab, folderId));
  const fail = (error: unknown, fallback: string) => {
    console.error('[FilesPage]', error);
    folders.setError(error instanceof Error && error.message ? error.message : fallback);
  };
  const bump = () => storage?.bumpRevision();

  /** Local records and their history no one else needs leave this browser (and the workbench). */
  const removeFromDevice = async (ids: string[]) => {
    const ancestors = await fileStorage.orphanedAncestorIds(ids);
    const open = ids.filter((id) => latest.current.inWorkbench.has(id));
    if (open.length) await fileActions.removeFiles(open, true);
    const rest = [...ids.filter((id) => !open.includes(id)), ...ancestors];
    if (storage) await storage.deleteMultiple(rest);
    else await fileStorage.deleteMultipleVantorelFiles(rest);
  };

  /** Deletes this user's stored copies of the records on the server; those that could not be deleted are named. */
  const deleteOnServer = async (records: VantorelFileStub[]) => {
    const owned = [...new Map(records.filter(isOwnedStoredFile).map((r) => [String(r.remoteStorageId), r])).values()];
    const results = await Promise.allSettled(owned.map((r) => server.deleteStoredFile(r)));
    const failed = results.filter((r) => r.status === 'rejected').length;
    if (failed) folders.setError(t('filesPage.error.cloudDeleteFailed', "Couldn't delete {{count}} file(s) from the cloud.", { count: failed }));
  };

  const dropFromSelection = (ids: string[]) =>
    setViews((all) =>
      Object.fromEntries(Object.entries(all).map(([tab, v]) => [tab, { ...v, selectedFileIds: v!.selectedFileIds.filter((s) => !ids.includes(s)) }])),
    );

  const moveFilesTo: FilesPageValue['moveFilesTo'] = async (ids, target, options = {}) => {
    const records = ids.map((id) => latest.current.fileMap.get(id)).filter((r): r is VantorelFileStub => !!r);
    const local = records.filter((r) => r.remoteStorageId === undefined || r.remoteStorageId === null || r.remoteStorageId === '');
    const remote = records.filter((r) => !local.includes(r));
    const targetFolder = target ? folders.foldersById.get(target) : null;
    const failures: string[] = [];
    if (targetFolder && kindOf(targetFolder) !== 'server') {
      await fileStorage.moveFilesToFolder(local.map((r) => r.id), target);
      if (remote.length)
        showToast({
          alertType: 'warning',
          title: t('filesPage.moveIntoVirtualCloudSkipped', "{{count}} server file(s) were left in place. Server files can't live in browser-only folders.", {
            count: remote.length,
          }),
        });
    } else if (targetFolder || options.uploadToRoot) {
      for (const r of local) {
        try {
          await server.uploadFileChain(r);
          // The upload wrote the stored item's id into the browser's record; the move on the server needs it.
          const stored = await fileStorage.getVantorelFileStub(r.id);
          if (stored?.remoteStorageId === undefined || stored.remoteStorageId === null) throw new Error('The stored copy has no id.');
          remote.push(stored);
        } catch (e) {
          failures.push(`${r.name}: ${messageOf(e)}`);
        }
      }
      if (remote.length) {
        let reply: unknown;
        try {
          reply = await folderSyncService.bulkMoveFiles(remote.map((r) => r.remoteStorageId!), target);
        } catch (e) {
          const message = t('filesPage.moveFailed', 'Could not move files: {{message}}', { message: messageOf(e) });
          folders.setError(message);
          throw new Error(message);
        }
        const skipped = new Set(((reply as { skippedFileIds?: unknown[] })?.skippedFileIds ?? []).map(String));
        if (skipped.size)
          showToast({
            alertType: 'warning',
            title: t('filesPage.moveSkippedRemote', "{{count}} file(s) couldn't be moved on the server (no permission or already deleted).", { count: skipped.size }),
          });
        await fileStorage.moveFilesToFolder(remote.filter((r) => !skipped.has(String(r.remoteStorageId))).map((r) => r.id), target);
      }
    } else {
      await fileStorage.moveFilesToFolder(local.filter((r) => r.folderId).map((r) => r.id), null);
    }
    bump();
    library.refresh();
    if (failures.length) throw new Error(failures.join('\n'));
  };

  const value: FilesPageValue = {
    allFiles,
    fileMap,
    loading: library.loading,
    fileCountsByFolder,
    currentTab,
    view,
    listing,
    viewMode,
    inWorkbench,
    pageError: folders.error ?? library.error,
    setPageError: folders.setError,
    refresh: () => {
      library.refresh();
      void folders.refresh();
    },
    setCurrentTab: (tab) => go(tab, tab === currentTab ? null : (views[tab]?.currentFolderId ?? null)),
    openFolder: (id) => {
      patchView({ currentFolderId: id });
      go(currentTab, id);
    },
    setSearch: (search) => patchView({ search }),
    setSortMode: (sortMode) => patchView({ sortMode }),
    setOriginFilter: (originFilter) => patchView({ originFilter }),
    setTypeFilter: (typeFilter) => patchView({ typeFilter }),
    setSelectedFileIds: (selectedFileIds) => patchView({ selectedFileIds }),
    clearSelection: () => patchView({ selectedFileIds: [] }),
    setViewMode,

    folderNameDialog,
    newFolderRefusal: () => {
      if (currentTab !== 'all' && currentTab !== 'cloud') return t('filesPage.newFolderTabUnavailable', 'Switch to Ludrin Rivor library to create folders.');
      const parent = view.currentFolderId ? folders.foldersById.get(view.currentFolderId) : null;
      // Without server storage, folders at the root live in this browser.
      if (!parent && !flags.storageEnabled) return null;
      if (!parent || kindOf(parent) === 'server') {
        if (!flags.storageEnabled) return t('filesPage.newFolderStorageDisabled', "Server folder storage isn't enabled.");
        if (!folders.serverReachable) return t('filesPage.syncError.network', 'Could not reach the server.');
      }
      return null;
    },
    openNewFolderDialog: (parentId = view.currentFolderId, kind) => {
      const refusal = value.newFolderRefusal();
      if (refusal) return void showToast({ alertType: 'warning', title: refusal });
      setFolderNameDialog({ mode: 'new', parentId, kind: kind ?? (parentId || flags.storageEnabled ? undefined : 'virtual') });
    },
    openRenameFolderDialog: (folder) => setFolderNameDialog({ mode: 'rename', folder }),
    closeFolderNameDialog: () => setFolderNameDialog(null),
    submitFolderName: async (raw) => {
      const name = raw.trim().slice(0, 120);
      const dialog = folderNameDialog;
      if (!name || !dialog) return;
      if (dialog.mode === 'rename' && dialog.folder) await folders.renameFolder(dialog.folder.id, name);
      else {
        const folder = await folders.createFolder(name, dialog.parentId ?? null, dialog.kind);
        value.openFolder(folder.id);
      }
      setFolderNameDialog(null);
    },

    moveDialog,
    promptMoveFiles: (ids) => setMoveDialog({ fileIds: ids }),
    promptMoveFolder: (id) => setMoveDialog({ folderId: id }),
    closeMoveDialog: () => setMoveDialog(null),
    moveFilesTo,
    moveFolderTo: async (id, parentId) => {
      const folder = folders.foldersById.get(id);
      const parent = parentId ? folders.foldersById.get(parentId) : null;
      if (!folder || id === parentId) return;
      if (parentId && folders.isDescendant(parentId, id)) throw new Error(t('filesPage.cycleBlocked', "Can't move a folder into one of its own subfolders."));
      if (parent && kindOf(parent) !== kindOf(folder))
        throw new Error(t('filesPage.moveAcrossKindsBlocked', "These folders live in different places, so one can't go inside the other."));
      await folders.moveFolder(id, parentId);
    },

    removeFiles: (ids) => {
      const records = ids.map((id) => latest.current.fileMap.get(id)).filter((r): r is VantorelFileStub => !!r);
      if (records.length === 0) return;
      const owned = records.filter(isOwnedStoredFile);
      if (owned.length === 0) {
        // Only this browser holds them: gone at once from the list, deleted after a few seconds unless undone.
        dropFromSelection(ids);
        void deleteWithUndo(
          records.map((r) => r.id),
          records.map((r) => r.name),
          async () => {
            await removeFromDevice(records.map((r) => r.id));
            library.refresh();
          },
        ).catch((e) => console.error('[FilesPage] delete failed', e));
        return;
      }
      setDeleteDialog({ fileIds: records.map((r) => r.id), choice: records.some((r) => library.browserIds.has(r.id)) });
    },
    deleteDialog,
    closeDeleteDialog: () => setDeleteDialog(null),
    confirmRemoveFiles: async (scope) => {
      const ids = deleteDialog?.fileIds ?? [];
      const records = ids.map((id) => latest.current.fileMap.get(id)).filter((r): r is VantorelFileStub => !!r);
      if (scope !== 'device') await deleteOnServer(records);
      if (scope !== 'cloud') await removeFromDevice(records.map((r) => r.id));
      dropFromSelection(ids);
      setDeleteDialog(null);
      library.refresh();
    },

    deleteFolderDialog,
    promptDeleteFolder: (folder) => {
      const inside = new Set(subtreeIds(folder.id, folders.folders));
      const fileCount = latest.current.allFiles.filter((r) => r.folderId && inside.has(r.folderId)).length;
      setDeleteFolderDialog({ folder, fileCount });
    },
    deleteFolder: async (folder, deleteContents) => {
      if (deleteContents) {
        const inside = new Set(subtreeIds(folder.id, folders.folders));
        const records = latest.current.allFiles.filter((r) => r.folderId && inside.has(r.folderId));
        // "Also delete" means the stored copies too, not only this browser's records of them.
        await deleteOnServer(records);
        if (records.length) await removeFromDevice(records.map((r) => r.id));
      }
      await folders.deleteFolder(folder.id);
      if (view.currentFolderId && !folders.foldersById.has(view.currentFolderId)) go(currentTab, null);
      if (view.currentFolderId && subtreeIds(folder.id, folders.folders).includes(view.currentFolderId)) go(currentTab, null);
      setDeleteFolderDialog(null);
      bump();
      library.refresh();
    },
    closeDeleteFolderDialog: () => setDeleteFolderDialog(null),
    setFolderAppearance: async (id, appearance) => {
      await folders.updateFolderAppearance(id, appearance);
    },

    openFiles: (ids) =>
      nav.requestNavigation(() => {
        void (async () => {
          const records = ids.map((id) => latest.current.fileMap.get(id)).filter((r): r is VantorelFileStub => !!r);
          const serverStubs = records.filter((r) => !latest.current.inWorkbench.has(r.id) && !library.browserIds.has(r.id));
          let opened: string[] = [];
          if (serverStubs.length) {
            const brought = await server.openServerStubs(serverStubs);
            if (!brought) return library.refresh();
            opened = brought;
          }
          const browser = records.filter((r) => !serverStubs.includes(r));
          const toAdd = browser.filter((r) => !latest.current.inWorkbench.has(r.id));
          if (toAdd.length) await fileActions.addVantorelFileStubs(toAdd, { selectFiles: false });
          const all = [...browser.map((r) => r.id), ...opened];
          if (all.length === 1) {
            viewer?.setActiveFileId(all[0]);
            nav.restoreWorkbench('viewer');
          } else nav.restoreWorkbench('fileEditor');
          navigate('/');
        })().catch((e) => fail(e, t('filesPage.openFailed', 'Could not open the file.')));
      }),
    renameFile: async (stub, name) => {
      await renameRecord(stub, name, { has: (id) => latest.current.inWorkbench.has(id), update: fileActions.updateVantorelFileStub });
      bump();
    },
    duplicateFile: async (stub) => {
      await duplicateRecord(stub, selectors.getFile(stub.id) ?? null, latest.current.allFiles.map((r) => r.name));
      bump();
    },
    downloadRecord: async (stub) => {
      const file = selectors.getFile(stub.id) ?? (await fileStorage.getVantorelFile(stub.id)) ?? (stub.remoteStorageId ? await server.downloadStoredFile(stub) : null);
      if (!file) throw new Error(`${stub.name} is no longer available.`);
      await downloadFile(file, stub.name, stub.localFilePath);
    },
    uploadFiles: async (files) => {
      const folderId = currentTab === 'all' || currentTab === 'cloud' ? view.currentFolderId : null;
      try {
        for (const file of files) {
          const stub = createNewStub(file);
          stub.folderId = folderId;
          await fileStorage.storeVantorelFile(wrapAsVantorelFile(file, stub.id), stub);
        }
        // Files kept in this browser outside a folder are listed under Recents only; say where they went.
        if (files.length && folderId === null && currentTab !== 'recent')
          showToast({ alertType: 'neutral', title: t('filesPage.dropIntoRecents', 'Files appear in Recents. Organize them into folders any time.') });
      } catch (e) {
        fail(e, t('filesPage.uploadFailed', 'Could not upload files.'));
      } finally {
        bump();
      }
    },
  };

  return <FilesPageContext.Provider value={value}>{children}</FilesPageContext.Provider>;
}
