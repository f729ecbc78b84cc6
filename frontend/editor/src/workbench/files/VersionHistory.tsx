import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { ActionIcon, Button, Dropdown, Icon, Modal } from '../../app/kit';
import type { VantorelFileStub } from '../../documents/fileIdentity';
import { fileStorage } from '../../documents/storage/fileStorage';
import { useStorageRevision } from '../../documents';
import { foldJourney, versionJourney } from './filesModel';
import { formatDate, formatSize } from './format';

/** A file's history chain from browser storage, oldest first; refreshed on storage changes. */
export function useHistoryChain(stub: VantorelFileStub | null): VantorelFileStub[] {
  const revision = useStorageRevision();
  const [chain, setChain] = useState<VantorelFileStub[]>([]);
  const root = stub ? stub.originalFileId || stub.id : null;
  useEffect(() => {
    let live = true;
    if (!root) return setChain([]);
    fileStorage.getHistoryChainStubs(root).then(
      (list) => live && setChain(list.length ? list : stub ? [stub] : []),
      () => live && setChain(stub ? [stub] : []),
    );
    return () => {
      live = false;
    };
    // The stub's identity changes with every listing; its chain root and the storage revision are what matter.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [root, revision]);
  return chain;
}

export interface VersionActions {
  open?(stub: VantorelFileStub): void;
  download?(stub: VantorelFileStub): void;
  remove?(stub: VantorelFileStub): void;
  /** The chooser's pick of one version instead of the record. */
  select?(stub: VantorelFileStub): void;
}

/** The version journey: newest first, long middles folded, with each version's actions. */
export function VersionJourney({ chain, currentId, actions }: { chain: VantorelFileStub[]; currentId: string; actions: VersionActions }) {
  const { t } = useTranslation();
  const [expanded, setExpanded] = useState(false);
  const rows = versionJourney(chain);
  if (rows.length <= 1) return <p className="files-versions__empty">{t('filesPage.versionHistoryEmpty', 'This file has no earlier versions.')}</p>;
  const { head, hidden, tail } = foldJourney(rows, expanded);
  const row = ({ stub, toolId, nameLabel }: (typeof rows)[number]) => (
    <li key={stub.id} className="files-versions__row" data-version={stub.versionNumber} data-current={stub.id === currentId || undefined}>
      <span className="files-versions__number">v{stub.versionNumber}</span>
      <span className="files-versions__tool">{toolId ?? t('filesPage.versionOrigin', 'Original upload')}</span>
      <span className="files-versions__meta">
        {formatSize(stub.size)} · {formatDate(stub.createdAt)}
      </span>
      {nameLabel && (
        <span className="files-versions__name">
          {nameLabel === 'file' ? t('filesPage.file', 'File') : t('filesPage.renamed', 'Renamed')}: {stub.name}
        </span>
      )}
      {actions.select && (
        <Button size="sm" variant="secondary" text={t('filePicker.selectVersion', 'Select version {{version}}', { version: stub.versionNumber })} onClick={() => actions.select!(stub)} />
      )}
      {stub.id !== currentId && (actions.open || actions.download || actions.remove) && (
        <Dropdown.Root>
          <Dropdown.Trigger>
            <ActionIcon variant="quiet" size="sm" aria-label={t('filesPage.versionActions', 'Version actions')}>
              <Icon name="dots-vertical" size={14} />
            </ActionIcon>
          </Dropdown.Trigger>
          <Dropdown.Menu label={t('filesPage.versionActions', 'Version actions')}>
            {actions.open && <Dropdown.Item onSelect={() => actions.open!(stub)}>{t('filesPage.openVersion', 'Open in workspace')}</Dropdown.Item>}
            {actions.download && <Dropdown.Item onSelect={() => actions.download!(stub)}>{t('filesPage.downloadVersion', 'Download this version')}</Dropdown.Item>}
            {actions.remove && <Dropdown.Item onSelect={() => actions.remove!(stub)}>{t('filesPage.removeVersion', 'Remove this version')}</Dropdown.Item>}
          </Dropdown.Menu>
        </Dropdown.Root>
      )}
    </li>
  );
  return (
    <div className="files-versions" data-testid="version-journey">
      <p className="files-versions__count">{t('filesPage.versionCount', '{{count}} versions', { count: rows.length })}</p>
      <ol className="files-versions__list">
        {head.map(row)}
        {hidden > 0 && (
          <li>
            <button type="button" className="files-versions__more" onClick={() => setExpanded(true)}>
              {t('filesPage.showEarlierVersions', 'Show {{count}} earlier versions', { count: hidden })}
            </button>
          </li>
        )}
        {tail.map(row)}
      </ol>
      {expanded && rows.length > 6 && (
        <button type="button" className="files-versions__more" onClick={() => setExpanded(false)}>
          {t('filesPage.collapseVersions', 'Collapse middle versions')}
        </button>
      )}
    </div>
  );
}

/** The version history as a dialog (from the Files page and the file editor). */
export function VersionHistoryModal({ stub, onClose, actions }: { stub: VantorelFileStub; onClose: () => void; actions: VersionActions }) {
  const { t } = useTranslation();
  const chain = useHistoryChain(stub);
  const remove = actions.remove
    ? (version: VantorelFileStub) => {
        actions.remove!(version);
        if (chain.length <= 2) onClose();
      }
    : undefined;
  return (
    <Modal open onClose={onClose} title={t('filesPage.field.versionHistory', 'Version journey')} subtitle={stub.name} width="md">
      <VersionJourney chain={chain} currentId={stub.id} actions={{ ...actions, remove }} />
    </Modal>
  );
}
