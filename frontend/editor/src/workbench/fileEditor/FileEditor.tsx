import { useEffect, useMemo, useState, type DragEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppConfig } from '../../app/config/AppConfigProvider';
import { ActionIcon, Button, Dropdown, Icon, Modal, Tooltip } from '../../app/kit';
import { showToast } from '../../app/toast';
import { useAllFiles, useFileActions, useFileContext, useFileManagement, useFileSelection, useFileState, zipService } from '../../documents';
import { useMobileUploadDialog } from '../../settings/phone/useMobileUploadDialog';
import type { VantorelFileStub } from '../../documents/fileIdentity';
import { useViewerOptional } from '../../viewer/context/ViewerContext';
import { downloadFile } from '../chrome/downloadFile';
import { isPhoneDevice } from '../chrome/LandingView';
import { useOpenFromComputer } from '../chrome/useOpenFromComputer';
import { useNavigationActions } from '../navigation/NavigationContext';
import { useToolRegistry } from '../toolRegistry/ToolRegistryProvider';
import { useToolWorkflow } from '../workflow/ToolWorkflowContext';
import { useOptionalFilesModal } from '../chooser/FilesModalProvider';
import { storageFlags, useServerStorage } from '../files/serverStorage';
import { formatDate } from '../files/format';
import { VersionHistoryModal } from '../files/VersionHistory';
import {
  DEFAULT_SUPPORTED_EXTENSIONS,
  canUnzip,
  cardAspect,
  isOwned,
  isSharedToMe,
  isUpToDateOnServer,
  lowerExtension,
  reorderAfterDrop,
  selectionLimit,
  shortenName,
  showsSpinner,
  toolChainText,
  trimSelection,
} from './fileEditorModel';
import '../files/files.css';

/** Cards dragged inside the grid travel under this type. */
const CARD_DRAG_TYPE = 'application/x-ludrin-card';

export interface FileEditorProps {
  /** True while a tool is selected: unsupported files are marked and the selection keeps the tool's limit. */
  toolMode?: boolean;
  /** Extensions the selected tool takes. */
  supportedExtensions?: readonly string[];
  /** Ids a tool panel scoped its run to; others are marked "not in this run". */
  runScope?: readonly string[] | null;
}

interface CardProps {
  stub: VantorelFileStub;
  selected: boolean;
  pinned: boolean;
  failed: boolean;
  supported: boolean;
  outsideRun: boolean;
  dropTarget: boolean;
  onDragStart(): void;
  onDragOver(): void;
  onDrop(): void;
  onToggleSelect(): void;
  onAction(action: CardAction): void;
  onClick(): void;
  onDoubleClick(): void;
}

type CardAction = 'view' | 'pin' | 'download' | 'upload' | 'share' | 'unzip' | 'versionHistory' | 'close' | 'unlock';

function FileCard(props: CardProps) {
  const { t } = useTranslation();
  const { stub } = props;
  const { config } = useAppConfig();
  const { getToolById } = useToolRegistry();
  const flags = storageFlags(config);
  const chain = toolChainText(stub.toolHistory, (id) => getToolById(id)?.name ?? id);
  const ext = lowerExtension(stub.name);
  const pages = stub.processedFile?.totalPages;
  const meta = [
    formatDate(stub.lastModified),
    ext ? `${ext.toUpperCase()} ${t('fileEditor.fileSuffix', 'file')}` : '',
    pages ? (pages === 1 ? t('fileEditor.pageCount', '{{count}} Page', { count: pages }) : t('fileEditor.pagesCount', '{{count}} Pages', { count: pages })) : '',
  ].filter(Boolean);
  const encrypted = !!stub.processedFile?.isEncrypted;
  const actions: { id: CardAction; label: string; shown: boolean }[] = [
    { id: 'view', label: t('openInViewer', 'Open in Viewer'), shown: true },
    {
      id: 'pin',
      label: props.pinned ? t('unpin', 'Unpin File (replace after tool run)') : t('pin', 'Pin File (keep active after tool run)'),
      shown: true,
    },
    { id: 'download', label: t('download', 'Download'), shown: true },
    {
      id: 'upload',
      label: stub.remoteStorageId ? t('fileManager.updateOnServer', 'Update on Server') : t('fileManager.uploadToServer', 'Upload to Server'),
      shown: flags.storageEnabled && isOwned(stub) && stub.isLeaf !== false && !isUpToDateOnServer(stub),
    },
    {
      id: 'share',
      label: t('fileManager.share', 'Share'),
      shown: flags.shareLinksEnabled && isOwned(stub) && stub.isLeaf !== false,
    },
    { id: 'unzip', label: t('fileManager.unzip', 'Unzip'), shown: canUnzip(stub.name) },
    { id: 'versionHistory', label: t('fileManager.versionHistory', 'Version history'), shown: (stub.versionNumber ?? 1) > 1 },
    { id: 'close', label: t('close', 'Close'), shown: true },
  ];
  const thumb = stub.thumbnailUrl ? (
    <img src={stub.thumbnailUrl} alt="" draggable={false} />
  ) : encrypted ? (
    <Icon name="lock" size={28} />
  ) : showsSpinner(stub, false) ? (
    <Icon name="loader-2" size={24} className="file-card__spinner" />
  ) : (
    <span className="file-card__ext">{ext.toUpperCase() || '?'}</span>
  );
  const card = (
    <li
      className="file-card"
      data-testid="file-card"
      data-file-id={stub.id}
      data-selected={props.selected || undefined}
      data-unsupported={!props.supported || undefined}
      data-drop-target={props.dropTarget || undefined}
      draggable
      onDragStart={(e: DragEvent) => {
        e.dataTransfer.setData(CARD_DRAG_TYPE, stub.id);
        e.dataTransfer.effectAllowed = 'move';
        props.onDragStart();
      }}
      onDragOver={(e: DragEvent) => {
        if (!e.dataTransfer.types.includes(CARD_DRAG_TYPE)) return;
        e.preventDefault();
        e.stopPropagation();
        props.onDragOver();
      }}
      onDrop={(e: DragEvent) => {
        if (!e.dataTransfer.types.includes(CARD_DRAG_TYPE)) return;
        e.preventDefault();
        e.stopPropagation();
        props.onDrop();
      }}
      onClick={props.onClick}
      onDoubleClick={props.onDoubleClick}
    >
      <div className="file-card__top">
        <input
          type="checkbox"
          className="file-card__check"
          checked={props.selected}
          disabled={!props.supported}
          aria-label={stub.name}
          onClick={(e) => e.stopPropagation()}
          onChange={props.onToggleSelect}
        />
        <span className="file-card__handle" aria-hidden>
          <Icon name="grip-vertical" size={14} />
        </span>
        <Dropdown.Root align="end">
          <Dropdown.Trigger>
            <ActionIcon variant="quiet" size="sm" aria-label={t('fileEditor.cardActions', 'File actions')} onClick={(e) => e.stopPropagation()}>
              <Icon name="dots-vertical" size={14} />
            </ActionIcon>
          </Dropdown.Trigger>
          <Dropdown.Menu label={t('fileEditor.cardActions', 'File actions')}>
            {actions
              .filter((a) => a.shown)
              .map((a) => (
                <Dropdown.Item key={a.id} onSelect={() => props.onAction(a.id)}>
                  <span data-action={a.id}>{a.label}</span>
                </Dropdown.Item>
              ))}
          </Dropdown.Menu>
        </Dropdown.Root>
      </div>
      {chain && (
        <span className="file-card__tools" title={chain.full}>
          {chain.text}
        </span>
      )}
      <div className="file-card__thumb" style={{ aspectRatio: String(cardAspect(stub)) }}>
        {thumb}
      </div>
      <div className="file-card__badges">
        {props.failed && <span className="file-card__badge file-card__badge--error">{t('error._value', 'Error')}</span>}
        <span className="file-card__badge">v{stub.versionNumber ?? 1}</span>
        {props.pinned && (
          <span className="file-card__badge" data-testid="pinned-badge">
            <Icon name="pin" size={10} />
          </span>
        )}
        {isSharedToMe(stub) && <span className="file-card__badge">{t('fileEditor.sharedBadge', 'Shared')}</span>}
      </div>
      {encrypted && ext === 'pdf' && (
        <Button size="sm" variant="secondary" text={t('encryptedPdfUnlock.unlockPrompt', 'Unlock PDF to continue')} onClick={(e) => (e.stopPropagation(), props.onAction('unlock'))} />
      )}
      <span className="file-card__name" title={stub.name}>
        {shortenName(stub.name)}
      </span>
      <span className="file-card__meta">{meta.join(' - ')}</span>
    </li>
  );
  if (props.outsideRun) return <Tooltip content={t('files.notIncludedInToolRun', 'Not included in this tool run')}>{card}</Tooltip>;
  return card;
}

function AddCard({ alone }: { alone: boolean }) {
  const { t } = useTranslation();
  const modal = useOptionalFilesModal();
  const openFromComputer = useOpenFromComputer({
    selectFiles: true,
    onAdded: (added) =>
      showToast({
        alertType: 'success',
        title: t('fileEditor.filesAdded', { defaultValue_one: 'Added {{count}} file', defaultValue_other: 'Added {{count}} files', count: added.length }),
        durationMs: 4000,
      }),
    onFailed: (error) =>
      showToast({
        alertType: 'error',
        title: t('common.error', 'Error'),
        body: error instanceof Error && error.message ? error.message : t('fileEditor.processFilesFailed', 'Failed to process files'),
      }),
  });
  const { config } = useAppConfig();
  const phone = config?.enableMobileScanner === true && !isPhoneDevice();
  const { addFiles } = useFileManagement();
  const mobile = useMobileUploadDialog((files) => addFiles(files, { selectFiles: true }).then(() => undefined));
  return (
    <li className="file-card file-card--add" data-testid="file-card-add" data-alone={alone || undefined}>
      <Dropdown.Root>
        <Dropdown.Trigger>
          <ActionIcon variant="quiet" size="sm" aria-label={t('fileEditor.addCard.moreOptions', 'More upload options')}>
            <Icon name="dots" size={14} />
          </ActionIcon>
        </Dropdown.Trigger>
        <Dropdown.Menu label={t('fileEditor.addCard.moreOptions', 'More upload options')}>
          <Dropdown.Item onSelect={openFromComputer}>{t('fileEditor.addCard.fromComputer', 'Upload from computer')}</Dropdown.Item>
          {phone && <Dropdown.Item onSelect={mobile.openMobileUpload}>{t('landing.mobileUpload', 'Upload from Mobile')}</Dropdown.Item>}
        </Dropdown.Menu>
      </Dropdown.Root>
      <Button size="lg" leftSection={<Icon name="file-plus" size={18} />} text={t('landing.addFiles', 'Add Files')} onClick={() => (modal ? modal.openFilesModal() : openFromComputer())} />
      <p className="file-card__meta">{t('fileEditor.addCard.dropHint', 'or drop files anywhere')}</p>
      {mobile.mobileUploadModal}
    </li>
  );
}

interface CloseRequest {
  stub: VantorelFileStub;
}

/** The file editor: one card per open file, in workbench order, with the add card in front. */
export default function FileEditor({ toolMode, supportedExtensions, runScope = null }: FileEditorProps) {
  const { t } = useTranslation();
  const { fileStubs, fileIds } = useAllFiles();
  const { state } = useFileState();
  const { actions } = useFileActions();
  const ctx = useFileContext();
  const { selectedFileIds, setSelectedFiles } = useFileSelection();
  const viewer = useViewerOptional();
  const nav = useNavigationActions();
  const workflow = useToolWorkflow();
  const server = useServerStorage();
  const inTool = toolMode ?? !!workflow.selectedTool;
  const extensions = supportedExtensions ?? workflow.selectedTool?.supportedFormats ?? (inTool ? DEFAULT_SUPPORTED_EXTENSIONS : ['pdf']);
  const limit = selectionLimit(workflow.selectedTool?.maxFiles, inTool);
  const [dragSource, setDragSource] = useState<string | null>(null);
  const [dropTarget, setDropTarget] = useState<string | null>(null);
  const [closing, setClosing] = useState<CloseRequest | null>(null);
  const [history, setHistory] = useState<VantorelFileStub | null>(null);
  const [uploading, setUploading] = useState<VantorelFileStub | null>(null);
  const [noticed, setNoticed] = useState<Set<string>>(() => new Set());
  const [notice, setNotice] = useState(false);
  const supportedSet = useMemo(() => new Set(extensions.map((e) => e.toLowerCase().replace(/^\./, ''))), [extensions]);

  // The selection stays within the selected tool's limit: the newest selections are kept.
  useEffect(() => {
    const trimmed = trimSelection(selectedFileIds, limit);
    if (trimmed) setSelectedFiles(trimmed);
  }, [selectedFileIds, limit, setSelectedFiles]);

  const openInViewer = (stub: VantorelFileStub) => {
    viewer?.setActiveFileId(stub.id);
    viewer?.setActiveFileIndex(fileIds.indexOf(stub.id));
    nav.setWorkbench('viewer');
  };

  const download = async (stub: VantorelFileStub) => {
    const file = ctx.selectors.getFile(stub.id);
    if (!file) throw new Error(`${stub.name} is not loaded`);
    const saved = await downloadFile(file, stub.name, stub.localFilePath);
    if (saved) actions.updateVantorelFileStub(stub.id, { isDirty: false });
  };

  const close = async (stub: VantorelFileStub, save: boolean) => {
    if (save) {
      try {
        await download(stub);
      } catch (e) {
        console.error('[FileEditor] save failed', e);
        showToast({ alertType: 'error', title: t('fileEditor.saveFailed', 'Save failed'), body: t('fileEditor.couldNotSave', 'Could not save {{name}}', { name: stub.name }) });
        return;
      }
    }
    setClosing(null);
    await actions.removeFiles([stub.id], false);
    setSelectedFiles(selectedFileIds.filter((id) => id !== stub.id));
    if (save) showToast({ alertType: 'success', title: t('fileEditor.savedAndClosed', 'Saved and closed {{name}}', { name: stub.name }) });
    else showToast({ alertType: 'neutral', title: t('fileEditor.closedFile', 'Closed {{name}}', { name: stub.name }), durationMs: 3500 });
  };

  const unzip = async (stub: VantorelFileStub) => {
    const file = ctx.selectors.getFile(stub.id);
    if (!file) return;
    showToast({ alertType: 'neutral', title: t('fileEditor.unzip.started', 'Unzipping {{name}}', { name: stub.name }) });
    try {
      const result = await zipService.extractAndStoreFilesWithHistory(file, stub);
      if (!result.success) {
        showToast({ alertType: 'error', title: t('fileEditor.unzip.failed', 'Failed to extract files from {{name}}', { name: stub.name }), body: result.errors.join('\n') });
        return;
      }
      await actions.addVantorelFileStubs(result.extractedStubs, { selectFiles: true });
      await actions.removeFiles([stub.id], false);
      const count = result.extractedStubs.length;
      showToast({ alertType: 'success', title: t('fileEditor.unzip.extracted', 'Extracted {{count}} files from {{name}}', { count, name: stub.name }) });
    } catch (e) {
      console.error('[FileEditor] unzip failed', e);
      showToast({ alertType: 'error', title: t('fileEditor.unzip.error', 'Error unzipping {{name}}', { name: stub.name }) });
    }
  };

  const onAction = (stub: VantorelFileStub, action: CardAction) => {
    const file = ctx.selectors.getFile(stub.id);
    switch (action) {
      case 'view':
        return openInViewer(stub);
      case 'pin':
        if (!file) return;
        if (ctx.isFilePinned(file)) {
          ctx.unpinFile(file);
          showToast({ alertType: 'neutral', title: t('fileEditor.unpinnedFile', 'Unpinned {{name}}', { name: stub.name }), durationMs: 3000 });
        } else {
          ctx.pinFile(file);
          showToast({ alertType: 'success', title: t('fileEditor.pinnedFile', 'Pinned {{name}}', { name: stub.name }), durationMs: 3000 });
        }
        return;
      case 'download':
        return void download(stub).catch((e) => showToast({ alertType: 'error', title: t('common.error', 'Error'), body: String(e) }));
      case 'upload':
        return setUploading(stub);
      case 'share':
        return server.shareFile(stub);
      case 'unzip':
        return void unzip(stub);
      case 'versionHistory':
        return setHistory(stub);
      case 'close':
        return setClosing({ stub });
      case 'unlock':
        return ctx.openEncryptedUnlockPrompt(stub.id);
    }
  };

  const reorder = (target: string) => {
    const source = dragSource;
    setDragSource(null);
    setDropTarget(null);
    if (!source) return;
    const result = reorderAfterDrop(fileIds, selectedFileIds, source, target);
    if (!result) {
      if (source !== target) console.warn('Could not find source or target file for reordering');
      return;
    }
    actions.reorderFiles(result.order);
    showToast({
      alertType: 'success',
      title: result.moved === 1 ? t('fileEditor.fileReordered', 'File reordered') : t('fileEditor.filesReordered', '{{count}} files reordered', { count: result.moved }),
      durationMs: 2500,
    });
  };

  const toggle = (id: string) => {
    if (selectedFileIds.includes(id)) setSelectedFiles(selectedFileIds.filter((s) => s !== id));
    else {
      const next = [...selectedFileIds, id];
      setSelectedFiles(trimSelection(next, limit) ?? next);
    }
  };

  const isDirtyOnDisk = closing ? !!closing.stub.isDirty && !!closing.stub.localFilePath : false;
  const pinned = new Set(ctx.pinnedFiles);

  return (
    <div className="file-editor" data-testid="file-editor" data-tool-mode={inTool || undefined}>
      <ul className={`file-editor__grid${fileStubs.length === 0 ? ' file-editor__grid--alone' : ''}`}>
        <AddCard alone={fileStubs.length === 0} />
        {fileStubs.map((stub) => {
          const supported = !inTool || supportedSet.has(lowerExtension(stub.name));
          return (
            <FileCard
              key={stub.id}
              stub={stub}
              selected={selectedFileIds.includes(stub.id)}
              pinned={pinned.has(stub.id)}
              failed={state.ui.errorFileIds.includes(stub.id)}
              supported={supported}
              outsideRun={!!runScope && !runScope.includes(stub.id)}
              dropTarget={dropTarget === stub.id}
              onDragStart={() => setDragSource(stub.id)}
              onDragOver={() => setDropTarget(stub.id)}
              onDrop={() => reorder(stub.id)}
              onToggleSelect={() => toggle(stub.id)}
              onAction={(action) => onAction(stub, action)}
              onClick={() => {
                if (!supported) return;
                actions.clearFileError(stub.id);
                if (isSharedToMe(stub) && !isOwned(stub) && !noticed.has(stub.id)) {
                  setNoticed(new Set(noticed).add(stub.id));
                  setNotice(true);
                }
              }}
              onDoubleClick={() => supported && openInViewer(stub)}
            />
          );
        })}
      </ul>
      {state.ui.isProcessing && (
        <div className="file-editor__overlay" data-testid="file-editor-loading">
          <Icon name="loader-2" size={32} />
        </div>
      )}
      {closing && (
        <Modal
          open
          onClose={() => setClosing(null)}
          width="sm"
          title={t('confirmClose', 'Confirm Close')}
          subtitle={closing.stub.name}
          footer={
            <div className="files-dialog__buttons">
              <Button variant="tertiary" text={t('confirmCloseCancel', 'Cancel')} onClick={() => setClosing(null)} />
              {isDirtyOnDisk ? (
                <>
                  <Button variant="secondary" text={t('confirmCloseDiscard', 'Discard changes and close')} onClick={() => void close(closing.stub, false)} />
                  <Button text={t('confirmCloseSave', 'Save and close')} onClick={() => void close(closing.stub, true)} />
                </>
              ) : (
                <Button accent="danger" text={t('confirmCloseConfirm', 'Close File')} onClick={() => void close(closing.stub, false)} />
              )}
            </div>
          }
        >
          <p>{isDirtyOnDisk ? t('confirmCloseUnsaved', 'This file has unsaved changes.') : t('confirmCloseMessage', 'Are you sure you want to close this file?')}</p>
        </Modal>
      )}
      {history && (
        <VersionHistoryModal
          stub={history}
          onClose={() => setHistory(null)}
          actions={{ open: (version) => void actions.addVantorelFileStubs([version], { selectFiles: true }) }}
        />
      )}
      {uploading && (
        <Modal
          open
          onClose={() => setUploading(null)}
          width="sm"
          title={t('storageUpload.title', 'Upload to Server')}
          footer={
            <div className="files-dialog__buttons">
              <Button variant="tertiary" text={t('cancel', 'Cancel')} onClick={() => setUploading(null)} />
              <Button
                text={uploading.remoteStorageId ? t('storageUpload.updateButton', 'Update on Server') : t('storageUpload.uploadButton', 'Upload to Server')}
                onClick={() =>
                  void server.uploadFileChain(uploading).then(
                    () => {
                      showToast({ alertType: 'success', title: t('storageUpload.success', 'Uploaded to server') });
                      setUploading(null);
                    },
                    () =>
                      showToast({
                        alertType: 'error',
                        title: t('storageUpload.errorTitle', 'Upload failed'),
                        body: t('storageUpload.failure', 'Upload failed. Please check your login and storage settings.'),
                      }),
                  )
                }
              />
            </div>
          }
        >
          <p>{t('storageUpload.description', 'This uploads the current file to server storage for your own access.')}</p>
          <p>{uploading.name}</p>
          <p>{t('storageUpload.hint', 'Public links and access modes are controlled by your server settings.')}</p>
        </Modal>
      )}
      {notice && (
        <Modal
          open
          onClose={() => setNotice(false)}
          width="sm"
          title={t('fileManager.sharedEditNoticeTitle', 'Read-only server copy')}
          footer={<Button text={t('fileManager.sharedEditNoticeConfirm', 'Got it')} onClick={() => setNotice(false)} />}
        >
          <p>{t('fileManager.sharedEditNoticeBody', 'You do not have edit rights to the server version of this file. Any edits you make will be saved as a local copy.')}</p>
        </Modal>
      )}
    </div>
  );
}
