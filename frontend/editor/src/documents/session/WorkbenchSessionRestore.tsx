import { useContext, useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { showToast } from '../../app/toast';
import i18n from '../../app/i18n/instance';
import { useAccountSession } from '../../services/auth/useAccountSession';
import { FileContextInstance, type FileContextValue } from '../fileContext/FileContextProvider';
import { fileStorage } from '../storage/fileStorage';
import {
  chainIdOf,
  endViewRestore,
  hashUserId,
  isSignInPath,
  readSessionRecord,
  removeSessionRecord,
  resolveRecordIds,
  startViewRestore,
  writeSessionRecord,
  type StubSource,
} from './sessionRecord';
import { SessionNavigationContext, type SessionNavigation } from './sessionNavigation';

export const SAVE_DEBOUNCE_MS = 300;
export const VIEW_SETTLE_MS = 250;
export const VIEW_WAIT_IDLE_MS = 5000;
const RESTORABLE_VIEWS = ['viewer', 'fileEditor', 'pageEditor'];

const currentPath = () => (typeof window === 'undefined' ? '/' : window.location.pathname);

/** Resolves once `count` of the added files have their bytes, or 5 s pass without one more arriving. */
function waitForLoadedFiles(ctx: FileContextValue, ids: string[]): Promise<void> {
  const loaded = () => ids.filter((id) => ctx.selectors.getFile(id)).length;
  return new Promise((resolve) => {
    let last = loaded();
    if (last >= ids.length) {
      resolve();
      return;
    }
    let timer = setTimeout(finish, VIEW_WAIT_IDLE_MS);
    const unsubscribe = ctx.store.subscribe(() => {
      const now = loaded();
      if (now >= ids.length) finish();
      else if (now > last) {
        last = now;
        clearTimeout(timer);
        timer = setTimeout(finish, VIEW_WAIT_IDLE_MS);
      }
    });
    function finish() {
      clearTimeout(timer);
      unsubscribe();
      resolve();
    }
  });
}

interface RestoreOutcome {
  /** The user id the restored record belonged to, kept while the session cannot confirm the user. */
  heldUserId: string | null;
}

async function restoreSession(
  ctx: FileContextValue,
  nav: SessionNavigation,
  userHash: string | null,
  offline: boolean,
  source: StubSource,
): Promise<RestoreOutcome> {
  const record = readSessionRecord();
  if (!record || record.fileIds.length === 0) return { heldUserId: null };
  if (record.userId !== userHash) {
    // Offline, the signed-in user is not known: the record stays (and is restored) rather than being
    // thrown away. A different known user never sees it.
    if (!(offline && userHash === null)) {
      removeSessionRecord();
      return { heldUserId: null };
    }
  }
  const heldUserId = record.userId;
  let viewToken: number | null = null;
  try {
    const resolved = await resolveRecordIds(record.fileIds, source);
    const state = ctx.store.getState();
    const openChains = new Set(state.files.ids.map((id) => state.files.byId[id]).filter(Boolean).map((s) => chainIdOf(s!)));
    const toAdd = record.fileIds
      .map((id) => resolved.get(id))
      .filter((stub): stub is NonNullable<typeof stub> => !!stub && !openChains.has(chainIdOf(stub)));
    if (toAdd.length > 0) {
      const wasEmpty = state.files.ids.length === 0;
      if (wasEmpty && !currentPath().startsWith('/files') && RESTORABLE_VIEWS.includes(record.workbench)) {
        viewToken = startViewRestore();
      }
      const addedIds = await ctx.actions.addVantorelFileStubs(toAdd);
      const after = ctx.store.getState().files.ids;
      if (wasEmpty && after.length === addedIds.length && after.every((id) => addedIds.includes(id))) {
        const selected = record.selectedFileIds
          .map((id) => resolved.get(id)?.id)
          .filter((id): id is string => !!id && addedIds.includes(id));
        if (selected.length > 0) ctx.actions.setSelectedFiles(selected);
        const active = record.activeFileId ? resolved.get(record.activeFileId)?.id : undefined;
        if (active && addedIds.includes(active)) nav.setActiveFileId(active);
        if (viewToken !== null) {
          nav.setWorkbench(record.workbench);
          await waitForLoadedFiles(ctx, addedIds);
          await new Promise((resolve) => setTimeout(resolve, VIEW_SETTLE_MS));
        }
      }
    }
    if (resolved.size < record.fileIds.length) {
      showToast({
        alertType: 'warning',
        title:
          resolved.size === 0
            ? i18n.t('workbench.sessionRestore.none', 'Your previous files are no longer stored on this device.')
            : i18n.t('workbench.sessionRestore.partial', 'Restored {{restored}} of {{total}} files. The rest are no longer stored on this device.', {
                restored: resolved.size,
                total: record.fileIds.length,
              }),
      });
    }
  } finally {
    if (viewToken !== null) endViewRestore(viewToken);
  }
  return { heldUserId };
}

/**
 * Remembers the workbench's files per browser tab and brings them back after a reload. Renders
 * nothing; mounted inside the file context and the navigation, after sign-in.
 */
export interface SessionAccount {
  user: { id: string } | null;
  loading: boolean;
  offline: boolean;
}

export function WorkbenchSessionRestore({ source = fileStorage, account }: { source?: StubSource; account?: SessionAccount }) {
  const ctx = useContext(FileContextInstance);
  const nav = useContext(SessionNavigationContext);
  const signedIn = useAccountSession();
  const { user, loading, offline } = account ?? signedIn;
  const userId = user?.id ?? null;
  // undefined while the hash is being computed.
  const [userHash, setUserHash] = useState<string | null | undefined>(undefined);
  const [restored, setRestored] = useState(false);
  const started = useRef(false);
  const mounted = useRef(false);
  const heldUserId = useRef<string | null>(null);
  const navState = useSyncExternalStore(
    nav.subscribe,
    () => `${nav.getWorkbench()}\u0000${nav.getActiveFileId() ?? ''}`,
  );

  useEffect(() => {
    document.documentElement.setAttribute('data-workbench-restore', 'true');
  }, []);

  // The restore outlives a quick unmount (it runs once per page): it must not set state afterwards.
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    let live = true;
    if (loading) setUserHash(undefined);
    else if (userId === null) setUserHash(null);
    else {
      setUserHash(undefined);
      void hashUserId(userId).then((hash) => live && setUserHash(hash));
    }
    return () => {
      live = false;
    };
  }, [loading, userId]);

  // Restore once per page, when the sign-in state is known.
  useEffect(() => {
    if (!ctx || started.current || loading || userHash === undefined || isSignInPath(currentPath())) return;
    started.current = true;
    restoreSession(ctx, nav, userHash, offline, source)
      .then((outcome) => {
        heldUserId.current = outcome.heldUserId;
      })
      .catch((error) => console.error('[SessionRestore] restoring the workbench failed:', error))
      .finally(() => {
        if (mounted.current) setRestored(true);
      });
  }, [ctx, nav, loading, userHash, offline, source]);

  // Saving: after the restore, debounced on file changes, at once on view, active file or user changes.
  useEffect(() => {
    if (!ctx || !restored || userHash === undefined) return;
    const save = () => {
      if (isSignInPath(currentPath())) return;
      const { files, ui } = ctx.store.getState();
      const chain = (id: string) => {
        const stub = files.byId[id];
        return stub ? chainIdOf(stub) : null;
      };
      const active = nav.getActiveFileId();
      const activeChain = active ? chain(active) : null;
      // While offline the user cannot be confirmed: the record keeps the owner it was restored for.
      const owner = offline && userHash === null ? heldUserId.current : userHash;
      writeSessionRecord({
        v: 2,
        fileIds: files.ids.map(chain).filter((id): id is string => id !== null),
        selectedFileIds: ui.selectedFileIds.map(chain).filter((id): id is string => id !== null),
        workbench: nav.getWorkbench(),
        ...(activeChain ? { activeFileId: activeChain } : {}),
        userId: owner,
      });
    };
    save();
    let timer: ReturnType<typeof setTimeout> | undefined;
    let files = ctx.store.getState();
    const unsubscribe = ctx.store.subscribe(() => {
      const next = ctx.store.getState();
      if (next === files) return;
      files = next;
      clearTimeout(timer);
      timer = setTimeout(save, SAVE_DEBOUNCE_MS);
    });
    return () => {
      clearTimeout(timer);
      unsubscribe();
      save();
    };
  }, [ctx, nav, restored, userHash, offline, navState]);

  return null;
}
