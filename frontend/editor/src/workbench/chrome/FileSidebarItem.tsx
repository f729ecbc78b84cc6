import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { ActionIcon, Button, Dropdown, Icon, Modal, StatusBadge, TextInput } from '../../app/kit';
import type { VantorelFileStub } from '../../documents/fileIdentity';
import { splitFileName } from '../../documents/fileNames';
import { fileBadge, renamedFileName } from './fileSidebarModel';

export interface FileSidebarItemActions {
  open(stub: VantorelFileStub): void;
  close(stub: VantorelFileStub): void;
  rename(stub: VantorelFileStub, name: string): Promise<void>;
  duplicate(stub: VantorelFileStub): void;
  openInNewWindow?(stub: VantorelFileStub): void;
  remove(stub: VantorelFileStub): void;
}

function FileBadge({ stub }: { stub: VantorelFileStub }) {
  const { t } = useTranslation();
  const badge = fileBadge(stub);
  if (badge === 'savedToServer')
    return <StatusBadge size="sm" tone="success" label={t('fileSidebar.fileItem.savedToServer', 'Saved to server')} />;
  if (badge !== 'dataLost') return null;
  const title = t('fileSidebar.dataLostTitle', 'File data is unavailable');
  const body = t('fileSidebar.dataLostBody', "This browser lost this file's contents. Upload it again to keep working with it.");
  return (
    <span className="file-sidebar__lost" title={`${title}\n${body}`} data-testid="file-sidebar-data-lost">
      <StatusBadge size="sm" tone="danger" label={t('fileSidebar.fileItem.dataLost', 'Data lost')} />
      <span className="visually-hidden">
        {title}: {body}
      </span>
    </span>
  );
}

function RenameDialog({ stub, onClose, onRename }: { stub: VantorelFileStub; onClose: () => void; onRename: (name: string) => Promise<void> }) {
  const { t } = useTranslation();
  const [base, setBase] = useState(() => splitFileName(stub.name)[0]);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const next = renamedFileName(stub.name, base);
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!next || busy) return;
    setBusy(true);
    try {
      await onRename(next);
      onClose();
    } catch (e) {
      console.error('[FileSidebar] rename failed', e);
      setError(t('fileSidebar.rename.failed', 'Could not rename the file.'));
      setBusy(false);
    }
  };
  return (
    <Modal open onClose={onClose} title={t('fileSidebar.rename.title', 'Rename file')} width="sm" disableEscapeClose={busy} disableBackdropClose={busy}>
      <form className="file-sidebar__rename" onSubmit={(e) => void submit(e)}>
        <TextInput
          autoFocus
          aria-label={t('fileSidebar.rename.label', 'File name')}
          value={base}
          invalid={!next}
          onChange={(e) => setBase(e.target.value)}
          trailingIcon={<span className="ph-no-capture">{splitFileName(stub.name)[1]}</span>}
        />
        {error && <p role="alert">{error}</p>}
        <div className="file-sidebar__rename-buttons">
          <Button variant="tertiary" text={t('fileSidebar.rename.cancel', 'Cancel')} onClick={onClose} />
          <Button type="submit" disabled={!next} loading={busy} text={t('fileSidebar.rename.save', 'Rename')} />
        </div>
      </form>
    </Modal>
  );
}

/** One file of the library: open or close it in the viewer, its badge, and its other actions. */
export function FileSidebarItem({
  stub,
  openInViewer,
  inWorkbench,
  actions,
}: {
  stub: VantorelFileStub;
  openInViewer: boolean;
  inWorkbench: boolean;
  actions: FileSidebarItemActions;
}) {
  const { t } = useTranslation();
  const [renaming, setRenaming] = useState(false);
  const moreLabel = t('fileSidebar.fileItem.moreActions', 'More actions');
  const closeLabel = t('fileSidebar.fileItem.close', 'Close');
  return (
    <li
      className="file-sidebar__item"
      data-testid="file-sidebar-item"
      data-file-id={stub.id}
      data-open={openInViewer || undefined}
      data-in-workbench={inWorkbench || undefined}
      data-version={stub.versionNumber}
      data-history={stub.toolHistory.map((h) => h.toolId).join(',')}
    >
      {/* The row opens its file; on the file already shown it does nothing, and closing has its own button. */}
      <button
        type="button"
        className="file-sidebar__open"
        aria-current={openInViewer ? 'true' : undefined}
        title={openInViewer ? undefined : t('fileSidebar.fileItem.open', 'Open in viewer')}
        onClick={() => {
          if (!openInViewer) actions.open(stub);
        }}
      >
        <Icon name={openInViewer ? 'eye' : 'file'} size={16} />
        <span className="file-sidebar__name ph-no-capture">{stub.name}</span>
      </button>
      <FileBadge stub={stub} />
      {openInViewer && (
        <ActionIcon
          variant="quiet"
          size="sm"
          aria-label={closeLabel}
          title={closeLabel}
          data-action="close"
          onClick={() => actions.close(stub)}
        >
          <Icon name="x" size={14} />
        </ActionIcon>
      )}
      <Dropdown.Root>
        <Dropdown.Trigger>
          <ActionIcon variant="quiet" size="sm" aria-label={moreLabel} title={moreLabel}>
            <Icon name="dots-vertical" size={16} />
          </ActionIcon>
        </Dropdown.Trigger>
        <Dropdown.Menu label={moreLabel}>
          {openInViewer ? (
            <Dropdown.Item onSelect={() => actions.close(stub)}>{closeLabel}</Dropdown.Item>
          ) : (
            <Dropdown.Item onSelect={() => actions.open(stub)}>{t('fileSidebar.fileItem.open', 'Open in viewer')}</Dropdown.Item>
          )}
          <Dropdown.Item onSelect={() => setRenaming(true)}>{t('fileSidebar.fileItem.rename', 'Rename')}</Dropdown.Item>
          <Dropdown.Item onSelect={() => actions.duplicate(stub)}>{t('fileSidebar.fileItem.duplicate', 'Duplicate')}</Dropdown.Item>
          {actions.openInNewWindow && (
            <Dropdown.Item onSelect={() => actions.openInNewWindow!(stub)}>
              {t('fileSidebar.fileItem.openInNewWindow', 'Open in new window')}
            </Dropdown.Item>
          )}
          <Dropdown.Divider />
          <Dropdown.Item onSelect={() => actions.remove(stub)}>{t('fileSidebar.fileItem.delete', 'Delete')}</Dropdown.Item>
        </Dropdown.Menu>
      </Dropdown.Root>
      {renaming && <RenameDialog stub={stub} onClose={() => setRenaming(false)} onRename={(name) => actions.rename(stub, name)} />}
    </li>
  );
}
