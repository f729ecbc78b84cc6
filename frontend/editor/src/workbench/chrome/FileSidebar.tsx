import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { ActionIcon, Icon } from '../../app/kit';
import { showToast } from '../../app/toast';
import { openInNewWindow } from '../../desktop/nativeFileIntake';
import { useAddFilesProgress, useAllFiles, useFileActions, useFileSelectors } from '../../documents';
import type { VantorelFileStub } from '../../documents/fileIdentity';
import { duplicateRecord, renameRecord } from '../files/libraryRecords';
import { fileStorage } from '../../documents/storage/fileStorage';
import { useOptionalIndexedDB, useStorageRevision } from '../../documents/storage/IndexedDBProvider';
import { useViewerOptional } from '../../viewer/context/ViewerContext';
import { useNavigationActions, useNavigationState } from '../navigation/NavigationContext';
import { FileSidebarItem, type FileSidebarItemActions } from './FileSidebarItem';
import {
  ADD_PROGRESS_MIN_FILES,
  FILE_SIDEBAR_COLLAPSED_KEY,
  createRefreshThrottle,
  groupLibrary,
  groupRows,
  libraryFiles,
  type LibraryGroupId,
} from './fileSidebarModel';
import { useOpenFromComputer } from './useOpenFromComputer';
import { useOptionalFilesModal } from '../chooser/FilesModalProvider';

/** The scope the global search takes from the sidebar's search button. */
export const SEARCH_FILES_EVENT_DETAIL = { scopes: ['files'] } as const;

/** Stored leaves and workbench leaves, read from storage at most once per refresh gap after a change. */
export function useLibraryFiles(): VantorelFileStub[] {
  const storage = useOptionalIndexedDB();
  const revision = useStorageRevision();
  const { fileStubs, fileIds } = useAllFiles();
  const [stored, setStored] = useState<VantorelFileStub[]>([]);
  const generation = useRef(0);
  const throttle = useMemo(
    () =>
      createRefreshThrottle(() => {
        const run = ++generation.current;
        fileStorage
          .getAllVantorelFileStubs()
          .then((stubs) => {
            if (run === generation.current) setStored(stubs);
          })
          .catch((error) => console.warn('[FileSidebar] refresh failed', error));
      }),
    [],
  );
  useEffect(
    () => () => {
      throttle.cancel();
      generation.current += 1;
    },
    [throttle],
  );
  const idsKey = fileIds.join('|');
  useEffect(() => {
    if (storage) throttle.trigger();
  }, [storage, throttle, revision, idsKey]);
  useEffect(() => fileStorage.onUnreadableRecord(() => throttle.trigger()), [throttle]);
  return useMemo(() => libraryFiles(storage ? stored : [], fileStubs), [storage, stored, fileStubs]);
}

function readCollapsed(): boolean {
  try {
    return localStorage.getItem(FILE_SIDEBAR_COLLAPSED_KEY) === 'true';
  } catch {
    return false;
  }
}

export interface FileSidebarProps {
  /** The cloud-drive import; the button shows only when it is configured. */
  onOpenGoogleDrive?: () => void;
}

/** The "PDF Library" beside the rail: the library's current files with their actions. */
export function FileSidebar({ onOpenGoogleDrive }: FileSidebarProps) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const [collapsed, setCollapsed] = useState(readCollapsed);
  const [expanded, setExpanded] = useState<Partial<Record<LibraryGroupId, boolean>>>({});
  const files = useLibraryFiles();
  const { fileIds, fileStubs } = useAllFiles();
  const { actions: fileActions } = useFileActions();
  const selectors = useFileSelectors();
  const storage = useOptionalIndexedDB();
  const progress = useAddFilesProgress();
  const openFromComputer = useOpenFromComputer();
  const filesModal = useOptionalFilesModal();
  const { workbench } = useNavigationState();
  const nav = useNavigationActions();
  const viewer = useViewerOptional();
  const activeId = workbench === 'viewer' ? (viewer?.activeFileId ?? fileIds[0] ?? null) : null;

  const toggleCollapsed = () => {
    const next = !collapsed;
    setCollapsed(next);
    try {
      localStorage.setItem(FILE_SIDEBAR_COLLAPSED_KEY, String(next));
    } catch {
      /* storage blocked: the state holds for this page */
    }
  };

  const latest = useRef({ fileIds, fileStubs, files });
  latest.current = { fileIds, fileStubs, files };

  const actions = useMemo<FileSidebarItemActions>(() => {
    const inWorkbench = (id: string) => latest.current.fileIds.includes(id);
    const fail = (title: string, error: unknown) => {
      console.error('[FileSidebar]', title, error);
      showToast({ alertType: 'error', title });
    };
    return {
      open: (stub) =>
        nav.requestNavigation(() => {
          void (async () => {
            if (!inWorkbench(stub.id)) await fileActions.addVantorelFileStubs([stub], { selectFiles: false });
            viewer?.setActiveFileId(stub.id);
            // The guard has already been passed.
            nav.restoreWorkbench('viewer');
          })().catch((error) => fail(t('fileSidebar.openFailed', 'Could not open the file.'), error));
        }),
      close: (stub) =>
        nav.requestNavigation(() => {
          const rest = latest.current.fileIds.filter((id) => id !== stub.id);
          void fileActions.removeFiles([stub.id], false);
          if (rest.length === 0) nav.restoreWorkbench('fileEditor');
          else viewer?.setActiveFileId(rest[0]);
        }),
      rename: async (stub, name) => {
        await renameRecord(stub, name, { has: inWorkbench, update: fileActions.updateVantorelFileStub });
        storage?.bumpRevision();
      },
      duplicate: (stub) =>
        void (async () => {
          await duplicateRecord(stub, selectors.getFile(stub.id) ?? null, latest.current.files.map((f) => f.name));
          storage?.bumpRevision();
        })().catch((error) => fail(t('fileSidebar.duplicateFailed', 'Could not duplicate the file.'), error)),
      openInNewWindow: (stub) => void openInNewWindow({ fileId: stub.id }),
      remove: (stub) =>
        void (async () => {
          // Owned server copies are left alone: only this browser's copy and its unused history go.
          const ancestors = await fileStorage.orphanedAncestorIds([stub.id]);
          if (inWorkbench(stub.id)) await fileActions.removeFiles([stub.id], true);
          if (storage) await storage.deleteMultiple(inWorkbench(stub.id) ? ancestors : [stub.id, ...ancestors]);
          else await fileStorage.deleteMultipleVantorelFiles([stub.id, ...ancestors]);
        })().catch((error) => fail(t('fileSidebar.deleteFailed', 'Could not delete the file.'), error)),
    };
  }, [fileActions, selectors, nav, viewer, storage, t]);

  const groups = groupLibrary(files, fileIds);
  const groupTitle: Record<LibraryGroupId, string> = {
    open: t('fileSidebar.group.open', 'Open in workbench'),
    library: t('fileSidebar.group.library', 'Recent files'),
  };
  const libraryLabel = t('fileSidebar.library', 'PDF Library');
  const collapseLabel = collapsed ? t('fileSidebar.expand', 'Show PDF Library') : t('fileSidebar.collapse', 'Hide PDF Library');

  return (
    <aside className="file-sidebar" data-testid="file-sidebar" data-collapsed={collapsed || undefined} aria-label={libraryLabel}>
      <div className="file-sidebar__header">
        <ActionIcon variant="quiet" size="sm" aria-label={collapseLabel} title={collapseLabel} aria-expanded={!collapsed} onClick={toggleCollapsed}>
          <Icon name={collapsed ? 'layout-sidebar' : 'chevron-left'} size={16} />
        </ActionIcon>
        {!collapsed && <h2 className="file-sidebar__title">{libraryLabel}</h2>}
      </div>
      {!collapsed && (
        <>
          <div className="file-sidebar__tools">
            {[
              { id: 'browse', icon: 'folders', label: t('fileSidebar.openFileManager', 'Browse all files & folders'), run: () => navigate('/files') },
              {
                id: 'search',
                icon: 'search',
                label: t('fileSidebar.searchFiles', 'Search files'),
                run: () => window.dispatchEvent(new CustomEvent('superSearch:focus', { detail: SEARCH_FILES_EVENT_DETAIL })),
              },
              ...(onOpenGoogleDrive
                ? [{ id: 'drive', icon: 'cloud-download', label: t('fileSidebar.googleDrive', 'Open from Google Drive'), run: onOpenGoogleDrive }]
                : []),
              { id: 'add', icon: 'file-plus', label: t('fileSidebar.addFiles', 'Add files'), run: () => (filesModal ? filesModal.openFilesModal() : openFromComputer()) },
            ].map((b) => (
              <ActionIcon key={b.id} variant="quiet" size="sm" aria-label={b.label} title={b.label} data-action={b.id} onClick={b.run}>
                <Icon name={b.icon} size={16} />
              </ActionIcon>
            ))}
          </div>
          {progress.total >= ADD_PROGRESS_MIN_FILES && (
            <div className="file-sidebar__progress" role="status" data-testid="file-sidebar-progress">
              <span>{t('fileSidebar.addingFiles', 'Adding files…')}</span>
              <span>
                {progress.done}/{progress.total}
              </span>
            </div>
          )}
          {groups.length === 0 ? (
            <div className="file-sidebar__empty" data-testid="file-sidebar-empty">
              <p className="file-sidebar__empty-title">{t('fileSidebar.noFiles', 'No files yet')}</p>
              <p>{t('fileSidebar.dropHint', 'Open files to get started')}</p>
            </div>
          ) : (
            <div className="file-sidebar__groups">
              {groups.map((group) => {
                const rows = groupRows(group.files.length, !!expanded[group.id]);
                return (
                  <section key={group.id} className="file-sidebar__group" data-group={group.id}>
                    <h3 className="file-sidebar__group-title">{groupTitle[group.id]}</h3>
                    <ul className="file-sidebar__list">
                      {group.files.slice(0, rows.shown).map((stub) => (
                        <FileSidebarItem
                          key={stub.id}
                          stub={stub}
                          openInViewer={stub.id === activeId}
                          inWorkbench={fileIds.includes(stub.id)}
                          actions={actions}
                        />
                      ))}
                    </ul>
                    {rows.viewAll && (
                      <button type="button" className="file-sidebar__view-all" onClick={() => setExpanded((e) => ({ ...e, [group.id]: true }))}>
                        {t('fileSidebar.viewAll', 'View all {{count}} files', { count: group.files.length })}
                      </button>
                    )}
                  </section>
                );
              })}
            </div>
          )}
        </>
      )}
    </aside>
  );
}
