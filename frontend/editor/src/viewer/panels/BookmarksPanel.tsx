import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon } from '../../app/kit';
import { openExternalTab, safeExternalUrl } from '../../desktop/openExternalTab';
import { useToolWorkflow } from '../../workbench/workflow/ToolWorkflowContext';
import { useViewer } from '../context';
import { ListCache, useCachedList } from './listCache';
import { bookmarkTree, filterBookmarks, parentIds, type BookmarkNode, type OutlineItem } from './panelsModel';
import { PanelMessage, SidePanelFrame, usePolledFlag } from './SidePanelFrame';

const cache = new ListCache<OutlineItem>();

function BookmarkRow({ node, collapsed, onToggle }: { node: BookmarkNode; collapsed: Set<string>; onToggle: (id: string) => void }) {
  const { t } = useTranslation();
  const { scrollActions } = useViewer();
  const open = !collapsed.has(node.id);
  const follow = () => {
    if (node.page !== null) return scrollActions.scrollToPage(node.page);
    if (!node.link) return;
    const url = safeExternalUrl(node.link);
    if (url) openExternalTab(url);
    else console.warn('[BookmarkSidebar] Blocked unsafe URL:', node.link);
  };
  return (
    <li>
      <div className="viewer-tree__row">
        {node.children.length > 0 ? (
          <button type="button" className="viewer-panel__icon-button" aria-expanded={open} aria-label={node.title} onClick={() => onToggle(node.id)}>
            <Icon name={open ? 'chevron-down' : 'chevron-right'} size={14} />
          </button>
        ) : (
          <span className="viewer-tree__spacer" />
        )}
        <button type="button" className="viewer-tree__label" data-testid="viewer-bookmark" onClick={follow}>
          <span>{node.title || t('viewer.panels.untitled', 'Untitled')}</span>
          {node.page !== null && <small>{t('viewer.panels.pageNumber', 'Page {{page}}', { page: node.page })}</small>}
        </button>
      </div>
      {open && node.children.length > 0 && (
        <ul>
          {node.children.map((child) => (
            <BookmarkRow key={child.id} node={child} collapsed={collapsed} onToggle={onToggle} />
          ))}
        </ul>
      )}
    </li>
  );
}

/** The document's outline; a click goes to the bookmark's page or opens its safe web address. */
export function BookmarksPanel({ documentKey, right }: { documentKey: string | null; right: number }) {
  const { t } = useTranslation();
  const viewer = useViewer();
  const { readerMode, handleToolSelect } = useToolWorkflow();
  const supported = usePolledFlag(() => viewer.hasBookmarkSupport());
  const defaultError = t('viewer.panels.bookmarksFailed', 'Failed to load bookmarks');
  const { entry, retry } = useCachedList<OutlineItem>(
    cache,
    documentKey,
    supported,
    async () => (await viewer.bookmarkActions.fetchBookmarks()) as OutlineItem[] | null,
    (items, error) => viewer.bookmarkActions.setLocalBookmarks(items, error),
    defaultError,
  );
  const [query, setQuery] = useState('');
  const [collapsed, setCollapsed] = useState<Set<string>>(new Set());
  const tree = useMemo(() => bookmarkTree(entry.items), [entry.items]);
  const shown = useMemo(() => filterBookmarks(tree, query), [tree, query]);
  const toggle = (id: string) =>
    setCollapsed((old) => {
      const next = new Set(old);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  let body;
  if (!documentKey) body = <PanelMessage>{t('viewer.panels.noBookmarkDocument', 'Open a PDF to view its bookmarks.')}</PanelMessage>;
  else if (entry.status === 'error')
    body = (
      <PanelMessage role="alert" action={<button type="button" onClick={retry}>{t('viewer.panels.retry', 'Retry')}</button>}>
        {entry.error ?? defaultError}
      </PanelMessage>
    );
  else if (entry.status !== 'success') body = <PanelMessage role="status">{t('viewer.panels.bookmarksLoading', 'Loading bookmarks...')}</PanelMessage>;
  else if (tree.length === 0) body = <PanelMessage>{t('viewer.panels.noBookmarks', 'No bookmarks in this document')}</PanelMessage>;
  else if (shown.length === 0) body = <PanelMessage>{t('viewer.panels.noBookmarkMatches', 'No bookmarks match your search')}</PanelMessage>;
  else
    body = (
      <ul className="viewer-tree">
        {shown.map((node) => (
          <BookmarkRow key={node.id} node={node} collapsed={query ? new Set() : collapsed} onToggle={toggle} />
        ))}
      </ul>
    );

  const actions = tree.some((n) => n.children.length > 0) && (
    <>
      <button type="button" className="viewer-panel__icon-button" title={t('viewer.panels.expandAll', 'Expand all bookmarks')} aria-label={t('viewer.panels.expandAll', 'Expand all bookmarks')} onClick={() => setCollapsed(new Set())}>
        <Icon name="chevrons-down" size={14} />
      </button>
      <button type="button" className="viewer-panel__icon-button" title={t('viewer.panels.collapseAll', 'Collapse all bookmarks')} aria-label={t('viewer.panels.collapseAll', 'Collapse all bookmarks')} onClick={() => setCollapsed(new Set(parentIds(tree)))}>
        <Icon name="chevrons-up" size={14} />
      </button>
    </>
  );

  return (
    <SidePanelFrame id="bookmarks" icon="bookmarks" title={t('viewer.panels.bookmarks', 'Bookmarks')} right={right} onClose={viewer.toggleBookmarkSidebar} actions={actions} onSearch={setQuery}>
      {body}
      <div className="viewer-panel__footer">
        {readerMode ? (
          <p>{t('viewer.panels.bookmarksEditorOnly', "This document's bookmarks can only be edited in the editor.")}</p>
        ) : (
          <button type="button" className="viewer-panel__link" onClick={() => handleToolSelect('editTableOfContents')}>
            {t('viewer.panels.openBookmarkEditor', 'Need to reorder or nest? Open the Bookmark Editor')}
          </button>
        )}
      </div>
    </SidePanelFrame>
  );
}
