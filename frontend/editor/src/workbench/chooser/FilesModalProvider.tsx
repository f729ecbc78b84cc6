import { createContext, lazy, Suspense, useCallback, useContext, useMemo, useRef, useState, type ReactNode } from 'react';
import i18n from '../../app/i18n/instance';
import { useFileActions, useFileSelectors } from '../../documents';
import type { VantorelFileStub } from '../../documents/fileIdentity';
import { fileStorage } from '../../documents/storage/fileStorage';
import { useViewerOptional } from '../../viewer/context/ViewerContext';
import { useNavigationActions, useNavigationState } from '../navigation/NavigationContext';
import { reachableView } from '../navigation/autoSwitch';
import { useServerStorage, type ServerStorage } from '../files/serverStorage';
import type { FolderId } from '../../documents/folders/folderRecord';

const FileChooser = lazy(() => import('./FileChooser'));

export type CustomFilesHandler = (files: File[], insertAfterPage?: number) => void | Promise<void>;

export interface FilesModalOptions {
  insertAfterPage?: number;
  customHandler?: CustomFilesHandler;
  /** null = no limit. */
  maxSelectable?: number | null;
  /** Extensions the opener accepts; none = every type. */
  supportedFormats?: readonly string[];
  /**
   * Destination mode: the chooser picks a server folder of the library instead of files, and "Add here" hands the
   * open folder (null = the library's root) to this handler.
   */
  destination?: DestinationHandler;
}

export type DestinationHandler = (folderId: FolderId | null) => void | Promise<void>;

export interface FilesModalContextValue {
  isFilesModalOpen: boolean;
  options: FilesModalOptions & { maxSelectable: number | null };
  openFilesModal(options?: FilesModalOptions): void;
  closeFilesModal(): void;
  setOnModalClose(fn: (() => void) | null): void;
  loadFiles(stubs: VantorelFileStub[]): Promise<File[]>;
  onRecentFileSelect(stubs: VantorelFileStub[], uploads?: File[]): Promise<void>;
  onFileUpload(files: File[]): Promise<void>;
}

const FilesModalContext = createContext<FilesModalContextValue | null>(null);

export function useFilesModalContext(): FilesModalContextValue {
  const value = useContext(FilesModalContext);
  if (!value) throw new Error('useFilesModalContext must be used within FilesModalProvider');
  return value;
}

export function useOptionalFilesModal(): FilesModalContextValue | null {
  return useContext(FilesModalContext);
}

const isServerRecord = (stub: VantorelFileStub, browser: boolean) => !browser && (stub.remoteStorageId !== undefined || !!stub.remoteShareToken);

/** A browser record's bytes, or a server or link record downloaded. */
async function loadOne(stub: VantorelFileStub, server: ServerStorage): Promise<File> {
  const stored = await fileStorage.getVantorelFile(stub.id);
  if (stored) return stored;
  if (isServerRecord(stub, false)) return server.downloadStoredFile(stub);
  throw new Error(`${stub.name} is no longer available.`);
}

const couldNotAdd = (names: string[]) => new Error(i18n.t('filePicker.filesUnavailable', 'Could not add: {{names}}', { names: names.join(', ') }));

export function FilesModalProvider({ children }: { children: ReactNode }) {
  const [open, setOpen] = useState(false);
  const [options, setOptions] = useState<FilesModalContextValue['options']>({ maxSelectable: null });
  const onClose = useRef<(() => void) | null>(null);
  const server = useServerStorage();
  const { actions } = useFileActions();
  const selectors = useFileSelectors();
  const nav = useNavigationActions();
  const { workbench } = useNavigationState();
  const viewer = useViewerOptional();
  const latest = useRef({ options, workbench, server });
  latest.current = { options, workbench, server };

  const closeFilesModal = useCallback(() => {
    setOpen(false);
    setOptions((o) => ({ ...o, insertAfterPage: undefined, customHandler: undefined, destination: undefined }));
    onClose.current?.();
  }, []);

  const loadFiles = useCallback(async (stubs: VantorelFileStub[]) => Promise.all(stubs.map((s) => loadOne(s, latest.current.server))), []);

  const onRecentFileSelect = useCallback(
    async (stubs: VantorelFileStub[], uploads: File[] = []) => {
      const { options: opts, workbench: view, server: storage } = latest.current;
      const failed: string[] = [];
      if (opts.customHandler) {
        const loaded: File[] = [];
        for (const stub of stubs) {
          try {
            loaded.push(await loadOne(stub, storage));
          } catch (e) {
            console.error('Could not load selected file', e);
            failed.push(stub.name);
          }
        }
        await opts.customHandler([...loaded, ...uploads], opts.insertAfterPage);
        if (failed.length) throw couldNotAdd(failed);
        return;
      }
      const before = selectors.getSelectedVantorelFileStubs().map((s) => s.id);
      const added = uploads.length ? await actions.addFiles(uploads, { selectFiles: true }) : [];
      const imported: string[] = [];
      const collected: VantorelFileStub[] = [];
      for (const stub of stubs) {
        try {
          if (await fileStorage.getVantorelFileStub(stub.id)) collected.push(stub);
          else if (isServerRecord(stub, false)) {
            // Brought in with its whole history: every version of each chain, the newest of each in the workbench.
            const ids = await storage.openServerStubs([stub]);
            if (!ids) throw new Error(`${stub.name} could not be opened.`);
            imported.push(...ids);
          } else throw new Error(`${stub.name} is no longer available.`);
        } catch (e) {
          console.error('Could not import selected file', e);
          failed.push(stub.name);
        }
      }
      if (collected.length) await actions.addVantorelFileStubs(collected, { selectFiles: false });
      const ids = [...imported, ...collected.map((s) => s.id), ...added.map((f) => f.fileId)];
      actions.setSelectedFiles([...new Set([...before, ...ids])]);
      if (ids.length && view !== 'pageEditor') {
        if (ids.length === 1) {
          viewer?.setActiveFileId(ids[0]);
          nav.setWorkbench('viewer');
        } else nav.setWorkbench(reachableView('fileEditor'));
      }
      if (failed.length) throw couldNotAdd(failed);
    },
    [actions, selectors, nav, viewer],
  );

  const value = useMemo<FilesModalContextValue>(
    () => ({
      isFilesModalOpen: open,
      options,
      openFilesModal: (o = {}) => {
        setOptions({ ...o, maxSelectable: o.maxSelectable ?? null });
        setOpen(true);
      },
      closeFilesModal,
      setOnModalClose: (fn) => {
        onClose.current = fn;
      },
      loadFiles,
      onRecentFileSelect,
      onFileUpload: async (files) => {
        closeFilesModal();
        await onRecentFileSelect([], files);
      },
    }),
    [open, options, closeFilesModal, loadFiles, onRecentFileSelect],
  );

  return (
    <FilesModalContext.Provider value={value}>
      {children}
      {open && (
        <Suspense fallback={null}>
          <FileChooser />
        </Suspense>
      )}
    </FilesModalContext.Provider>
  );
}
