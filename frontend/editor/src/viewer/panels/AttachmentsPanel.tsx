import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon } from '../../app/kit';
import { formatFileSize } from '../../documents/intake/zipService';
import { withTimeout } from '../../documents/storage/fileStorage';
import { useToolWorkflow } from '../../workbench/workflow/ToolWorkflowContext';
import { useViewer } from '../context';
import { ListCache, useCachedList } from './listCache';
import { PanelMessage, SidePanelFrame, usePolledFlag } from './SidePanelFrame';
import type { PortfolioMember } from './pdfStructures';

type AttachmentItem = { name?: string; description?: string; size?: number };
const cache = new ListCache<AttachmentItem>();
const ATTACHMENT_TIMEOUT_MS = 10_000;

const matches = (query: string, ...texts: Array<string | undefined>) => {
  const q = query.trim().toLowerCase();
  return !q || texts.some((text) => text?.toLowerCase().includes(q));
};

export interface PortfolioSession {
  members: PortfolioMember[];
  /** Opens a member: previewable ones are shown, others downloaded. */
  open: (member: PortfolioMember) => void;
  /** Adds a member to the workbench and shows it. */
  importMember: (member: PortfolioMember) => void;
}

function PortfolioList({ session, query }: { session: PortfolioSession; query: string }) {
  const { t } = useTranslation();
  const count = session.members.length;
  const shown = session.members.filter((m) => matches(query, m.name, m.description));
  return (
    <>
      <p className="viewer-panel__note" data-testid="viewer-portfolio-count">
        {count === 1
          ? t('viewer.panels.portfolioCountOne', '{{count}} file in this portfolio', { count })
          : t('viewer.panels.portfolioCount', '{{count}} files in this portfolio', { count })}
      </p>
      <ul className="viewer-list">
        {shown.map((member) => (
          <li key={member.index} className="viewer-list__item">
            <button type="button" className="viewer-tree__label" data-testid="viewer-portfolio-member" onClick={() => session.open(member)}>
              <span>{member.name || t('viewer.panels.untitled', 'Untitled')}</span>
              <small>
                {[member.description, member.size !== null ? formatFileSize(member.size) : null, member.creationDate?.toLocaleString()]
                  .filter(Boolean)
                  .join(' · ')}
              </small>
            </button>
            <button type="button" className="viewer-panel__icon-button" title={t('viewer.panels.importMember', 'Import into Vantorel')} aria-label={t('viewer.panels.importMember', 'Import into Vantorel')} onClick={() => session.importMember(member)}>
              <Icon name="file-import" size={14} />
            </button>
          </li>
        ))}
      </ul>
    </>
  );
}

/** The document's attached files, or the members of a portfolio. */
export function AttachmentsPanel({ documentKey, right, portfolio }: { documentKey: string | null; right: number; portfolio: PortfolioSession | null }) {
  const { t } = useTranslation();
  const viewer = useViewer();
  const { handleToolSelect, readerMode } = useToolWorkflow();
  const supported = usePolledFlag(() => viewer.hasAttachmentSupport());
  const defaultError = t('viewer.panels.attachmentsFailed', 'Failed to load attachments');
  const { entry, retry } = useCachedList<AttachmentItem>(
    cache,
    portfolio ? null : documentKey,
    supported,
    async () => (await withTimeout(Promise.resolve(viewer.attachmentActions.getAttachments()), ATTACHMENT_TIMEOUT_MS, () => new Error('Attachment fetch timeout after 10 seconds'))) as AttachmentItem[] | null,
    (items, error) => viewer.attachmentActions.setLocalAttachments(items, error),
    defaultError,
  );
  const [query, setQuery] = useState('');
  const items = useMemo(() => entry.items.filter((a) => matches(query, a.name, a.description)), [entry.items, query]);

  let body;
  if (portfolio) body = <PortfolioList session={portfolio} query={query} />;
  else if (!documentKey) body = <PanelMessage>{t('viewer.panels.noAttachmentDocument', 'Open a PDF to view its attachments.')}</PanelMessage>;
  else if (!supported) body = <PanelMessage>{t('viewer.panels.attachmentsUnsupported', 'Attachment support is unavailable for this viewer.')}</PanelMessage>;
  else if (entry.status === 'error')
    body = (
      <PanelMessage role="alert" action={<button type="button" onClick={retry}>{t('viewer.panels.retry', 'Retry')}</button>}>
        {entry.error ?? defaultError}
      </PanelMessage>
    );
  else if (entry.status !== 'success') body = <PanelMessage role="status">{t('viewer.panels.attachmentsLoading', 'Loading attachments...')}</PanelMessage>;
  else if (entry.items.length === 0) body = <PanelMessage>{t('viewer.panels.noAttachments', 'No attachments in this document')}</PanelMessage>;
  else if (items.length === 0) body = <PanelMessage>{t('viewer.panels.noAttachmentMatches', 'No attachments match your search')}</PanelMessage>;
  else
    body = (
      <ul className="viewer-list">
        {items.map((attachment, i) => (
          <li key={`${attachment.name}-${i}`} className="viewer-list__item">
            <button
              type="button"
              className="viewer-tree__label"
              data-testid="viewer-attachment"
              onClick={() =>
                Promise.resolve(viewer.attachmentActions.downloadAttachment(attachment)).catch((error: unknown) =>
                  console.error('Failed to download attachment:', error),
                )
              }
            >
              <span>{attachment.name || t('viewer.panels.untitled', 'Untitled')}</span>
              {typeof attachment.size === 'number' && <small>{formatFileSize(attachment.size)}</small>}
            </button>
          </li>
        ))}
      </ul>
    );

  const addLabel = portfolio ? t('viewer.panels.addFile', 'Add file') : t('viewer.panels.addAttachment', 'Add attachment');
  return (
    <SidePanelFrame
      id="attachments"
      icon="archive"
      title={portfolio ? t('viewer.panels.portfolio', 'Portfolio') : t('viewer.panels.attachments', 'Attachments')}
      right={right}
      onClose={viewer.toggleAttachmentSidebar}
      onSearch={setQuery}
      actions={
        !readerMode && (
          <button type="button" className="viewer-panel__icon-button" title={addLabel} aria-label={addLabel} onClick={() => handleToolSelect('addAttachments')}>
            <Icon name="plus" size={14} />
          </button>
        )
      }
    >
      {body}
    </SidePanelFrame>
  );
}
