import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useLocation } from 'react-router';
import i18n from '../../app/i18n/instance';
import { useAppConfig } from '../../app/config/AppConfigProvider';
import { useAccountSession } from '../../services/auth/useAccountSession';
import { createFileId } from '../fileIdentity';
import { fileStorage } from '../storage/fileStorage';
import { useOptionalIndexedDB } from '../storage/IndexedDBProvider';
import {
  breadcrumbsFor,
  buildFolderTree,
  colorForName,
  diskFolderChain,
  errorStatusOf,
  folderErrorText,
  isDescendant as isDescendantOf,
  kindOf,
  subtreeIds,
  type Breadcrumb,
  type FolderId,
  type FolderKind,
  type FolderRecord,
  type FolderTreeNode,
} from './folderRecord';
import { folderStorage, localFolderStorage, virtualFolderStorage } from './folderStores';
import { folderSyncService, type FolderChanges, type FolderSyncService } from './folderSyncService';

export type PullResult = { ok: true } | { ok: false; reason: 'endpoint-missing' | 'server' | 'client' | 'network' };

export interface FoldersValue {
  folders: FolderRecord[];
  foldersById: Map<FolderId, FolderRecord>;
  tree: FolderTreeNode[];
  loading: boolean;
  error: string | null;
  setError(error: string | null): void;
  serverReachable: boolean;
  currentFolderId: FolderId | null;
  setCurrentFolderId(id: FolderId | null): void;
  breadcrumbs: Breadcrumb[];
  refresh(): Promise<void>;
  pullFromServer(): Promise<PullResult>;
  createFolder(name: string, parentId?: FolderId | null, kind?: FolderKind): Promise<FolderRecord>;
  mountLocalFolder(directory: string, name: string): Promise<FolderRecord>;
  registerDiskSubfolders(parentId: FolderId, folders: FolderRecord[]): void;
  resolveDiskFolder(id: FolderId): boolean;
  renameFolder(id: FolderId, name: string): Promise<FolderRecord | null>;
  moveFolder(id: FolderId, parentId: FolderId | null): Promise<FolderRecord | null>;
  updateFolderAppearance(id: FolderId, appearance: { color?: string | null; icon?: string | null }): Promise<FolderRecord | null>;
  deleteFolder(id: FolderId): Promise<FolderId[]>;
  getChildFolderIds(parentId: FolderId | null): FolderId[];
  isDescendant(id: FolderId, ancestorId: FolderId | null): boolean;
}

const FolderContext = createContext<FoldersValue | null>(null);

/** Pages where nobody is signed in yet; the provider does not reach for the server there. */
const SIGN_IN_PATHS = ['/login', '/signup', '/auth', '/invite', '/forgot-password', '/reset-password', '/oauth/consent'];


const sameRegistered = (a: FolderRecord[] | undefined, b: FolderRecord[]) =>
  !!a && a.length === b.length && a.every((f, i) => f.id === b[i].id && f.name === b[i].name);

export function FolderProvider({ children, sync = folderSyncService }: { children: ReactNode; sync?: FolderSyncService }) {
  const [stored, setStored] = useState<FolderRecord[]>([]);
  const [disk, setDisk] = useState<Map<FolderId, FolderRecord[]>>(() => new Map());
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [serverReachable, setServerReachable] = useState(false);
  const [currentFolderId, setCurrentFolderId] = useState<FolderId | null>(null);
  const storage = useOptionalIndexedDB();
  const bump = useRef<() => void>(() => {});
  bump.current = storage?.bumpRevision ?? (() => {});
  const pullGeneration = useRef(0);
  const pulling = useRef<Promise<PullResult> | null>(null);
  const latest = useRef({ stored, disk });
  latest.current = { stored, disk };

  // Store reads can finish after the provider is gone (a closed window, a test that ended): their results are dropped.
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const refresh = useCallback(async () => {
    const generation = pullGeneration.current;
    try {
      const [server, virtual, local] = await Promise.all([
        folderStorage.getAllFolders(),
        virtualFolderStorage.getAllFolders(),
        localFolderStorage.getAllFolders(),
      ]);
      if (!alive.current) return;
      setStored((previous) =>
        // A pull that finished while the stores were read has the newer server folders.
        pullGeneration.current !== generation
          ? [...previous.filter((f) => kindOf(f) === 'server'), ...virtual, ...local]
          : [...server, ...virtual, ...local],
      );
    } catch (e) {
      if (!alive.current) return;
      console.error('[FolderContext] cache read failed', e);
      setError(e instanceof Error ? e.message : String(e));
    }
    if (alive.current) setLoading(false);
  }, []);

  useEffect(() => void refresh(), [refresh]);

  const detachFiles = useCallback(async (ids: FolderId[], log: string) => {
    if (ids.length === 0) return;
    try {
      await fileStorage.clearFolderForFiles(ids);
      bump.current();
    } catch (e) {
      console.warn(log, e);
      throw e;
    }
  }, []);

  const dropFromState = useCallback((ids: FolderId[]) => {
    const gone = new Set(ids);
    setStored((list) => list.filter((f) => !gone.has(f.id)));
    setCurrentFolderId((current) => (current && gone.has(current) ? null : current));
  }, []);

  const pullFromServer = useCallback((): Promise<PullResult> => {
    if (pulling.current) return pulling.current;
    const run = (async (): Promise<PullResult> => {
      let folders: FolderRecord[];
      try {
        folders = await sync.list();
      } catch (e) {
        const status = errorStatusOf(e);
        setServerReachable(false);
        if (status === 404) return { ok: false, reason: 'endpoint-missing' };
        if (status === undefined || status >= 500) {
          console.warn('[FolderContext] pullFromServer failed', e);
          setError(i18n.t('filesPage.error.folderSyncFailed', 'Folder sync failed: {{message}}', { message: folderErrorText(e) }));
        }
        return { ok: false, reason: status === undefined ? 'network' : status >= 500 ? 'server' : 'client' };
      }
      try {
        await folderStorage.replaceAll(folders);
      } catch (e) {
        console.warn('[FolderContext] cache replace failed', e);
      }
      pullGeneration.current += 1;
      setStored((list) => [...folders, ...list.filter((f) => kindOf(f) !== 'server')]);
      setServerReachable(true);
      setError(null);
      await refresh();
      return { ok: true };
    })();
    pulling.current = run;
    void run.finally(() => {
      if (pulling.current === run) pulling.current = null;
    });
    return run;
  }, [sync, refresh]);

  /** A server folder the server no longer knows: it and its subtree leave the browser. */
  const forgetServerFolder = useCallback(
    async (id: FolderId): Promise<FolderId[]> => {
      const ids = subtreeIds(id, latest.current.stored);
      dropFromState(ids);
      await folderStorage.removeFolders(ids).catch((e) => console.warn('[FolderContext] stale cache cleanup', e));
      await detachFiles(ids, '[FolderContext] stale file-folder cleanup').catch(() => undefined);
      await refresh();
      void pullFromServer();
      return ids;
    },
    [dropFromState, detachFiles, refresh, pullFromServer],
  );

  /** Runs a server call; a 404 about a folder forgets it (answering null), other failures are kept and passed on. */
  const serverCall = useCallback(
    async <T,>(call: () => Promise<T>, folderId?: FolderId): Promise<T | null> => {
      try {
        const result = await call();
        setServerReachable(true);
        setError(null);
        return result;
      } catch (e) {
        const status = errorStatusOf(e);
        if (status === 404 && folderId) {
          await forgetServerFolder(folderId);
          return null;
        }
        setServerReachable(status !== undefined && status >= 400 && status < 500);
        setError(folderErrorText(e, i18n.t('filesPage.error.folderOperationFailed', 'Folder operation failed')));
        throw e;
      }
    },
    [forgetServerFolder],
  );

  const putServerFolder = useCallback(
    async (folder: FolderRecord) => {
      setStored((list) => [...list.filter((f) => f.id !== folder.id), folder]);
      await folderStorage.upsertFolder(folder).catch((e) => console.warn('[FolderContext] cache update after mutation', e));
      await refresh();
    },
    [refresh],
  );

  const folders = useMemo(() => {
    const known = new Set(stored.map((f) => f.id));
    const extra = [...disk.values()].flat().filter((f) => !known.has(f.id) && (known.add(f.id), true));
    return [...stored, ...extra];
  }, [stored, disk]);
  const foldersById = useMemo(() => new Map(folders.map((f) => [f.id, f])), [folders]);
  const byIdRef = useRef(foldersById);
  byIdRef.current = foldersById;

  const folderOf = (id: FolderId) => {
    const folder = byIdRef.current.get(id);
    if (!folder) throw new Error(`Unknown folder: ${id}`);
    return folder;
  };

  const updateServer = (id: FolderId, changes: FolderChanges) =>
    serverCall(() => sync.update(id, changes), id).then(async (folder) => {
      if (folder) await putServerFolder(folder);
      return folder;
    });

  const updateVirtual = async (run: () => Promise<FolderRecord | null>) => {
    const folder = await run();
    await refresh();
    return folder;
  };

  const currentRef = useRef(currentFolderId);
  currentRef.current = currentFolderId;

  const value: FoldersValue = {
    folders,
    foldersById,
    tree: useMemo(() => buildFolderTree(folders), [folders]),
    loading,
    error,
    setError,
    serverReachable,
    currentFolderId,
    setCurrentFolderId,
    breadcrumbs: useMemo(() => breadcrumbsFor(currentFolderId, foldersById, i18n.t('filesPage.allFilesCrumb', 'All files')), [currentFolderId, foldersById]),
    refresh,
    pullFromServer,

    async createFolder(name, parentId = currentRef.current, kind) {
      const parent = parentId ? folderOf(parentId) : null;
      const chosen: FolderKind = parent ? kindOf(parent) : (kind ?? 'server');
      if (chosen === 'virtual') {
        const folder = await virtualFolderStorage.createFolder(name, parentId ?? null);
        await refresh();
        return folder;
      }
      if (chosen === 'local') {
        if (!parent) throw new Error(i18n.t('filesPage.error.createOutsideMount', 'Cannot create a folder outside a mounted directory'));
        throw new Error(i18n.t('filesPage.error.diskFoldersUnsupported', 'This build cannot create folders on disk'));
      }
      const folder = await serverCall(
        () => sync.create({ id: createFileId(), name, parentFolderId: parentId ?? null, color: colorForName(name) }),
        parentId ?? undefined,
      );
      if (!folder) throw new Error('createFolder unexpectedly returned null');
      await putServerFolder(folder);
      return folder;
    },

    async mountLocalFolder(directory, name) {
      const folder = await localFolderStorage.mountDirectory(directory, name);
      await refresh();
      return folder;
    },

    registerDiskSubfolders(parentId, list) {
      setDisk((map) => {
        if (sameRegistered(map.get(parentId), list)) return map;
        const next = new Map(map);
        next.set(parentId, list);
        return next;
      });
    },

    resolveDiskFolder(id) {
      const chain = diskFolderChain(id, latest.current.stored);
      if (!chain) return false;
      setDisk((map) => {
        const next = new Map(map);
        for (const step of chain) {
          const siblings = next.get(step.parentFolderId!) ?? [];
          if (!siblings.some((f) => f.id === step.id)) next.set(step.parentFolderId!, [...siblings, step]);
        }
        return next;
      });
      return true;
    },

    async renameFolder(id, name) {
      const folder = folderOf(id);
      if (kindOf(folder) === 'local') throw new Error(i18n.t('filesPage.error.renameLocalFolder', 'A local folder takes its name from its directory'));
      if (kindOf(folder) === 'virtual') return updateVirtual(() => virtualFolderStorage.updateFolder(id, { name }));
      return updateServer(id, { name });
    },

    async moveFolder(id, parentId) {
      const folder = folderOf(id);
      if (kindOf(folder) === 'local') throw new Error(i18n.t('filesPage.error.moveLocalFolder', 'A local folder sits where its directory sits'));
      if (parentId && kindOf(folderOf(parentId)) !== kindOf(folder))
        throw new Error(i18n.t('filesPage.error.moveAcrossKinds', 'Folders can only move within their own kind'));
      if (kindOf(folder) === 'virtual') return updateVirtual(() => virtualFolderStorage.moveFolder(id, parentId));
      return updateServer(id, { reparent: true, parentFolderId: parentId });
    },

    async updateFolderAppearance(id, { color, icon }) {
      const folder = folderOf(id);
      if (kindOf(folder) === 'local') throw new Error(i18n.t('filesPage.error.recolourLocalFolder', 'Local folders cannot be recoloured yet'));
      if (kindOf(folder) === 'virtual')
        return updateVirtual(() => virtualFolderStorage.updateFolder(id, { color: color ?? undefined, icon: icon ?? undefined }));
      return updateServer(id, { color, icon });
    },

    async deleteFolder(id) {
      const folder = folderOf(id);
      const kind = kindOf(folder);
      if (kind === 'local') {
        if (id.startsWith('disk:'))
          throw new Error(i18n.t('filesPage.error.removeDiskSubfolder', 'Subfolders of a mounted directory are removed on disk'));
        await localFolderStorage.removeFolder(id);
        dropFromState([id]);
        await refresh();
        return [id];
      }
      if (kind === 'virtual') {
        const removed = await virtualFolderStorage.deleteFolder(id);
        dropFromState(removed);
        await detachFiles(removed, '[FolderContext] virtual folder file cleanup').catch(() => undefined);
        await refresh();
        return removed;
      }
      const removed = await serverCall(() => sync.delete(id), id);
      if (removed === null) return [id];
      const ids = removed.length ? removed : [id];
      dropFromState(ids);
      await Promise.all([
        folderStorage.removeFolders(ids).catch((e) => console.warn('[FolderContext] folder cache cleanup failed after server delete', e)),
        detachFiles(ids, '[FolderContext] file folderId cleanup failed after server delete').catch(() =>
          setError(i18n.t('filesPage.error.folderDetachFailed', "Folder was deleted, but some files couldn't be detached locally. Refresh to fix.")),
        ),
      ]);
      await refresh();
      return ids;
    },

    getChildFolderIds: (parentId) => folders.filter((f) => (f.parentFolderId ?? null) === parentId).map((f) => f.id),
    isDescendant: (id, ancestorId) => isDescendantOf(id, ancestorId, foldersById),
  };

  // Server folders are pulled once storage is on, outside the sign-in pages, for a signed-in user.
  const { config } = useAppConfig();
  const { pathname } = useLocation();
  const { user, isAnonymous } = useAccountSession();
  const storageOn = config?.storageEnabled === true;
  const signInPage = SIGN_IN_PATHS.some((p) => pathname.startsWith(p));
  const userId = user && !isAnonymous ? user.id : null;
  useEffect(() => {
    if (storageOn && !signInPage && userId) void pullFromServer();
  }, [storageOn, signInPage, userId, pullFromServer]);

  return <FolderContext.Provider value={value}>{children}</FolderContext.Provider>;
}

export function useFolders(): FoldersValue {
  const value = useContext(FolderContext);
  if (!value) throw new Error('useFolders must be used within a FolderProvider');
  return value;
}

export function useOptionalFolders(): FoldersValue | null {
  return useContext(FolderContext);
}
