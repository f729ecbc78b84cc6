import { useMemo, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon } from '../../app/kit';
import { openExternalTab, safeExternalUrl } from '../../desktop/openExternalTab';
import { apiClient, extractErrorMessage } from '../../services/http';
import { isToolAvailable } from '../../workbench/toolRegistry/toolAvailability';
import { useToolWorkflow } from '../../workbench/workflow/ToolWorkflowContext';
import { useViewer } from '../context';
import { ListCache, useCachedList } from './listCache';
import { bookmarkTree, filterBookmarks, outlineWithAdded, parentIds, type BookmarkNode, type OutlineItem } from './panelsModel';
import { useCurrentPage } from './ThumbnailsPanel';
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

/** Adds a bookmark through the bookmark editor's endpoint; the answer becomes a new version of the file. */
function AddBookmarkForm({ file, tree, onDone }: { file: File; tree: BookmarkNode[]; onDone: () => void }) {
  const { t } = useTranslation();
  const viewer = useViewer();
  const { page: current, total } = useCurrentPage();
  const [title, setTitle] = useState('');
  const [page, setPage] = useState(String(current));
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!title.trim()) return setError(t('viewer.panels.bookmarkTitleRequired', 'Bookmark title is required'));
    const pageNumber = Math.min(Math.max(1, Math.floor(Number(page)) || 1), Math.max(1, total));
    const form = new FormData();
    form.append('bookmarkData', JSON.stringify(outlineWithAdded(tree, { title: title.trim(), pageNumber, children: [] })));
    form.append('fileInput', file);
    form.append('replaceExisting', 'true');
    setSaving(true);
    setError(null);
    try {
      const response = await apiClient.post<Blob>('/api/v1/general/edit-table-of-contents', form, { responseType: 'blob' });
      if (!(await viewer.applyDocumentBytes(await response.data.arrayBuffer(), 'bookmarks'))) throw new Error('');
      onDone();
    } catch (failure) {
      setError(extractErrorMessage(failure, t('viewer.panels.bookmarkSaveFailed', 'Failed to save bookmark')) || t('viewer.panels.bookmarkSaveFailed', 'Failed to save bookmark'));
    } finally {
      setSaving(false);
    }
  };
  return (
    <form className="viewer-panel__form" onSubmit={(e) => void submit(e)}>
      <input value={title} onChange={(e) => setTitle(e.target.value)} placeholder={t('viewer.panels.bookmarkTitle', 'Bookmark title')} aria-label={t('viewer.panels.bookmarkTitle', 'Bookmark title')} />
      <input type="number" min={1} max={Math.max(1, total)} value={page} onChange={(e) => setPage(e.target.value)} aria-label={t('viewer.toolbar.page', 'Page')} />
      {error && <p role="alert">{error}</p>}
      <div>
        <button type="submit" disabled={saving}>{t('viewer.panels.saveBookmark', 'Save')}</button>
        <button type="button" onClick={onDone}>{t('viewer.panels.cancel', 'Cancel')}</button>
      </div>
    </form>
  );
}

/** The document's outline; a click goes to the bookmark's page or opens its safe web address. */
export function BookmarksPanel({ documentKey, right, file }: { documentKey: string | null; right: number; file: File | null }) {
  const { t } = useTranslation();
  const viewer = useViewer();
  const { readerMode, handleToolSelect, toolAvailability } = useToolWorkflow();
  const [adding, setAdding] = useState(false);
  // Adding needs the bookmark editor of the processing server.
  const canAdd = !readerMode && !!file && isToolAvailable(toolAvailability, 'editTableOfContents');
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

  const actions = (
    <>
      {canAdd && (
        <button type="button" className="viewer-panel__icon-button" title={t('viewer.panels.addBookmark', 'Add bookmark')} aria-label={t('viewer.panels.addBookmark', 'Add bookmark')} onClick={() => setAdding((a) => !a)}>
          <Icon name="plus" size={14} />
        </button>
      )}
      {tree.some((n) => n.children.length > 0) && (
        <>
          <button type="button" className="viewer-panel__icon-button" title={t('viewer.panels.expandAll', 'Expand all bookmarks')} aria-label={t('viewer.panels.expandAll', 'Expand all bookmarks')} onClick={() => setCollapsed(new Set())}>
            <Icon name="chevrons-down" size={14} />
          </button>
          <button type="button" className="viewer-panel__icon-button" title={t('viewer.panels.collapseAll', 'Collapse all bookmarks')} aria-label={t('viewer.panels.collapseAll', 'Collapse all bookmarks')} onClick={() => setCollapsed(new Set(parentIds(tree)))}>
            <Icon name="chevrons-up" size={14} />
          </button>
        </>
      )}
    </>
  );

  return (
    <SidePanelFrame id="bookmarks" icon="bookmarks" title={t('viewer.panels.bookmarks', 'Bookmarks')} right={right} onClose={viewer.toggleBookmarkSidebar} actions={actions} onSearch={setQuery}>
      {adding && canAdd && file && <AddBookmarkForm file={file} tree={tree} onDone={() => setAdding(false)} />}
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
