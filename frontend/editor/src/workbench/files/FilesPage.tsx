import { useEffect, useRef, useState, type DragEvent, type FormEvent, type MouseEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { useAppConfig } from '../../app/config/AppConfigProvider';
import { ActionIcon, Banner, Button, Checkbox, Dropdown, Icon, Modal, Tabs, TextInput } from '../../app/kit';
import type { VantorelFileStub } from '../../documents/fileIdentity';
import { useFolders } from '../../documents/folders/FolderProvider';
import { offersMobileUpload } from '../chrome/LandingView';
import { useMobileUploadDialog } from '../../settings/phone/useMobileUploadDialog';
import { kindOf, type FolderId, type FolderRecord, type FolderTreeNode } from '../../documents/folders/folderRecord';
import { splitFileName } from '../../documents/fileNames';
import { useFileActions } from '../../documents';
import { renamedFileName } from '../chrome/fileSidebarModel';
import { useNavigationActions } from '../navigation/NavigationContext';
import { useOptionalFilesModal } from '../chooser/FilesModalProvider';
import {
  SORT_MODES,
  clickSelection,
  createPressTracker,
  fileTypeIcon,
  fileTypeVariant,
  libraryPlaceOf,
  originOf,
  pathLabel,
  upperExtension,
  type FilesTab,
  type SortMode,
} from './filesModel';
import { FilesPageProvider, useFilesPage, type DeleteScope } from './FilesPageProvider';
import { formatDate, formatSize } from './format';
import { storageFlags, useServerStorage } from './serverStorage';
import { VersionHistoryModal, VersionJourney, useHistoryChain } from './VersionHistory';
import { useSortLabels } from './useSortLabels';
import { LibraryFilters } from './LibraryFilters';
import './files.css';

/** Files and folders dragged inside the page travel under this type. */
export const LIBRARY_DRAG_TYPE = 'application/x-ludrin-library';

interface DragPayload {
  fileIds?: string[];
  folderId?: FolderId;
}

const camel = (mode: SortMode) => mode.replace(/-([a-z])/g, (_, c: string) => c.toUpperCase());

/** Drop target for library drags: files and folders dropped here move into `target`. */
function useLibraryDrop(target: FolderId | null) {
  const page = useFilesPage();
  const [over, setOver] = useState(false);
  return {
    over,
    props: {
      onDragOver: (e: DragEvent) => {
        if (!e.dataTransfer.types.includes(LIBRARY_DRAG_TYPE)) return;
        e.preventDefault();
        e.stopPropagation();
        setOver(true);
      },
      onDragLeave: () => setOver(false),
      onDrop: (e: DragEvent) => {
        const raw = e.dataTransfer.getData(LIBRARY_DRAG_TYPE);
        setOver(false);
        if (!raw) return;
        e.preventDefault();
        e.stopPropagation();
        const payload = JSON.parse(raw) as DragPayload;
        const run = payload.folderId ? page.moveFolderTo(payload.folderId, target) : page.moveFilesTo(payload.fileIds ?? [], target);
        run.catch((error: unknown) => page.setPageError(error instanceof Error ? error.message : String(error)));
      },
    },
  };
}

const startDrag = (e: DragEvent, payload: DragPayload) => {
  e.dataTransfer.setData(LIBRARY_DRAG_TYPE, JSON.stringify(payload));
  e.dataTransfer.effectAllowed = 'move';
};

function TreeNode({ node }: { node: FolderTreeNode }) {
  const page = useFilesPage();
  const drop = useLibraryDrop(node.folder.id);
  const [open, setOpen] = useState(true);
  const active = page.view.currentFolderId === node.folder.id;
  const count = page.fileCountsByFolder.get(node.folder.id) ?? 0;
  return (
    <li className="files-tree__node" data-folder-id={node.folder.id} data-depth={node.depth}>
      <div className="files-tree__row" data-active={active || undefined} data-drop={drop.over || undefined} {...drop.props}>
        {node.children.length > 0 ? (
          <button type="button" className="files-tree__toggle" aria-expanded={open} aria-label={node.folder.name} onClick={() => setOpen(!open)}>
            <Icon name={open ? 'chevron-down' : 'chevron-right'} size={12} />
          </button>
        ) : (
          <span className="files-tree__toggle" />
        )}
        <button
          type="button"
          className="files-tree__folder"
          draggable
          onDragStart={(e) => startDrag(e, { folderId: node.folder.id })}
          onClick={() => page.openFolder(node.folder.id)}
        >
          <Icon name="folder" size={14} style={{ color: node.folder.color }} />
          <span className="files-tree__name">{node.folder.name}</span>
          {count > 0 && <span className="files-tree__count">{count}</span>}
        </button>
      </div>
      {open && node.children.length > 0 && (
        <ul className="files-tree__children">
          {node.children.map((child) => (
            <TreeNode key={child.folder.id} node={child} />
          ))}
        </ul>
      )}
    </li>
  );
}

function FolderTree() {
  const { t } = useTranslation();
  const { tree } = useFolders();
  const page = useFilesPage();
  const drop = useLibraryDrop(null);
  return (
    <nav className="files-tree" aria-label={t('filesPage.folders', 'Folders')} data-testid="files-tree">
      <div className="files-tree__row files-tree__root" data-active={page.view.currentFolderId === null || undefined} data-drop={drop.over || undefined} {...drop.props}>
        <button type="button" className="files-tree__folder" onClick={() => page.openFolder(null)} data-folder-id="root">
          <Icon name="home" size={14} />
          <span className="files-tree__name">{t('filesPage.allFiles', 'Ludrin Rivor library')}</span>
        </button>
        <ActionIcon variant="quiet" size="sm" aria-label={t('filesPage.newFolder', 'New folder')} onClick={() => page.openNewFolderDialog()}>
          <Icon name="folder-plus" size={14} />
        </ActionIcon>
      </div>
      <ul className="files-tree__children">
        {tree.map((node) => (
          <TreeNode key={node.folder.id} node={node} />
        ))}
      </ul>
    </nav>
  );
}

function Breadcrumbs() {
  const { breadcrumbs } = useFolders();
  const page = useFilesPage();
  return (
    <ol className="files-crumbs" data-testid="files-breadcrumbs">
      {breadcrumbs.map((crumb) => (
        <Crumb key={crumb.id ?? 'root'} id={crumb.id} name={crumb.name} onOpen={() => page.openFolder(crumb.id)} />
      ))}
    </ol>
  );
}

function Crumb({ id, name, onOpen }: { id: FolderId | null; name: string; onOpen: () => void }) {
  const drop = useLibraryDrop(id);
  return (
    <li data-drop={drop.over || undefined} {...drop.props}>
      <button type="button" onClick={onOpen}>
        {name}
      </button>
    </li>
  );
}

function Toolbar({ onUpload, onMobileUpload }: { onUpload: () => void; onMobileUpload?: () => void }) {
  const { t } = useTranslation();
  const page = useFilesPage();
  const sortLabels = useSortLabels();
  const { view, listing } = page;
  return (
    <div className="files-toolbar" role="toolbar">
      <TextInput
        className="files-toolbar__search"
        type="search"
        aria-label={t('filesPage.search', 'Search files')}
        placeholder={t('filesPage.search', 'Search files')}
        value={view.search}
        onChange={(e) => page.setSearch(e.target.value)}
      />
      <select aria-label={t('filesPage.sortBy', 'Sort by')} value={view.sortMode} onChange={(e) => page.setSortMode(e.target.value as SortMode)}>
        {SORT_MODES.map((mode) => (
          <option key={mode} value={mode} data-key={camel(mode)}>
            {sortLabels[mode]}
          </option>
        ))}
      </select>
      <LibraryFilters
        view={view}
        types={listing.types}
        onOriginFilter={page.setOriginFilter}
        onTypeFilter={page.setTypeFilter}
        viewMode={page.viewMode}
        onViewMode={page.setViewMode}
      />
      <ActionIcon variant="quiet" aria-label={t('filesPage.refresh', 'Refresh')} onClick={page.refresh}>
        <Icon name="refresh" size={16} />
      </ActionIcon>
      <Button size="sm" variant="secondary" leftSection={<Icon name="folder-plus" size={14} />} text={t('filesPage.newFolder', 'New folder')} onClick={() => page.openNewFolderDialog()} />
      {onMobileUpload && (
        <Button size="sm" variant="secondary" leftSection={<Icon name="device-mobile" size={14} />} text={t('landing.mobileUpload', 'Upload from Mobile')} onClick={onMobileUpload} />
      )}
      <Button size="sm" leftSection={<Icon name="upload" size={14} />} text={t('filesPage.upload', 'Upload')} onClick={onUpload} />
    </div>
  );
}

/** A row's actions menu, opened by its button or, at the pointer, by a right-click on the row. */
function useRowMenu() {
  const [menu, setMenu] = useState<{ open: boolean; at: { x: number; y: number } | null }>({ open: false, at: null });
  return {
    root: { open: menu.open, onOpenChange: (open: boolean) => setMenu({ open, at: null }) },
    at: menu.at,
    onContextMenu: (e: MouseEvent, before?: () => void) => {
      e.preventDefault();
      e.stopPropagation();
      before?.();
      setMenu({ open: true, at: { x: e.clientX, y: e.clientY } });
    },
  };
}
type RowMenu = ReturnType<typeof useRowMenu>;

function FileActionsMenu({ stub, menu, onRename, onHistory }: { stub: VantorelFileStub; menu: RowMenu; onRename: () => void; onHistory: () => void }) {
  const { t } = useTranslation();
  const page = useFilesPage();
  const { config } = useAppConfig();
  const flags = storageFlags(config);
  const attempt = (run: () => Promise<void>, failure: string) => () => void run().catch((e) => page.setPageError(e instanceof Error && e.message ? `${failure} ${e.message}` : failure));
  const movable = !(originOf(stub) === 'local' && !stub.localFilePath);
  const label = t('filesPage.fileMenu', 'File actions');
  const chooser = useOptionalFilesModal();
  // The file chooser picks the server folder; the file's history is stored there and the record follows it.
  const addToLibrary = (id: string) => {
    const store = (folderId: FolderId | null) => page.moveFilesTo([id], folderId, { uploadToRoot: true });
    if (chooser) chooser.openFilesModal({ destination: store });
    else store(stub.folderId ?? null).catch((e) => page.setPageError(String(e)));
  };
  return (
    <Dropdown.Root {...menu.root}>
      <Dropdown.Trigger>
        <ActionIcon variant="quiet" size="sm" aria-label={label} onClick={(e: MouseEvent) => e.stopPropagation()}>
          <Icon name="dots-vertical" size={16} />
        </ActionIcon>
      </Dropdown.Trigger>
      <Dropdown.Menu label={label} at={menu.at}>
        <Dropdown.Item onSelect={() => page.openFiles([stub.id])}>
          {page.inWorkbench.has(stub.id) ? t('filesPage.inWorkspace', 'Open') : t('filesPage.addToWorkspace', 'Add to workspace')}
        </Dropdown.Item>
        {movable && <Dropdown.Item onSelect={() => page.promptMoveFiles([stub.id])}>{t('filesPage.moveTo', 'Move to…')}</Dropdown.Item>}
        <Dropdown.Item onSelect={onRename}>{t('filesPage.rename', 'Rename')}</Dropdown.Item>
        <Dropdown.Item onSelect={attempt(() => page.duplicateFile(stub), t('filesPage.duplicateFailed', 'Could not duplicate the file.'))}>
          {t('filesPage.duplicate', 'Duplicate')}
        </Dropdown.Item>
        <Dropdown.Item onSelect={attempt(() => page.downloadRecord(stub), t('filesPage.downloadFailed', 'Could not download the file.'))}>
          {t('filesPage.download', 'Download')}
        </Dropdown.Item>
        <Dropdown.Item
          disabled={!flags.storageEnabled}
          onSelect={() => addToLibrary(stub.id)}
        >
          <span title={flags.storageEnabled ? undefined : t('filesPage.saveToServerDisabledHint', "Saving to the server isn't enabled on this server. Ask your admin to enable it.")}>
            {t('filesPage.addToLibrary', 'Add to Ludrin Rivor library…')}
          </span>
        </Dropdown.Item>
        <Dropdown.Item onSelect={onHistory}>{t('filesPage.versionHistory', 'Version history')}</Dropdown.Item>
        <Dropdown.Divider />
        <Dropdown.Item onSelect={() => page.removeFiles([stub.id])}>{t('filesPage.remove', 'Delete')}</Dropdown.Item>
      </Dropdown.Menu>
    </Dropdown.Root>
  );
}

function OriginBadge({ stub }: { stub: VantorelFileStub }) {
  const { t } = useTranslation();
  const origin = originOf(stub);
  const [label, hint] =
    origin === 'cloud'
      ? [t('filesPage.origin.cloud', 'Cloud'), t('filesPage.origin.cloudHint', 'Stored on the Ludrin Rivor server')]
      : origin === 'shared-with-me'
        ? [t('filesPage.origin.shared', 'Shared'), t('filesPage.origin.sharedHint', 'Shared with you via link')]
        : [
            t('filesPage.origin.local', 'Local'),
            stub.localFilePath ? t('filesPage.origin.diskFileHint', 'Stored on your computer') : t('filesPage.origin.localHint', 'Not backed up'),
          ];
  return (
    <span className="files-origin" data-origin={origin} title={hint}>
      {label}
    </span>
  );
}

type PressTracker = ReturnType<typeof createPressTracker>;

function FileEntry({ stub, visible, lastClicked, presses }: { stub: VantorelFileStub; visible: string[]; lastClicked: React.MutableRefObject<string | null>; presses: PressTracker }) {
  const page = useFilesPage();
  const { foldersById } = useFolders();
  const [renaming, setRenaming] = useState(false);
  const [history, setHistory] = useState(false);
  const menu = useRowMenu();
  const selected = page.view.selectedFileIds.includes(stub.id);
  const variant = fileTypeVariant(stub.name, stub.type);
  const icon = fileTypeIcon(variant);
  const path = page.view.search ? pathLabel(stub.folderId, page.view.currentFolderId, foldersById) : null;
  const { t } = useTranslation();
  const onClick = (e: MouseEvent) => {
    page.setSelectedFileIds(clickSelection(page.view.selectedFileIds, stub.id, visible, lastClicked.current, { shift: e.shiftKey, toggle: e.ctrlKey || e.metaKey }));
    lastClicked.current = stub.id;
  };
  return (
    <li
      className="files-entry"
      data-testid="files-entry"
      data-file-id={stub.id}
      data-selected={selected || undefined}
      aria-selected={selected}
      draggable
      onDragStart={(e) => startDrag(e, { fileIds: selected ? page.view.selectedFileIds : [stub.id] })}
      onClick={(e) => {
        e.stopPropagation();
        if (presses.press(`file:${stub.id}`, e.detail)) onClick(e);
      }}
      onDoubleClick={(e) => presses.press(`file:${stub.id}`, e.detail) && page.openFiles([stub.id])}
      onContextMenu={(e) =>
        menu.onContextMenu(e, () => {
          // A right-click outside the selection acts on this file alone.
          if (!selected) page.setSelectedFileIds([stub.id]);
          lastClicked.current = stub.id;
        })
      }
    >
      <Icon name={icon.icon} size={20} style={{ color: icon.color }} />
      <span className="files-entry__name">
        {stub.name}
        {path && <span className="files-entry__path">{t('filesPage.inPath', 'in {{path}}', { path })}</span>}
      </span>
      <span className="files-entry__type">{upperExtension(stub.name)}</span>
      <span className="files-entry__size">{formatSize(stub.size)}</span>
      <span className="files-entry__date">{formatDate(page.currentTab === 'recent' ? stub.createdAt : stub.lastModified)}</span>
      <span className="files-entry__status">
        <OriginBadge stub={stub} />
        {stub.versionNumber > 1 && <span className="files-entry__version">v{stub.versionNumber}</span>}
      </span>
      <span onClick={(e) => e.stopPropagation()} onDoubleClick={(e) => e.stopPropagation()}>
        <FileActionsMenu stub={stub} menu={menu} onRename={() => setRenaming(true)} onHistory={() => setHistory(true)} />
      </span>
      {renaming && <RenameFileDialog stub={stub} onClose={() => setRenaming(false)} />}
      {history && <LibraryVersionHistory stub={stub} onClose={() => setHistory(false)} />}
    </li>
  );
}

/** The version history of a library record, with its actions on the versions. */
function LibraryVersionHistory({ stub, onClose }: { stub: VantorelFileStub; onClose: () => void }) {
  const page = useFilesPage();
  const nav = useNavigationActions();
  const navigate = useNavigate();
  const { actions } = useFileActions();
  return (
    <VersionHistoryModal
      stub={stub}
      onClose={onClose}
      actions={{
        open: (version) =>
          void actions.addVantorelFileStubs([version], { selectFiles: true }).then(() => {
            nav.restoreWorkbench('fileEditor');
            navigate('/');
          }),
        download: (version) => void page.downloadRecord(version).catch((e) => page.setPageError(String(e))),
        remove: (version) => page.removeFiles([version.id]),
      }}
    />
  );
}

function RenameFileDialog({ stub, onClose }: { stub: VantorelFileStub; onClose: () => void }) {
  const { t } = useTranslation();
  const page = useFilesPage();
  const [base, setBase] = useState(() => splitFileName(stub.name)[0]);
  const [error, setError] = useState<string | null>(null);
  const next = renamedFileName(stub.name, base);
  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!next) return;
    page.renameFile(stub, next).then(onClose, () => setError(t('filesPage.renameFailed', 'Could not rename the file.')));
  };
  return (
    <Modal open onClose={onClose} title={t('filesPage.rename', 'Rename')} width="sm">
      <form className="files-dialog" onSubmit={submit} onClick={(e) => e.stopPropagation()}>
        <TextInput autoFocus aria-label={t('filesPage.fileName', 'File name')} value={base} onChange={(e) => setBase(e.target.value)} trailingIcon={<span>{splitFileName(stub.name)[1]}</span>} />
        {error && <p role="alert">{error}</p>}
        <div className="files-dialog__buttons">
          <Button variant="tertiary" text={t('cancel', 'Cancel')} onClick={onClose} />
          <Button type="submit" disabled={!next} text={t('filesPage.rename', 'Rename')} />
        </div>
      </form>
    </Modal>
  );
}

function FolderEntry({ folder, presses }: { folder: FolderRecord; presses: PressTracker }) {
  const { t } = useTranslation();
  const page = useFilesPage();
  const { foldersById, getChildFolderIds, serverReachable } = useFolders();
  const drop = useLibraryDrop(folder.id);
  const items = (page.fileCountsByFolder.get(folder.id) ?? 0) + getChildFolderIds(folder.id).length;
  const path = page.view.search ? pathLabel(folder.parentFolderId, page.view.currentFolderId, foldersById) : null;
  const locked = kindOf(folder) === 'server' && !serverReachable;
  const label = t('filesPage.folderMenu', 'Folder actions');
  const menu = useRowMenu();
  return (
    <li
      onContextMenu={(e) => menu.onContextMenu(e)}
      className="files-entry files-entry--folder"
      data-testid="files-folder"
      data-folder-id={folder.id}
      data-drop={drop.over || undefined}
      draggable
      onDragStart={(e) => startDrag(e, { folderId: folder.id })}
      onDoubleClick={(e) => presses.press(`folder:${folder.id}`, e.detail) && page.openFolder(folder.id)}
      onClick={(e) => {
        e.stopPropagation();
        if (presses.press(`folder:${folder.id}`, e.detail)) page.openFolder(folder.id);
      }}
      {...drop.props}
    >
      <Icon name="folder" size={20} style={{ color: folder.color }} />
      <span className="files-entry__name">
        {folder.name}
        {path && <span className="files-entry__path">{t('filesPage.inPath', 'in {{path}}', { path })}</span>}
      </span>
      <span className="files-entry__type" title={kindOf(folder) === 'server' ? t('filesPage.folderOrigin.serverHint', 'A folder stored on the Ludrin Rivor server') : t('filesPage.folderOrigin.virtualHint', 'A folder that lives only in this browser')}>
        {kindOf(folder) === 'virtual' ? t('filesPage.folderKind.virtual', 'Browser folder') : t('filesPage.folderKind.server', 'Server folder')}
      </span>
      <span className="files-entry__size">{t('filesPage.folderItems', '{{count}} items', { count: items })}</span>
      <span className="files-entry__date">{formatDate(folder.updatedAt)}</span>
      <span className="files-entry__status" />
      <span onClick={(e) => e.stopPropagation()}>
        <Dropdown.Root {...menu.root}>
          <Dropdown.Trigger>
            <ActionIcon variant="quiet" size="sm" aria-label={label} title={locked ? t('filesPage.offlineNoFolderEdits', 'Offline - folder changes are disabled.') : label}>
              <Icon name="dots-vertical" size={16} />
            </ActionIcon>
          </Dropdown.Trigger>
          <Dropdown.Menu label={label} at={menu.at}>
            <Dropdown.Item onSelect={() => page.openFolder(folder.id)}>{t('filesPage.openFolder', 'Open')}</Dropdown.Item>
            <Dropdown.Item disabled={locked} onSelect={() => page.openRenameFolderDialog(folder)}>{t('filesPage.rename', 'Rename')}</Dropdown.Item>
            <Dropdown.Item disabled={locked} onSelect={() => page.promptMoveFolder(folder.id)}>{t('filesPage.moveTo', 'Move to…')}</Dropdown.Item>
            <Dropdown.Divider />
            <Dropdown.Item disabled={locked} onSelect={() => page.promptDeleteFolder(folder)}>{t('filesPage.remove', 'Delete')}</Dropdown.Item>
          </Dropdown.Menu>
        </Dropdown.Root>
      </span>
    </li>
  );
}

function EmptyListing({ onUpload }: { onUpload: () => void }) {
  const { t } = useTranslation();
  const page = useFilesPage();
  const { serverReachable } = useFolders();
  const tab = page.currentTab;
  const [title, body] = page.view.search
    ? [t('filesPage.empty.noResults.title', 'No matching files'), t('filesPage.empty.noResults.body', 'No files in this folder match your filter. Try a different term or clear the filter.')]
    : tab === 'cloud'
      ? serverReachable
        ? [t('filesPage.empty.cloud.title', 'No cloud files yet'), t('filesPage.empty.cloud.body', 'Upload a file to start, or create a folder to organise.')]
        : [t('filesPage.empty.cloudOffline.title', 'No cached cloud files'), t('filesPage.empty.cloudOffline.body', 'Reconnect to load your cloud library.')]
      : tab === 'recent'
        ? [t('filesPage.empty.recent.title', 'Nothing modified yet'), t('filesPage.empty.recent.body', 'Files you open or edit will appear here.')]
        : tab === 'shared'
          ? [t('filesPage.empty.shared.title', 'Nothing shared with you'), t('filesPage.empty.shared.body', 'When someone shares a file via link, it appears here.')]
          : tab === 'sharedByMe'
            ? [t('filesPage.empty.sharedByMe.title', "You haven't shared any files yet"), t('filesPage.empty.sharedByMe.body', 'Create a share link or invite a teammate from any of your files to see it here.')]
            : [t('filesPage.empty.folder.title', 'This folder is empty'), t('filesPage.empty.folder.body', 'Drop PDFs anywhere on this page to upload, or use the New folder button to organise your files.')];
  const buttons = !['recent', 'shared', 'sharedByMe'].includes(tab);
  return (
    <div className="files-empty" data-testid="files-empty">
      <p className="files-empty__title">{title}</p>
      <p>{body}</p>
      {buttons && (
        <div className="files-empty__buttons">
          <Button size="sm" text={t('filesPage.upload', 'Upload')} onClick={onUpload} />
          <Button size="sm" variant="secondary" text={t('filesPage.newFolder', 'New folder')} onClick={() => page.openNewFolderDialog()} />
        </div>
      )}
    </div>
  );
}

function BulkBar() {
  const { t } = useTranslation();
  const page = useFilesPage();
  const { config } = useAppConfig();
  const server = useServerStorage();
  const ids = page.view.selectedFileIds;
  if (ids.length === 0) return null;
  const records = ids.map((id) => page.fileMap.get(id)).filter((r): r is VantorelFileStub => !!r);
  const movable = records.filter((r) => !(originOf(r) === 'local' && !r.localFilePath)).map((r) => r.id);
  const notStored = records.filter((r) => originOf(r) === 'local');
  return (
    <div className="files-bulk" role="region" aria-label={t('filesPage.selection', 'Selection')} data-testid="files-bulk">
      <span>{t('filesPage.selectedCount', '{{count}} selected', { count: ids.length })}</span>
      <Button size="sm" text={t('filesPage.addCountToWorkspace', 'Add {{count}} to workspace', { count: ids.length })} onClick={() => page.openFiles(ids)} />
      {storageFlags(config).storageEnabled && notStored.length > 0 && (
        <Button size="sm" variant="secondary" text={t('filesPage.addToLibrary', 'Add to Ludrin Rivor library…')} onClick={() => server.openBulkUpload(notStored)} />
      )}
      {movable.length > 0 && <Button size="sm" variant="secondary" text={t('filesPage.moveTo', 'Move to…')} onClick={() => page.promptMoveFiles(movable)} />}
      <Button size="sm" variant="secondary" text={t('filesPage.removeSelected', 'Remove')} onClick={() => page.removeFiles(ids)} />
      <Button size="sm" variant="tertiary" text={t('filesPage.clearSelection', 'Clear selection')} onClick={page.clearSelection} />
    </div>
  );
}

function DetailsPane() {
  const { t } = useTranslation();
  const page = useFilesPage();
  const { foldersById } = useFolders();
  const records = page.view.selectedFileIds.map((id) => page.fileMap.get(id)).filter((r): r is VantorelFileStub => !!r);
  const single = records.length === 1 ? records[0] : null;
  const chain = useHistoryChain(single);
  const placeLabel = (place: ReturnType<typeof libraryPlaceOf>) =>
    place === 'root' ? t('filesPage.allFiles', 'Ludrin Rivor library') : place === 'recentsOnly' ? t('filesPage.recentFiles', 'Recents') : place.name;
  // The pane keeps its place while nothing is selected: a click that selects must not move the entries under the
  // pointer, or the second click of a double-click lands on another one.
  if (records.length === 0)
    return (
      <aside className="files-details files-details--empty" aria-label={t('filesPage.details', 'Details')} data-testid="files-details">
        <h3>{t('filesPage.details', 'Details')}</h3>
        <p>{t('filesPage.detailsEmpty', 'Select a file to see its details.')}</p>
      </aside>
    );
  const field = (label: string, value: ReactNode) => (
    <div className="files-details__field" key={label}>
      <dt>{label}</dt>
      <dd>{value}</dd>
    </div>
  );
  return (
    <aside className="files-details" aria-label={t('filesPage.details', 'Details')} data-testid="files-details">
      <h3>{t('filesPage.details', 'Details')}</h3>
      {single ? (
        <>
          <p className="files-details__name">{single.name}</p>
          <dl>
            {field(t('filesPage.field.type', 'Type'), upperExtension(single.name) || single.type)}
            {field(t('filesPage.field.size', 'Size'), formatSize(single.size))}
            {field(t('filesPage.field.added', 'Added'), formatDate(single.createdAt))}
            {field(t('filesPage.field.modified', 'Modified'), formatDate(single.lastModified))}
            {field(t('filesPage.field.folder', 'Folder'), placeLabel(libraryPlaceOf(single, foldersById)))}
            {single.classificationLabels?.length ? field(t('filesPage.field.labels', 'Labels'), single.classificationLabels.join(', ')) : null}
          </dl>
          <h4>{t('filesPage.field.versionHistory', 'Version journey')}</h4>
          <VersionJourney chain={chain} currentId={single.id} actions={{}} />
        </>
      ) : (
        <dl>
          {field(t('filesPage.field.count', 'Files'), records.length)}
          {field(t('filesPage.field.totalSize', 'Total size'), formatSize(records.reduce((sum, r) => sum + (r.size ?? 0), 0)))}
        </dl>
      )}
    </aside>
  );
}

function FolderNameDialog() {
  const { t } = useTranslation();
  const page = useFilesPage();
  const dialog = page.folderNameDialog;
  const [name, setName] = useState('');
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    setName(dialog?.mode === 'rename' ? (dialog.folder?.name ?? '') : '');
    setError(null);
  }, [dialog]);
  if (!dialog) return null;
  const submit = (e: FormEvent) => {
    e.preventDefault();
    page.submitFolderName(name).catch((err: unknown) => {
      console.error('[FilesPage] folder name', err);
      setError(err instanceof Error && err.message ? err.message : t('filesPage.folderSaveFailed', 'Could not save folder. Try again.'));
    });
  };
  return (
    <Modal
      open
      onClose={page.closeFolderNameDialog}
      width="sm"
      title={dialog.mode === 'rename' ? t('filesPage.renameFolder', 'Rename folder') : t('filesPage.newFolder', 'New folder')}
    >
      <form className="files-dialog" onSubmit={submit}>
        <TextInput autoFocus maxLength={120} aria-label={t('filesPage.folderName', 'Folder name')} value={name} onChange={(e) => setName(e.target.value)} />
        {error && <p role="alert">{error}</p>}
        <div className="files-dialog__buttons">
          <Button variant="tertiary" text={t('cancel', 'Cancel')} onClick={page.closeFolderNameDialog} />
          <Button type="submit" disabled={!name.trim()} text={dialog.mode === 'rename' ? t('filesPage.rename', 'Rename') : t('filesPage.create', 'Create')} />
        </div>
      </form>
    </Modal>
  );
}

function MoveDialog() {
  const { t } = useTranslation();
  const page = useFilesPage();
  const { folders, foldersById, createFolder } = useFolders();
  const dialog = page.moveDialog;
  const [target, setTarget] = useState<FolderId | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [newName, setNewName] = useState<string | null>(null);
  useEffect(() => {
    setTarget(null);
    setError(null);
    setNewName(null);
  }, [dialog]);
  if (!dialog) return null;
  const moving = dialog.folderId ? foldersById.get(dialog.folderId) : null;
  const choices = folders.filter((f) => !moving || (kindOf(f) === kindOf(moving) && f.id !== moving.id));
  const confirm = () => {
    const run = dialog.folderId ? page.moveFolderTo(dialog.folderId, target) : page.moveFilesTo(dialog.fileIds ?? [], target);
    run.then(page.closeMoveDialog, (e: unknown) => setError(e instanceof Error && e.message ? e.message : t('filesPage.moveDialog.error', 'Could not move. Try again.')));
  };
  const create = () => {
    if (!newName?.trim()) return;
    createFolder(newName.trim(), target, moving ? kindOf(moving) : undefined).then(
      (folder) => {
        setTarget(folder.id);
        setNewName(null);
      },
      () => setError(t('filesPage.moveDialog.createError', 'Could not create folder. Try again.')),
    );
  };
  return (
    <Modal
      open
      onClose={page.closeMoveDialog}
      width="sm"
      title={t('filesPage.moveDialog.title', 'Move to folder')}
      subtitle={t('filesPage.moveDialog.hint', 'Pick a destination folder. Tip: you can also drag and drop files onto folders in the tree on the left.')}
      footer={
        <div className="files-dialog__buttons">
          <Button variant="tertiary" text={t('cancel', 'Cancel')} onClick={page.closeMoveDialog} />
          <Button text={t('filesPage.moveDialog.confirm', 'Move here')} onClick={confirm} />
        </div>
      }
    >
      <ul className="files-move__list" role="listbox" aria-label={t('filesPage.moveDialog.title', 'Move to folder')}>
        <li role="option" aria-selected={target === null} onClick={() => setTarget(null)}>
          {t('filesPage.allFiles', 'Ludrin Rivor library')}
        </li>
        {choices.map((f) => (
          <li key={f.id} role="option" aria-selected={target === f.id} onClick={() => setTarget(f.id)}>
            {f.name}
          </li>
        ))}
      </ul>
      {newName === null ? (
        <Button size="sm" variant="tertiary" text={t('filesPage.moveDialog.newFolder', 'Create new folder…')} onClick={() => setNewName('')} />
      ) : (
        <div className="files-move__new">
          <TextInput aria-label={t('filesPage.folderName', 'Folder name')} value={newName} onChange={(e) => setNewName(e.target.value)} />
          <Button size="sm" text={t('filesPage.create', 'Create')} onClick={create} />
        </div>
      )}
      {error && <p role="alert">{error}</p>}
    </Modal>
  );
}

/** A question whose confirmation deletes something: Cancel and a danger button, with the failure under the body. */
function DeleteQuestion({
  title,
  subtitle,
  onClose,
  onConfirm,
  error,
  children,
}: {
  title: string;
  subtitle?: string;
  onClose: () => void;
  onConfirm: () => void;
  error: string | null;
  children: ReactNode;
}) {
  const { t } = useTranslation();
  return (
    <Modal
      open
      onClose={onClose}
      width="sm"
      title={title}
      subtitle={subtitle}
      footer={
        <div className="files-dialog__buttons">
          <Button variant="tertiary" text={t('cancel', 'Cancel')} onClick={onClose} />
          <Button accent="danger" text={t('filesPage.remove', 'Delete')} onClick={onConfirm} />
        </div>
      }
    >
      {children}
      {error && <p role="alert">{error}</p>}
    </Modal>
  );
}

function DeleteFilesDialog() {
  const { t } = useTranslation();
  const page = useFilesPage();
  const dialog = page.deleteDialog;
  const [scope, setScope] = useState<DeleteScope>('everywhere');
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    setScope('everywhere');
    setError(null);
  }, [dialog]);
  if (!dialog) return null;
  const count = dialog.fileIds.length;
  const scopes: [DeleteScope, string, string][] = [
    ['device', t('filesPage.deleteScope.device', 'This device only'), t('filesPage.deleteScope.deviceHint', 'Removes the local copy. The cloud copy is kept.')],
    ['cloud', t('filesPage.deleteScope.cloud', 'Cloud only'), t('filesPage.deleteScope.cloudHint', 'Deletes from the server. A copy stays on this device.')],
    ['everywhere', t('filesPage.deleteScope.everywhere', 'Everywhere'), t('filesPage.deleteScope.everywhereHint', 'Deletes the file from this device and the cloud.')],
  ];
  return (
    <DeleteQuestion
      title={t('filesPage.deleteFilesTitle', 'Delete {{count}} file(s)?', { count })}
      onClose={page.closeDeleteDialog}
      onConfirm={() => page.confirmRemoveFiles(dialog.choice ? scope : 'everywhere').catch(() => setError(t('filesPage.deleteFilesError', 'Could not delete. Try again.')))}
      error={error}
    >
      {dialog.choice ? (
        <>
          <p>{t('filesPage.deleteFilesChoiceBody', 'Some of these files are saved both on this device and in the cloud. Where should they be deleted from?')}</p>
          {scopes.map(([value, label, hint]) => (
            <label key={value} className="files-scope">
              <input type="radio" name="delete-scope" checked={scope === value} onChange={() => setScope(value)} />
              <span>{label}</span>
              <small>{hint}</small>
            </label>
          ))}
        </>
      ) : (
        <p>{t('filesPage.deleteFilesCloudBody', 'Delete {{count}} file(s) from the cloud? This cannot be undone.', { count })}</p>
      )}
    </DeleteQuestion>
  );
}

function DeleteFolderDialog() {
  const { t } = useTranslation();
  const page = useFilesPage();
  const dialog = page.deleteFolderDialog;
  const [withFiles, setWithFiles] = useState(false);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    setWithFiles(false);
    setError(null);
  }, [dialog]);
  if (!dialog) return null;
  return (
    <DeleteQuestion
      title={t('filesPage.deleteFolderTitle', 'Delete folder?')}
      subtitle={dialog.folder.name}
      onClose={page.closeDeleteFolderDialog}
      onConfirm={() => page.deleteFolder(dialog.folder, withFiles).catch((e: unknown) => setError(e instanceof Error ? e.message : String(e)))}
      error={error}
    >
      {dialog.fileCount > 0 && (
        <Checkbox
          checked={withFiles}
          onChange={(e) => setWithFiles(e.target.checked)}
          label={t('filesPage.deleteFolderContents', 'Also delete {{count}} file(s) inside the folder', { count: dialog.fileCount })}
        />
      )}
      <p>
        {withFiles
          ? t('filesPage.deleteFolderContentsWarning', 'Files will be permanently removed and cannot be recovered.')
          : t('filesPage.deleteFolderKeepsFiles', 'Files inside will be moved to Ludrin Rivor library.')}
      </p>
    </DeleteQuestion>
  );
}

function pickFiles(onFiles: (files: File[]) => void) {
  const input = document.createElement('input');
  input.type = 'file';
  input.multiple = true;
  input.onchange = () => {
    const files = Array.from(input.files ?? []);
    if (files.length) onFiles(files);
  };
  input.click();
}

function FilesPageBody() {
  const { t } = useTranslation();
  const page = useFilesPage();
  const navigate = useNavigate();
  const { config } = useAppConfig();
  const { breadcrumbs } = useFolders();
  const lastClicked = useRef<string | null>(null);
  const [presses] = useState(createPressTracker);
  const [dropping, setDropping] = useState(0);
  const uploadQueue = useRef<Promise<void>>(Promise.resolve());
  const upload = (files: File[]) => {
    uploadQueue.current = uploadQueue.current.then(() => page.uploadFiles(files));
  };
  const onUpload = () => pickFiles(upload);
  const phone = useMobileUploadDialog((files) => upload(files));
  const visible = page.listing.files.map((f) => f.id);
  const anyDialog = !!(page.folderNameDialog || page.moveDialog || page.deleteDialog || page.deleteFolderDialog);
  const latest = useRef({ page, visible, anyDialog });
  latest.current = { page, visible, anyDialog };

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const target = e.target as HTMLElement | null;
      if (target && (target.closest('input, textarea, select, [contenteditable="true"]') || target.closest('[role="dialog"]'))) return;
      const { page: p, visible: v, anyDialog: dialogOpen } = latest.current;
      if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'a') {
        e.preventDefault();
        p.setSelectedFileIds(v);
      } else if (e.key === 'Delete' || e.key === 'Backspace') {
        if (p.view.selectedFileIds.length) {
          e.preventDefault();
          p.removeFiles(p.view.selectedFileIds);
        }
      } else if (e.key === 'Escape' && !dialogOpen) {
        if (p.view.selectedFileIds.length) p.clearSelection();
        else navigate('/');
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [navigate]);

  const sharing = storageFlags(config).sharingEnabled;
  const tabs: { key: FilesTab; label: string }[] = [
    { key: 'recent', label: t('filesPage.recentFiles', 'Recents') },
    { key: 'all', label: t('filesPage.allFiles', 'Ludrin Rivor library') },
    ...(sharing ? [{ key: 'shared' as const, label: t('fileManager.sharedWithYou', 'Shared with you') }] : []),
  ];
  const isOsDrag = (e: DragEvent) => e.dataTransfer.types.includes('Files') && !e.dataTransfer.types.includes(LIBRARY_DRAG_TYPE);
  const inFolder = (page.currentTab === 'all' || page.currentTab === 'cloud') && page.view.currentFolderId;
  const { folders: shownFolders, files } = page.listing;
  const nothing = shownFolders.length === 0 && files.length === 0;

  return (
    <section
      className="files-page"
      data-testid="files-page"
      data-tab={page.currentTab}
      data-folder={page.view.currentFolderId ?? ''}
      data-view-mode={page.viewMode}
      // A first press anywhere starts a gesture; a row's own handler then claims it.
      onClickCapture={(e) => presses.press('', e.detail)}
      // Files dropped here join the library, not the workbench: the page keeps the drop to itself.
      onDragEnter={(e) => {
        if (!isOsDrag(e)) return;
        e.stopPropagation();
        setDropping((n) => n + 1);
      }}
      onDragLeave={(e) => {
        if (!isOsDrag(e)) return;
        e.stopPropagation();
        setDropping((n) => Math.max(0, n - 1));
      }}
      onDragOver={(e) => {
        if (!isOsDrag(e)) return;
        e.preventDefault();
        e.stopPropagation();
      }}
      onDrop={(e) => {
        if (!isOsDrag(e)) return;
        e.preventDefault();
        e.stopPropagation();
        setDropping(0);
        upload(Array.from(e.dataTransfer.files));
      }}
    >
      <header className="files-page__header">
        <Tabs<FilesTab> items={tabs} activeKey={page.currentTab} onChange={page.setCurrentTab} aria-label={t('filesPage.tabs', 'File views')} />
        {page.currentTab === 'all' && breadcrumbs.length > 1 && <Breadcrumbs />}
      </header>
      {page.pageError && (
        <Banner
          tone="danger"
          description={page.pageError}
          onDismiss={() => page.setPageError(null)}
          action={<Button size="sm" variant="tertiary" text={t('filesPage.dismissError', 'Dismiss')} onClick={() => page.setPageError(null)} />}
        />
      )}
      <Toolbar onUpload={onUpload} onMobileUpload={offersMobileUpload(config) ? phone.openMobileUpload : undefined} />
      {phone.mobileUploadModal}
      <div className="files-page__body">
        {page.currentTab !== 'recent' && page.currentTab !== 'shared' && page.currentTab !== 'sharedByMe' && <FolderTree />}
        <div className="files-page__main" onClick={(e) => presses.press('', e.detail) && page.clearSelection()}>
          {page.loading && nothing ? (
            <ul className="files-list files-list--placeholder">
              {Array.from({ length: 6 }, (_, i) => (
                <li key={i} className="files-entry files-entry--placeholder" />
              ))}
            </ul>
          ) : nothing ? (
            <EmptyListing onUpload={onUpload} />
          ) : (
            <ul className={`files-list files-list--${page.viewMode}`} data-testid="files-list" aria-label={t('filesPage.files', 'Files')}>
              {page.viewMode === 'list' && (
                <li className="files-entry files-entry--head" aria-hidden>
                  <span />
                  <span>{t('filesPage.column.name', 'Name')}</span>
                  <span>{t('filesPage.column.type', 'Type')}</span>
                  <span>{t('filesPage.column.size', 'Size')}</span>
                  <span>{page.currentTab === 'recent' ? t('filesPage.column.added', 'Added') : t('filesPage.column.modified', 'Modified')}</span>
                  <span>{t('filesPage.column.status', 'Status')}</span>
                  <span />
                </li>
              )}
              {shownFolders.map((folder) => (
                <FolderEntry key={folder.id} folder={folder} presses={presses} />
              ))}
              {files.map((stub) => (
                <FileEntry key={stub.id} stub={stub} visible={visible} lastClicked={lastClicked} presses={presses} />
              ))}
            </ul>
          )}
          <BulkBar />
        </div>
        <DetailsPane />
      </div>
      {dropping > 0 && (
        <div className="files-page__drop" data-testid="files-drop-overlay">
          <p>{t('filesPage.dropTitle', 'Drop files to upload')}</p>
          <p>{inFolder ? t('filesPage.dropIntoFolder', "They'll be added to this folder.") : t('filesPage.dropIntoRecents', 'Files appear in Recents. Organize them into folders any time.')}</p>
        </div>
      )}
      <FolderNameDialog />
      <MoveDialog />
      <DeleteFilesDialog />
      <DeleteFolderDialog />
    </section>
  );
}

/** The Files page: the user's library of stored files, organised in folders. */
export default function FilesPage() {
  return (
    <FilesPageProvider>
      <FilesPageBody />
    </FilesPageProvider>
  );
}
