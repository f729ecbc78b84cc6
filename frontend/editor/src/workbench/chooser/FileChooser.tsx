import { useEffect, useMemo, useRef, useState, type DragEvent, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppConfig } from '../../app/config/AppConfigProvider';
import { Button, Icon, Modal, Tabs, TextInput } from '../../app/kit';
import { showToast } from '../../app/toast';
import { zipService } from '../../documents';
import { createNewStub, type VantorelFileStub } from '../../documents/fileIdentity';
import { useFolders } from '../../documents/folders/FolderProvider';
import { breadcrumbsFor, type FolderId } from '../../documents/folders/folderRecord';
import { useNavigationState } from '../navigation/NavigationContext';
import { useToolRegistry } from '../toolRegistry/ToolRegistryProvider';
import { DEFAULT_VIEW_STATE, SORT_MODES, fileTypeIcon, fileTypeVariant, isZipName, listLibrary, type FilesTab, type SortMode, type TabViewState } from '../files/filesModel';
import { formatDate, formatSize } from '../files/format';
import { useLibraryRecords } from '../files/libraryRecords';
import { storageFlags } from '../files/serverStorage';
import { VersionJourney, useHistoryChain } from '../files/VersionHistory';
import { addToSelection, chooserEntries, isSupported, pickerKey, rangeBetween, unavailableReason, type PickerItem } from './chooserModel';
import { useFilesModalContext } from './FilesModalProvider';
import { useSortLabels } from '../files/useSortLabels';
import { offersMobileUpload } from '../chrome/LandingView';
import { useMobileUploadDialog } from '../../settings/phone/useMobileUploadDialog';
import { useGoogleDrivePicker } from '../../services/googleDrive/useGoogleDrivePicker';
import { useViewMode } from '../files/viewMode';
import { LibraryFilters } from '../files/LibraryFilters';
import '../files/files.css';

const sameFile = (a: File, b: File) => a.name === b.name && a.size === b.size && a.lastModified === b.lastModified;

/**
 * The "Add files" modal: the library, the computer, the phone and the cloud drive, within the opener's limits. In
 * destination mode the same modal picks a server folder of the library instead ("Add here").
 */
export default function FileChooser() {
  const { t } = useTranslation();
  const sortLabels = useSortLabels();
  const modal = useFilesModalContext();
  // The chooser sits above the tool workflow in the provider tree: the selected tool comes from navigation.
  const selectedTool = useToolRegistry().getToolById(useNavigationState().selectedTool);
  const { config } = useAppConfig();
  const { folders, foldersById, createFolder } = useFolders();
  const { records } = useLibraryRecords();
  const destination = modal.options.destination ?? null;
  const [viewMode, setViewMode] = useViewMode();
  const drive = useGoogleDrivePicker();
  const formats = modal.options.supportedFormats ?? selectedTool?.supportedFormats ?? null;
  const rule = { maxSelectable: modal.options.maxSelectable, supportedFormats: formats };
  const [tab, setTab] = useState<FilesTab>(destination ? 'all' : 'recent');
  const [views, setViews] = useState<Partial<Record<FilesTab, TabViewState>>>({});
  const ownView = { ...DEFAULT_VIEW_STATE, ...views[tab] };
  // A destination is a place on the server: only server folders (and the files stored there) are listed.
  const view: TabViewState = destination ? { ...ownView, originFilter: 'cloud' } : ownView;
  const patch = (changes: Partial<TabViewState>) => setViews((all) => ({ ...all, [tab]: { ...ownView, ...changes } }));
  const [newFolderName, setNewFolderName] = useState<string | null>(null);
  const [uploads, setUploads] = useState<PickerItem[]>([]);
  const [selection, setSelection] = useState<Map<string, PickerItem>>(() => new Map());
  const [onlySelection, setOnlySelection] = useState(false);
  const [adding, setAdding] = useState(false);
  const [detailsKey, setDetailsKey] = useState<string | null>(null);
  const lastClicked = useRef<string | null>(null);
  const input = useRef<HTMLInputElement>(null);

  const listing = useMemo(() => listLibrary(records, folders, tab, view), [records, folders, tab, view]);
  const { entries: visible, types } = chooserEntries({
    uploads: destination ? [] : uploads,
    stored: listing.files,
    storedTypes: listing.types,
    view,
    selection,
    onlySelection: onlySelection && !destination,
  });
  const select = (entries: PickerItem[]) => setSelection((s) => addToSelection(s, entries, rule));

  const takeUploads = (files: File[]) => {
    const fresh = files.filter((f) => !uploads.some((u) => u.kind === 'upload' && sameFile(u.file, f)));
    const items: PickerItem[] = fresh.map((file) => ({ kind: 'upload', file, stub: createNewStub(file) }));
    if (files.some((f) => !isSupported(f.name, formats))) showToast({ alertType: 'warning', title: t('filePicker.unsupported', "This file type isn't supported by the selected tool.") });
    setUploads((u) => [...items, ...u]);
    select(items);
  };

  const mobile = useMobileUploadDialog((files) => takeUploads(files));

  const fromDrive = async () => {
    const files = await drive.openPicker({ multiple: modal.options.maxSelectable !== 1 });
    if (files.length) takeUploads(files);
  };
  // The picker reports its failures through the hook.
  const { error: driveError, clearError: clearDriveError } = drive;
  useEffect(() => {
    if (!driveError) return;
    showToast({ alertType: 'error', title: driveError, id: 'google-drive-error' });
    clearDriveError();
  }, [driveError, clearDriveError]);

  const failure = (e: unknown) =>
    showToast({ alertType: 'error', title: t('filePicker.errorTitle', "Couldn't add files"), body: e instanceof Error ? e.message : String(e), durationMs: 5000 });

  /** Destination mode: the open folder goes to the opener; the modal stays open when that fails. */
  const addHere = async () => {
    if (!destination) return;
    setAdding(true);
    try {
      await destination(view.currentFolderId);
      modal.closeFilesModal();
    } catch (e) {
      failure(e);
    } finally {
      setAdding(false);
    }
  };

  const createServerFolder = async () => {
    const name = newFolderName?.trim().slice(0, 120);
    if (!name) return;
    try {
      const folder = await createFolder(name, view.currentFolderId, 'server');
      setNewFolderName(null);
      patch({ currentFolderId: folder.id });
    } catch (e) {
      showToast({ alertType: 'error', title: t('filesPage.moveDialog.createError', 'Could not create folder. Try again.'), body: e instanceof Error ? e.message : undefined });
    }
  };

  const add = async (entries: PickerItem[]) => {
    const chosen = [...addToSelection(new Map(), entries, rule).values()];
    if (chosen.length === 0) return;
    setAdding(true);
    modal.closeFilesModal();
    try {
      await modal.onRecentFileSelect(
        chosen.filter((e) => e.kind === 'stored').map((e) => e.stub),
        chosen.flatMap((e) => (e.kind === 'upload' ? [e.file] : [])),
      );
    } catch (e) {
      failure(e);
    } finally {
      setAdding(false);
    }
  };

  /** A zip's files take its place in the list and the selection. */
  const unzip = async (item: PickerItem) => {
    setAdding(true);
    try {
      const archive = item.kind === 'upload' ? item.file : (await modal.loadFiles([item.stub]))[0];
      const result = await zipService.extractAllFiles(archive);
      if (result.errors.length) showToast({ alertType: 'error', title: t('filePicker.errorTitle', "Couldn't add files"), body: result.errors.join('\n'), durationMs: 5000 });
      if (result.extractedFiles.length === 0) {
        if (!result.errors.length) showToast({ alertType: 'warning', title: t('filePicker.emptyZip', 'No files could be extracted from this ZIP.') });
        return;
      }
      const items: PickerItem[] = result.extractedFiles.map((file) => ({ kind: 'upload', file, stub: createNewStub(file) }));
      setUploads((u) => [...items, ...u.filter((x) => x !== item)]);
      setSelection((s) => {
        const rest = new Map(s);
        rest.delete(pickerKey(item));
        return addToSelection(rest, items, rule);
      });
    } catch (e) {
      failure(e);
    } finally {
      setAdding(false);
    }
  };

  const onEntryClick = (item: PickerItem, e: MouseEvent) => {
    const key = pickerKey(item);
    setDetailsKey(key);
    if (e.shiftKey && lastClicked.current) select(rangeBetween(visible, lastClicked.current, key));
    else if (selection.has(key)) {
      const next = new Map(selection);
      next.delete(key);
      setSelection(next);
    } else select([item]);
    lastClicked.current = key;
  };

  const reasonText = (item: PickerItem) => {
    const reason = unavailableReason(item, selection, rule, adding);
    if (reason === 'unsupported') return t('filePicker.unsupported', "This file type isn't supported by the selected tool.");
    if (reason === 'adding') return t('filePicker.adding', 'Adding files…');
    if (reason === 'limit') return t('filePicker.limit', 'Choose up to {{count}} files.', { count: rule.maxSelectable ?? 0 });
    return null;
  };

  const details = detailsKey ? (selection.get(detailsKey) ?? visible.find((v) => pickerKey(v) === detailsKey)) : undefined;
  const detailsStub = details?.kind === 'stored' ? details.stub : null;
  const chain = useHistoryChain(detailsStub);
  const pickVersion = (version: VantorelFileStub) => {
    const next = new Map(selection);
    if (detailsKey) next.delete(detailsKey);
    const item: PickerItem = { kind: 'stored', stub: version };
    setSelection(addToSelection(next, [item], rule));
    setDetailsKey(pickerKey(item));
  };

  const libraryTab = { key: 'all' as const, label: t('filesPage.allFiles', 'Ludrin Rivor library') };
  const tabs: { key: FilesTab; label: string }[] = destination
    ? [libraryTab]
    : [
        { key: 'recent', label: t('filesPage.recentFiles', 'Recents') },
        libraryTab,
        ...(storageFlags(config).sharingEnabled ? [{ key: 'shared' as const, label: t('fileManager.sharedWithYou', 'Shared with you') }] : []),
      ];
  const crumbs = breadcrumbsFor(view.currentFolderId, foldersById, t('filesPage.allFilesCrumb', 'All files'));
  const nothing =
    !destination && !onlySelection && visible.length === 0 && listing.folders.length === 0 && !view.search && view.typeFilter.length === 0 && view.originFilter === 'all';
  const limit = rule.maxSelectable;
  const count = selection.size;
  const openFolder = (id: FolderId | null) => patch({ currentFolderId: id });

  const row = (item: PickerItem) => {
    const key = pickerKey(item);
    if (destination) return <DestinationEntry key={key} stub={item.stub} />;
    const reason = reasonText(item);
    const chosen = selection.has(key);
    const icon = fileTypeIcon(fileTypeVariant(item.stub.name, item.stub.type));
    return (
      <li
        key={key}
        className="files-entry files-chooser__entry"
        data-testid="chooser-entry"
        data-file-id={item.stub.id}
        data-selected={chosen || undefined}
        data-unavailable={(!chosen && reason) || undefined}
        aria-selected={chosen}
        title={reason ?? undefined}
        onClick={(e) => onEntryClick(item, e)}
        onDoubleClick={() => void add([item])}
      >
        <Icon name={icon.icon} size={18} style={{ color: icon.color }} />
        <span className="files-entry__name">
          {item.stub.name}
          {!chosen && reason && <span className="files-chooser__reason">{reason}</span>}
        </span>
        <span className="files-entry__type">{item.kind === 'upload' ? t('filePicker.newUpload', 'New') : `v${item.stub.versionNumber}`}</span>
        <span className="files-entry__size">{formatSize(item.stub.size)}</span>
        <span className="files-entry__date">{formatDate(item.stub.lastModified)}</span>
        {isZipName(item.stub.name) && (
          <Button
            size="sm"
            variant="tertiary"
            disabled={adding}
            data-action="unzip"
            text={t('fileManager.unzip', 'Unzip')}
            onClick={(e) => {
              e.stopPropagation();
              void unzip(item);
            }}
          />
        )}
      </li>
    );
  };

  const filesFooter = (
    <div className="files-chooser__footer">
      <button
        type="button"
        className="files-chooser__count"
        aria-pressed={onlySelection}
        onClick={() => setOnlySelection(!onlySelection)}
        data-testid="chooser-count"
      >
        {limit !== null ? t('filePicker.countOfLimit', '{{count}} of {{limit}} selected', { count, limit }) : t('filesPage.selectedCount', '{{count}} selected', { count })}
      </button>
      <Button variant="tertiary" text={t('filesPage.clearSelection', 'Clear selection')} disabled={count === 0} onClick={() => setSelection(new Map())} />
      <Button variant="secondary" text={t('cancel', 'Cancel')} onClick={modal.closeFilesModal} />
      <Button
        disabled={count === 0 || adding}
        text={t('filePicker.add', { defaultValue_one: 'Add {{count}} file', defaultValue_other: 'Add {{count}} files', count })}
        onClick={() => void add([...selection.values()])}
      />
    </div>
  );
  const destinationFooter = (
    <div className="files-chooser__footer">
      <Button variant="secondary" text={t('cancel', 'Cancel')} disabled={adding} onClick={modal.closeFilesModal} />
      <Button disabled={adding} text={t('filePicker.addHere', 'Add here')} onClick={() => void addHere()} />
    </div>
  );

  return (
    <Modal
      open
      onClose={modal.closeFilesModal}
      // Not while an add runs, nor while the drive's own picker is open above the chooser.
      disableEscapeClose={adding || drive.isLoading}
      disableBackdropClose={adding || drive.isLoading}
      width="xl"
      title={destination ? t('filesPage.addToLibrary', 'Add to Ludrin Rivor library…') : t('filePicker.title', 'Add files')}
      subtitle={destination ? t('filePicker.destinationSubtitle', 'Choose a folder, or add here.') : t('filePicker.subtitle', 'Choose from your library or add something new.')}
      className="files-chooser-modal"
      footer={destination ? destinationFooter : filesFooter}
    >
      <div
        className="files-chooser"
        data-testid="file-chooser"
        data-mode={destination ? 'destination' : 'files'}
        data-view-mode={viewMode}
        onDragOver={(e: DragEvent) => !destination && e.dataTransfer.types.includes('Files') && e.preventDefault()}
        onDrop={(e: DragEvent) => {
          if (destination || !e.dataTransfer.files.length) return;
          e.preventDefault();
          e.stopPropagation();
          takeUploads(Array.from(e.dataTransfer.files));
        }}
      >
        <input
          ref={input}
          type="file"
          hidden
          multiple={limit !== 1}
          accept={formats?.length ? formats.map((f) => `.${f.replace(/^\./, '')}`).join(',') : undefined}
          data-testid="chooser-input"
          onChange={(e) => {
            takeUploads(Array.from(e.target.files ?? []));
            e.target.value = '';
          }}
        />
        {destination ? (
          <div className="files-chooser__sources">
            {newFolderName === null ? (
              <Button size="sm" variant="secondary" leftSection={<Icon name="folder-plus" size={14} />} text={t('filesPage.newFolder', 'New folder')} onClick={() => setNewFolderName('')} />
            ) : (
              <form
                className="files-move__new"
                onSubmit={(e) => {
                  e.preventDefault();
                  void createServerFolder();
                }}
              >
                <TextInput autoFocus maxLength={120} aria-label={t('filesPage.folderName', 'Folder name')} value={newFolderName} onChange={(e) => setNewFolderName(e.target.value)} />
                <Button size="sm" type="submit" disabled={!newFolderName.trim()} text={t('filesPage.create', 'Create')} />
              </form>
            )}
          </div>
        ) : (
          <div className="files-chooser__sources">
            <Button size="sm" variant="secondary" leftSection={<Icon name="device-desktop" size={14} />} text={t('filePicker.fromComputer', 'From your computer')} onClick={() => input.current?.click()} />
            {drive.isEnabled && (
              <Button
                size="sm"
                variant="secondary"
                leftSection={<Icon name="cloud-download" size={14} />}
                loading={drive.isLoading}
                text={t('filePicker.googleDrive', 'Google Drive')}
                onClick={() => void fromDrive()}
              />
            )}
            {offersMobileUpload(config) && (
              <Button size="sm" variant="secondary" leftSection={<Icon name="device-mobile" size={14} />} text={t('filePicker.fromPhone', 'From your phone')} onClick={mobile.openMobileUpload} />
            )}
          </div>
        )}
        {mobile.mobileUploadModal}
        <div className="files-toolbar">
          <Tabs<FilesTab> items={tabs} activeKey={tab} onChange={setTab} aria-label={t('filesPage.tabs', 'File views')} />
          <TextInput className="files-toolbar__search" type="search" aria-label={t('filesPage.search', 'Search files')} placeholder={t('filesPage.search', 'Search files')} value={view.search} onChange={(e) => patch({ search: e.target.value })} />
          <select aria-label={t('filesPage.sortBy', 'Sort by')} value={view.sortMode} onChange={(e) => patch({ sortMode: e.target.value as SortMode })}>
            {SORT_MODES.map((mode) => (
              <option key={mode} value={mode}>
                {sortLabels[mode]}
              </option>
            ))}
          </select>
          <LibraryFilters
            view={view}
            types={types}
            onOriginFilter={destination ? undefined : (originFilter) => patch({ originFilter })}
            onTypeFilter={(typeFilter) => patch({ typeFilter })}
            viewMode={viewMode}
            onViewMode={setViewMode}
          />
        </div>
        {tab === 'all' && (
          <ol className="files-crumbs" data-testid="chooser-crumbs">
            {crumbs.map((c) => (
              <li key={c.id ?? 'root'}>
                <button type="button" onClick={() => openFolder(c.id)}>
                  {c.name}
                </button>
              </li>
            ))}
          </ol>
        )}
        <div className="files-chooser__body">
          {nothing ? (
            <button type="button" className="files-chooser__browse" onClick={() => input.current?.click()}>
              <strong>{t('filePicker.dropTitle', 'Drop files here, or click to browse')}</strong>
              <br />
              {t('filePicker.dropHint', 'Choose the files you want to work with.')}
            </button>
          ) : (
            <ul className={`files-list files-list--${viewMode} files-chooser__list`} data-testid="chooser-list">
              {!(onlySelection && !destination) &&
                listing.folders.map((f) => (
                  <li key={f.id} className="files-entry files-entry--folder" data-testid="chooser-folder" data-folder-id={f.id} onClick={() => openFolder(f.id)}>
                    <Icon name="folder" size={18} style={{ color: f.color }} />
                    <span className="files-entry__name">{f.name}</span>
                  </li>
                ))}
              {visible.map(row)}
            </ul>
          )}
          {detailsStub && !destination && (
            <aside className="files-details" data-testid="chooser-details">
              <p className="files-details__name">{detailsStub.name}</p>
              <VersionJourney chain={chain} currentId={detailsStub.id} actions={{ select: pickVersion }} />
            </aside>
          )}
        </div>
      </div>
    </Modal>
  );
}

/** A file already in a destination folder: shown for orientation, never chosen. */
function DestinationEntry({ stub }: { stub: VantorelFileStub }) {
  const icon = fileTypeIcon(fileTypeVariant(stub.name, stub.type));
  return (
    <li className="files-entry files-chooser__entry" data-testid="chooser-entry" data-file-id={stub.id} data-unavailable aria-disabled>
      <Icon name={icon.icon} size={18} style={{ color: icon.color }} />
      <span className="files-entry__name">{stub.name}</span>
      <span className="files-entry__type">{`v${stub.versionNumber}`}</span>
      <span className="files-entry__size">{formatSize(stub.size)}</span>
      <span className="files-entry__date">{formatDate(stub.lastModified)}</span>
    </li>
  );
}
