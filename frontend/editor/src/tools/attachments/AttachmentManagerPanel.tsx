// Manage Attachments: the files embedded in the first selected PDF, with staged renames, deletions and
// additions that one Save writes into a new document.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { clickDownloadLink } from '../../app/download';
import { Button, TextInput } from '../../app/kit';
import { showToast } from '../../app/toast';
import { useFileManagement, useFileSelection } from '../../documents';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import { formatBytes } from '../../documents/fileNames';
import { toolRunnerIntegrations } from '../operation/runnerIntegrations';
import { createToolFlow } from '../shared/createToolFlow';
import { useBaseTool } from '../shared/useBaseTool';
import { ToggleSwitch } from '../shared/widgets/settingWidgets';
import { useAddAttachmentsOperation, useAddAttachmentsParameters } from './addAttachmentsOperation';
import { attachmentErrorText, extractAllAttachments, extractOneAttachment, listAttachments, saveAttachmentChanges } from './attachmentClient';
import {
  hasChanges,
  itemsFromList,
  renameItem,
  stageFiles,
  toggleDelete,
  type AttachmentItem,
  type Refusal,
} from './attachmentItems';
import '../browserTools/browserTools.css';

const fileKey = (file: File | undefined) => (file ? `${file.name}|${file.size}|${file.lastModified}` : '');

/** Hands a file to the browser's download. */
function download(file: File) {
  const url = URL.createObjectURL(file);
  try {
    clickDownloadLink(url, file.name);
  } finally {
    setTimeout(() => URL.revokeObjectURL(url), 60_000);
  }
}

function ItemRow({
  item,
  disabled,
  onRename,
  onToggleDelete,
  onExtract,
}: {
  item: AttachmentItem;
  disabled: boolean;
  onRename: (name: string) => void;
  onToggleDelete: () => void;
  onExtract: () => void;
}) {
  const { t } = useTranslation();
  const [editing, setEditing] = useState<string | null>(null);
  const commit = () => {
    if (editing !== null) onRename(editing);
    setEditing(null);
  };
  return (
    <li className="attachment-manager__item" data-testid="attachment-item" data-kind={item.kind} data-name={item.name}>
      {editing === null ? (
        <span className="attachment-manager__name ph-no-capture" title={item.name}>
          {item.name}
        </span>
      ) : (
        <TextInput
          className="attachment-manager__name"
          inputSize="sm"
          autoFocus
          value={editing}
          aria-label={t('attachments.newName', 'New name')}
          data-testid="attachment-rename-input"
          onChange={(event) => setEditing(event.target.value)}
          onBlur={commit}
          onKeyDown={(event) => {
            if (event.key === 'Enter') commit();
            if (event.key === 'Escape') setEditing(null);
          }}
        />
      )}
      <span className="attachment-manager__size">{formatBytes(item.size)}</span>
      {item.kind !== 'existing' && <span className="rotate-report__badge">{kindLabel(item, t)}</span>}
      {item.kind !== 'deleted' && (
        <button type="button" className="tool-link" disabled={disabled} data-testid="attachment-rename" onClick={() => setEditing(item.name)}>
          {t('attachments.rename', 'Rename')}
        </button>
      )}
      {item.kind !== 'staged' && (
        <button type="button" className="tool-link" disabled={disabled} data-testid="attachment-extract" onClick={onExtract}>
          {t('attachments.extract', 'Extract')}
        </button>
      )}
      <button type="button" className="tool-link" disabled={disabled} data-testid="attachment-delete" onClick={onToggleDelete}>
        {item.kind === 'deleted' ? t('attachments.restore', 'Restore') : t('attachments.delete', 'Delete')}
      </button>
    </li>
  );
}

function kindLabel(item: AttachmentItem, t: ReturnType<typeof useTranslation>['t']): string {
  switch (item.kind) {
    case 'renamed':
      return t('attachments.kind.renamed', 'Renamed');
    case 'deleted':
      return t('attachments.kind.deleted', 'To be deleted');
    case 'staged':
      return t('attachments.kind.staged', 'New');
    default:
      return '';
  }
}

export default function AttachmentManagerPanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  const base = useBaseTool('addAttachments', useAddAttachmentsParameters, useAddAttachmentsOperation, props);
  const { addFiles } = useFileManagement();
  const { setSelectedFiles } = useFileSelection();
  const file = base.selectedFiles[0];
  const key = fileKey(file);
  const [items, setItemsState] = useState<AttachmentItem[]>([]);
  /** The latest list, for handlers that run before React has drawn the previous change. */
  const itemsRef = useRef<AttachmentItem[]>([]);
  const setItems = useCallback((next: AttachmentItem[]) => {
    itemsRef.current = next;
    setItemsState(next);
  }, []);
  /** The document whose list is shown; until its listing arrives the panel says it is loading. */
  const [listedKey, setListedKey] = useState('');
  const currentKey = useRef(key);
  currentKey.current = key;
  const [fetching, setFetching] = useState(false);
  /** The newest listing asked for: only its reply is shown. */
  const newestListing = useRef(0);
  const loading = fetching || (Boolean(file) && listedKey !== key);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [convertToPdfA3b, setConvertToPdfA3b] = useState(false);
  const [filter, setFilter] = useState('');
  const picker = useRef<HTMLInputElement>(null);
  /** The key of the document a save just made: its list is already known. */
  const savedKey = useRef<string | null>(null);

  const refuse = useCallback((refusals: Refusal[]) => {
    if (refusals.length === 0) return;
    const text = (r: Refusal) =>
      r.reason === 'duplicateAdd'
        ? t('attachments.error.duplicateAdd', "Attachment with name '{{name}}' already exists.", { name: r.name })
        : t('attachments.error.duplicateRename', "An attachment named '{{name}}' already exists.", { name: r.name });
    setError(refusals.map(text).join(' '));
  }, [t]);

  const load = useCallback(
    async (target: File) => {
      const targetKey = fileKey(target);
      const ticket = ++newestListing.current;
      // Only the newest listing of the selected document counts. An older one answering late (the list asked for
      // again, or for a document no longer selected) would put back a list the user has staged changes on since,
      // and would end the loading state while the newest is still on its way.
      const current = () => ticket === newestListing.current && currentKey.current === targetKey;
      setFetching(true);
      setError(null);
      try {
        const listed = itemsFromList(await listAttachments(target));
        if (current()) setItems(listed);
      } catch (failure) {
        console.error('[attachments] list failed', failure);
        if (current()) {
          setItems([]);
          setError(t('attachments.error.load', 'Failed to load attachments.'));
        }
      } finally {
        if (current()) setListedKey(targetKey);
        if (ticket === newestListing.current) setFetching(false);
      }
    },
    [t, setItems],
  );

  useEffect(() => {
    if (file && savedKey.current !== key) {
      void load(file);
      return;
    }
    // No listing to ask for: one still on its way is no longer wanted.
    newestListing.current += 1;
    setFetching(false);
    if (!file) setItems([]);
    else setListedKey(key);
    // The list follows the file's identity (name, size, modification time), not the object.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);

  const save = async () => {
    if (!file) return;
    setBusy(true);
    setError(null);
    try {
      const result = await saveAttachmentChanges(file, items, convertToPdfA3b);
      setItems(itemsFromList(await listAttachments(result)));
      savedKey.current = fileKey(result);
      const [added] = await addFiles([result]);
      if (added) {
        setSelectedFiles([added.fileId]);
        toolRunnerIntegrations.setActiveFileId(added.fileId);
      }
      showToast({ alertType: 'success', title: t('attachments.saved', 'Attachment changes saved as a new file.') });
    } catch (failure) {
      console.error('[attachments] save failed', failure);
      setError(attachmentErrorText(failure, t('attachments.error.save', 'Failed to save attachment changes.')));
    } finally {
      setBusy(false);
    }
  };

  const extractAll = async () => {
    if (!file) return;
    setBusy(true);
    setError(null);
    try {
      download(await extractAllAttachments(file));
    } catch (failure) {
      setError(attachmentErrorText(failure, t('attachments.error.extractAll', 'Failed to extract attachments.')));
    } finally {
      setBusy(false);
    }
  };

  const extractOne = async (item: AttachmentItem) => {
    if (!file) return;
    setBusy(true);
    setError(null);
    try {
      download(await extractOneAttachment(file, item.originalName));
    } catch (failure) {
      setError(attachmentErrorText(failure, t('attachments.error.extractOne', 'Failed to download attachment.')));
    } finally {
      setBusy(false);
    }
  };

  const disabled = busy || loading || !file;
  const needle = filter.trim().toLowerCase();
  const shown = needle ? items.filter((item) => item.name.toLowerCase().includes(needle)) : items;

  const content = (
    <div className="attachment-manager" data-testid="attachment-manager" aria-busy={loading || busy}>
      {items.length > 0 && (
        <TextInput
          inputSize="sm"
          value={filter}
          placeholder={t('attachments.search', 'Search attachments')}
          aria-label={t('attachments.search', 'Search attachments')}
          onChange={(event) => setFilter(event.target.value)}
        />
      )}
      {loading ? (
        <span className="tool-run__hint">{t('attachments.loading', 'Loading attachments...')}</span>
      ) : items.length === 0 ? (
        <span className="tool-run__hint" data-testid="attachments-empty">
          {t('attachments.none', 'This PDF has no attachments.')}
        </span>
      ) : (
        <ul className="attachment-manager__list" data-testid="attachment-list">
          {shown.map((item) => (
            <ItemRow
              key={item.id}
              item={item}
              disabled={disabled}
              onRename={(name) => {
                setError(null);
                const next = renameItem(itemsRef.current, item.id, name);
                setItems(next.items);
                if (next.refused) refuse([next.refused]);
              }}
              onToggleDelete={() => setItems(toggleDelete(itemsRef.current, item.id))}
              onExtract={() => void extractOne(item)}
            />
          ))}
        </ul>
      )}
      {error && (
        <span className="attachment-manager__error" role="alert" data-testid="attachments-error">
          {error}
        </span>
      )}
      <div className="attachment-manager__actions">
        <Button variant="secondary" size="sm" disabled={disabled} data-testid="attachments-add" onClick={() => picker.current?.click()}>
          {t('attachments.chooseFiles', 'Add files')}
        </Button>
        <Button variant="secondary" size="sm" disabled={disabled || items.every((i) => i.kind === 'staged')} data-testid="attachments-extract-all" onClick={() => void extractAll()}>
          {t('attachments.extractAll', 'Extract all')}
        </Button>
      </div>
      <input
        ref={picker}
        type="file"
        multiple
        hidden
        data-testid="attachments-input"
        onChange={(event) => {
          const chosen = [...(event.target.files ?? [])];
          event.target.value = '';
          setError(null);
          const next = stageFiles(itemsRef.current, chosen);
          setItems(next.items);
          refuse(next.refused);
        }}
      />
      <ToggleSwitch
        checked={convertToPdfA3b}
        onChange={setConvertToPdfA3b}
        disabled={disabled}
        label={t('attachments.convertToPdfA3b', 'Convert to PDF/A-3b')}
      />
      <Button variant="primary" fullWidth disabled={disabled || !hasChanges(items)} loading={busy} data-testid="attachments-save" onClick={() => void save()}>
        {t('attachments.save', 'Save changes')}
      </Button>
    </div>
  );

  return createToolFlow({
    files: { selectedFiles: base.selectedFiles, minFiles: 1 },
    steps: [{ title: t('attachments.title', 'Attachments'), isCollapsed: !file, content }],
    executeButton: { onClick: () => undefined, isVisible: false },
    review: { isVisible: false, operation: base.operation, onUndo: () => undefined },
  });
}
