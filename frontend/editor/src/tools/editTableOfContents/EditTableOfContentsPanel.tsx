// The table of contents tool: load the selected PDF's bookmarks, edit them as a tree, import or export JSON, and write them.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Icon } from '../../app/kit';
import { useToolWorkflow } from '../../workbench/workflow/ToolWorkflowContext';
import { showToast } from '../../app/toast';
import { apiClient } from '../../services/http';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import { createToolFlow } from '../shared/createToolFlow';
import { useBaseTool } from '../shared/useBaseTool';
import { ToggleSwitch } from '../shared/widgets/settingWidgets';
import { editTocTool, pageFromText, parseBookmarkJson, toEditorNodes, toWireNodes, tree, type BookmarkNode } from './tocTool';
import './toc.css';

type Change = (nodes: BookmarkNode[]) => BookmarkNode[];

function NodeRow({ node, nested, onChange }: { node: BookmarkNode; nested: boolean; onChange: (change: Change) => void }) {
  const { t } = useTranslation();
  const [page, setPage] = useState(String(node.pageNumber));
  useEffect(() => setPage(String(node.pageNumber)), [node.pageNumber]);
  return (
    <li className="toc-node" data-testid="toc-node">
      <div className="toc-node__row">
        {node.children.length > 0 && (
          <button type="button" className="toc-node__toggle" aria-label={t('editTableOfContents.toggle', 'Toggle children')} onClick={() => onChange(tree.update(node.id, { expanded: !node.expanded }))}>
            {node.expanded ? '▾' : '▸'}
          </button>
        )}
        {nested && <span className="toc-node__badge">{t('editTableOfContents.child', 'Child')}</span>}
        <input
          className="tool-text toc-node__title ph-no-capture"
          value={node.title}
          placeholder={t('editTableOfContents.untitled', 'Untitled bookmark')}
          aria-label={t('editTableOfContents.titleLabel', 'Bookmark title')}
          data-testid="toc-title"
          onChange={(e) => onChange(tree.update(node.id, { title: e.target.value }))}
        />
        <input
          className="tool-number toc-node__page"
          type="number"
          min={1}
          value={page}
          aria-label={t('editTableOfContents.pageLabel', 'Target page number')}
          data-testid="toc-page"
          onChange={(e) => setPage(e.target.value)}
          onBlur={() => onChange(tree.update(node.id, { pageNumber: pageFromText(page) }))}
        />
      </div>
      <div className="toc-node__actions">
        <Button variant="quiet" size="sm" data-testid="toc-add-child" onClick={() => onChange(tree.addChild(node.id, t('editTableOfContents.newChild', 'Child bookmark')))}>
          {t('editTableOfContents.addChild', 'Add child bookmark')}
        </Button>
        <Button variant="quiet" size="sm" onClick={() => onChange(tree.addSibling(node.id, t('editTableOfContents.newBookmark', 'New bookmark')))}>
          {t('editTableOfContents.addSibling', 'Add sibling bookmark')}
        </Button>
        <Button
          variant="quiet"
          size="sm"
          onClick={() => {
            if (window.confirm(t('editTableOfContents.removeConfirm', 'Remove this bookmark and all of its children?'))) onChange(tree.remove(node.id));
          }}
        >
          {t('editTableOfContents.remove', 'Remove bookmark')}
        </Button>
      </div>
      {node.expanded && node.children.length > 0 && (
        <ul className="toc-tree toc-tree--nested">
          {node.children.map((c) => (
            <NodeRow key={c.id} node={c} nested onChange={onChange} />
          ))}
        </ul>
      )}
    </li>
  );
}

const download = (text: string, name: string) => {
  const url = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  a.click();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
};

interface TocEditorProps {
  bookmarks: BookmarkNode[];
  change: (c: Change) => void;
  canLoad: boolean;
  onLoad: () => void;
  importText: (text: string, body: string) => void;
  json: () => string;
}

/** The bookmark editor with its load, import and export actions; shown in the panel and in the outline workspace. */
function TocEditor({ bookmarks, change, canLoad, onLoad, importText, json }: TocEditorProps) {
  const { t } = useTranslation();
  const importInput = useRef<HTMLInputElement>(null);
  const copy = async () => {
    try {
      if (!navigator.clipboard?.writeText) throw new Error('no clipboard');
      await navigator.clipboard.writeText(json());
      showToast({ alertType: 'success', title: t('editTableOfContents.copied', 'Copied to clipboard'), body: t('editTableOfContents.copiedBody', 'Bookmark JSON copied successfully.') });
    } catch (error) {
      console.error('Failed to copy bookmarks', error);
      showToast({ alertType: 'error', title: t('editTableOfContents.copyFailed', 'Copy failed') });
    }
  };
  const paste = async () => {
    if (!navigator.clipboard?.readText) {
      showToast({ alertType: 'warning', title: t('editTableOfContents.clipboardUnavailable', 'Clipboard access unavailable') });
      return;
    }
    try {
      importText(await navigator.clipboard.readText(), t('editTableOfContents.pastedBody', 'Clipboard data replaced the current bookmark list.'));
    } catch (error) {
      console.error('Failed to import bookmarks from clipboard', error);
      showToast({ alertType: 'warning', title: t('editTableOfContents.clipboardUnavailable', 'Clipboard access unavailable') });
    }
  };
  return (
          <div className="tool-step__content toc-editor" data-testid="toc-editor">
            <div className="toc-actions">
              <Button variant="secondary" size="sm" disabled={!canLoad} onClick={onLoad}>
                {t('editTableOfContents.load', 'Load from PDF')}
              </Button>
              <Button variant="secondary" size="sm" onClick={() => importInput.current?.click()}>
                {t('editTableOfContents.importJson', 'Import JSON')}
              </Button>
              <Button variant="secondary" size="sm" onClick={() => download(json(), 'bookmarks.json')}>
                {t('editTableOfContents.downloadJson', 'Download JSON')}
              </Button>
              <Button variant="secondary" size="sm" data-testid="toc-copy" onClick={() => void copy()}>
                {t('editTableOfContents.copyJson', 'Copy to clipboard')}
              </Button>
              <Button variant="secondary" size="sm" data-testid="toc-paste" onClick={() => void paste()}>
                {t('editTableOfContents.pasteJson', 'Paste from clipboard')}
              </Button>
              <input
                ref={importInput}
                type="file"
                accept=".json,application/json"
                hidden
                onChange={(e) => {
                  const file = e.target.files?.[0];
                  e.target.value = '';
                  if (file) void file.text().then((text) => importText(text, t('editTableOfContents.importedBody', 'Your JSON outline replaced the current editor contents.')));
                }}
              />
            </div>
            {bookmarks.length === 0 ? (
              <div className="toc-empty">
                <strong>{t('editTableOfContents.empty', 'No bookmarks yet')}</strong>
                <span className="tool-setting__hint">{t('editTableOfContents.emptyHint', 'Import existing bookmarks or start by adding your first entry.')}</span>
              </div>
            ) : (
              <ul className="toc-tree">
                {bookmarks.map((n) => (
                  <NodeRow key={n.id} node={n} nested={false} onChange={change} />
                ))}
              </ul>
            )}
            <Button variant="secondary" data-testid="toc-add-top" onClick={() => change(tree.addTop(t('editTableOfContents.newBookmark', 'New bookmark')))}>
              {t('editTableOfContents.addTop', 'Add top-level bookmark')}
            </Button>
          </div>
  );
}

export const TOC_VIEW_ID = 'editTableOfContentsWorkbench';
const TOC_WORKBENCH = 'custom:editTableOfContents' as const;

/** The outline workspace: the same editor with room to work, fed by the mounted panel. */
function OutlineWorkspace({ data }: { data: TocEditorProps | null }) {
  const { t } = useTranslation();
  if (!data)
    return (
      <div className="toc-workspace toc-empty">
        <strong>{t('editTableOfContents.openTool', 'Open the tool to start editing')}</strong>
      </div>
    );
  return (
    <div className="toc-workspace" data-testid="toc-workspace">
      <h2>{t('editTableOfContents.editor', 'Bookmark editor')}</h2>
      <TocEditor {...data} />
    </div>
  );
}

export default function EditTableOfContentsPanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  const base = useBaseTool('editTableOfContents', editTocTool.useParameters, editTocTool.useOperation, props);
  const { params, operation } = base;
  const { bookmarks, replaceExisting } = params.parameters;
  // Edits made while bookmarks are being read win over the late answer.
  const edits = useRef(0);
  const change = (c: Change) => {
    edits.current += 1;
    params.setParameters((p) => ({ ...p, bookmarks: c(p.bookmarks) }));
  };
  const setTree = (nodes: BookmarkNode[]) => params.setParameters((p) => ({ ...p, bookmarks: nodes }));
  const loadedFor = useRef<string | null>(null);
  const first = base.selectedFiles[0];
  const firstKey = first ? `${first.name}:${first.size}:${first.lastModified}` : null;

  const load = async (file: File, announce: boolean) => {
    const startedAt = edits.current;
    try {
      const form = new FormData();
      form.append('file', file);
      const response = await apiClient.post<unknown>('/api/v1/general/extract-bookmarks', form);
      const nodes = toEditorNodes(response.data);
      if (edits.current !== startedAt) return;
      setTree(nodes);
      if (nodes.length === 0 && announce) showToast({ alertType: 'neutral', title: t('editTableOfContents.none', 'No bookmarks were found in the selected PDF.') });
      else if (announce) showToast({ alertType: 'success', title: t('editTableOfContents.loaded', 'Bookmarks extracted'), body: t('editTableOfContents.loadedBody', 'Existing bookmarks from the PDF were loaded into the editor.') });
    } catch (error) {
      console.error('Failed to load bookmarks', error);
      showToast({ alertType: 'error', title: t('editTableOfContents.loadFailed', 'Unable to extract bookmarks from the selected PDF.') });
    }
  };

  // A newly selected file brings its own bookmarks; no selection empties the tree.
  useEffect(() => {
    if (base.hasResults) return;
    if (!first) {
      loadedFor.current = null;
      setTree([]);
      return;
    }
    if (loadedFor.current === firstKey) return;
    loadedFor.current = firstKey;
    void load(first, false);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [firstKey, base.hasResults]);

  const importText = (text: string, body: string) => {
    const nodes = parseBookmarkJson(text);
    if (!nodes) {
      showToast({ alertType: 'error', title: t('editTableOfContents.invalidJson', 'Invalid JSON structure'), body: t('editTableOfContents.invalidJsonBody', 'Please provide a valid bookmark JSON file and try again.') });
      return;
    }
    edits.current += 1;
    setTree(nodes);
    showToast({ alertType: 'success', title: t('editTableOfContents.imported', 'Bookmarks imported'), body });
  };
  const json = () => JSON.stringify(toWireNodes(bookmarks), null, 2);
  const editorProps: TocEditorProps = { bookmarks, change, canLoad: !!first, onLoad: () => first && void load(first, true), importText, json };

  // The outline workspace is offered in the workbench while this panel is mounted, and shows the same tree.
  const { registerCustomWorkbenchView, unregisterCustomWorkbenchView, setCustomWorkbenchViewData } = useToolWorkflow();
  const label = t('editTableOfContents.workbenchLabel', 'Outline workspace');
  useEffect(() => {
    registerCustomWorkbenchView({ id: TOC_VIEW_ID, workbenchId: TOC_WORKBENCH, label, icon: <Icon name="book" size={16} />, component: OutlineWorkspace as never });
    return () => unregisterCustomWorkbenchView(TOC_VIEW_ID);
  }, [label, registerCustomWorkbenchView, unregisterCustomWorkbenchView]);
  const latest = useRef(editorProps);
  latest.current = editorProps;
  const canLoad = !!first;
  useEffect(() => {
    const data: TocEditorProps = {
      bookmarks,
      canLoad,
      change: (c) => latest.current.change(c),
      onLoad: () => latest.current.onLoad(),
      importText: (text, body) => latest.current.importText(text, body),
      json: () => latest.current.json(),
    };
    setCustomWorkbenchViewData(TOC_VIEW_ID, data);
  }, [bookmarks, canLoad, setCustomWorkbenchViewData]);

  return createToolFlow({
    files: { selectedFiles: base.selectedFiles, isCollapsed: base.hasResults, minFiles: base.minFiles },
    steps: [
      {
        title: t('editTableOfContents.settings', 'Bookmarks & outline'),
        isCollapsed: base.hasResults,
        onCollapsedClick: base.handleSettingsReset,
        content: (
          <div className="tool-step__content">
            <ToggleSwitch
              checked={replaceExisting}
              onChange={(v) => params.updateParameter('replaceExisting', v)}
              label={t('editTableOfContents.replaceExisting', 'Replace existing bookmarks')}
              description={t('editTableOfContents.replaceExistingHint', 'When disabled, the new outline is appended after the current bookmarks.')}
            />
          </div>
        ),
      },
      {
        title: t('editTableOfContents.editor', 'Bookmark editor'),
        isCollapsed: base.hasResults,
        onCollapsedClick: base.handleSettingsReset,
        content: (
          <TocEditor {...editorProps} />
        ),
      },
    ],
    executeButton: {
      text: t('editTableOfContents.submit', 'Apply table of contents'),
      loadingText: t('loading', 'Loading...'),
      onClick: () => void base.handleExecute(),
      isVisible: !base.hasResults,
      endpointEnabled: base.endpointEnabled,
      paramsValid: params.validateParameters(),
      testId: 'editTableOfContents-run',
    },
    review: {
      isVisible: base.hasResults,
      operation,
      title: t('editTableOfContents.results', 'Updated PDF with bookmarks'),
      onFileClick: base.handleThumbnailClick,
      onUndo: base.handleUndo,
      toolId: 'editTableOfContents',
    },
  });
}
