// The script tool: the panel that fetches a PDF's scripts and the view that shows them as highlighted text.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Icon } from '../../app/kit';
import { useFileSelection, useViewScopedFiles } from '../../documents';
import { useOptionalNavigationActions } from '../../workbench/navigation/NavigationContext';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import { useEndpointEnabled } from '../../workbench/toolRegistry/endpointQueries';
import { useToolWorkflow } from '../../workbench/workflow/ToolWorkflowContext';
import { createToolFlow } from '../shared/createToolFlow';
import { findFoldRegions, findMatches, tokenizeScript, type FoldRegion } from './scriptText';
import { useShowJsOperation } from './useShowJsOperation';
import '../content/contentTools.css';
import './showJS.css';

export const SCRIPT_VIEW_ID = 'showJSView';
const SCRIPT_WORKBENCH = 'custom:showJS' as const;

export interface ScriptViewData {
  scriptText: string;
  downloadUrl: string | null;
  downloadFilename: string;
}

/** The script text with line numbers, highlighting, folds, search, copy and download. Nothing in it is run. */
export function ScriptView({ data }: { data: ScriptViewData | null }) {
  const { t } = useTranslation();
  const text = data?.scriptText ?? '';
  const lines = useMemo(() => tokenizeScript(text), [text]);
  const regions = useMemo(() => findFoldRegions(text), [text]);
  const regionAt = useMemo(() => {
    const m = new Map<number, FoldRegion>();
    for (const r of regions) if (!m.has(r.start)) m.set(r.start, r);
    return m;
  }, [regions]);
  const [collapsed, setCollapsed] = useState<Set<number>>(new Set());
  const [query, setQuery] = useState('');
  const [current, setCurrent] = useState(0);
  const [copied, setCopied] = useState(false);
  const matches = useMemo(() => findMatches(lines, query), [lines, query]);
  const code = useRef<HTMLPreElement>(null);

  useEffect(() => setCollapsed(new Set()), [text]);
  useEffect(() => setCurrent(0), [query, text]);

  const hidden = useMemo(() => {
    const h = new Set<number>();
    for (const start of collapsed) {
      const r = regionAt.get(start);
      if (r) for (let l = r.start + 1; l <= r.end; l++) h.add(l);
    }
    return h;
  }, [collapsed, regionAt]);

  const currentMatch = matches.length > 0 ? matches[Math.min(current, matches.length - 1)] : null;
  // A new current match comes into view; folds that hide it open.
  useEffect(() => {
    if (!currentMatch) return;
    const hides = (start: number) => {
      const r = regionAt.get(start);
      return !!r && currentMatch.line > r.start && currentMatch.line <= r.end;
    };
    setCollapsed((c) => ([...c].some(hides) ? new Set([...c].filter((s) => !hides(s))) : c));
    const timer = setTimeout(() => code.current?.querySelector(`[data-line="${currentMatch.line}"]`)?.scrollIntoView?.({ block: 'center' }), 0);
    return () => clearTimeout(timer);
  }, [currentMatch, regionAt]);

  const step = (delta: number) => {
    if (matches.length === 0) return;
    setCurrent((c) => (c + delta + matches.length) % matches.length);
  };
  const toggle = (line: number) =>
    setCollapsed((c) => {
      const next = new Set(c);
      if (next.has(line)) next.delete(line);
      else next.add(line);
      return next;
    });
  const copy = async () => {
    let done = false;
    try {
      if (navigator.clipboard?.writeText) {
        await navigator.clipboard.writeText(text);
        done = true;
      }
    } catch {
      done = false;
    }
    if (!done && code.current) {
      const range = document.createRange();
      range.selectNodeContents(code.current);
      const sel = window.getSelection();
      sel?.removeAllRanges();
      sel?.addRange(range);
      done = document.execCommand?.('copy') ?? false;
      sel?.removeAllRanges();
    }
    setCopied(true);
    setTimeout(() => setCopied(false), 1200);
  };
  const download = () => {
    if (!data?.downloadUrl) return;
    const a = document.createElement('a');
    a.href = data.downloadUrl;
    a.download = data.downloadFilename;
    a.click();
  };
  if (!data) return null;

  const renderLine = (index: number) => {
    const tokens = lines[index];
    const lineMatches = matches.filter((m) => m.line === index);
    let offset = 0;
    const parts = tokens.map((tok, ti) => {
      const from = offset;
      offset += tok.text.length;
      if (lineMatches.length === 0) return <span key={ti} className={`js-${tok.type}`}>{tok.text}</span>;
      // Split the token where matches begin and end, marking the matched pieces.
      const cuts = new Set<number>([0, tok.text.length]);
      for (const m of lineMatches) {
        if (m.start > from && m.start < offset) cuts.add(m.start - from);
        if (m.end > from && m.end < offset) cuts.add(m.end - from);
      }
      const points = [...cuts].sort((a, b) => a - b);
      return (
        <span key={ti} className={`js-${tok.type}`}>
          {points.slice(0, -1).map((p, pi) => {
            const piece = tok.text.slice(p, points[pi + 1]);
            const at = from + p;
            const m = lineMatches.find((x) => at >= x.start && at < x.end);
            if (!m) return piece;
            return (
              <mark key={pi} className={m === currentMatch ? 'is-current' : undefined}>
                {piece}
              </mark>
            );
          })}
        </span>
      );
    });
    const region = regionAt.get(index);
    const isCollapsed = region && collapsed.has(index);
    return (
      <div key={index} className="jsview__line" data-line={index}>
        <span className="jsview__fold">
          {region ? (
            <button type="button" onClick={() => toggle(index)} aria-expanded={!isCollapsed} data-testid="jsview-fold">
              {isCollapsed ? '▸' : '▾'}
            </button>
          ) : null}
        </span>
        <span className="jsview__num">{index + 1}</span>
        <span className="jsview__code">
          {parts}
          {isCollapsed ? <span className="jsview__folded">{'{...}'}</span> : null}
        </span>
      </div>
    );
  };

  return (
    <div className="jsview" data-testid="jsview">
      <div className="jsview__bar">
        <input
          type="search"
          value={query}
          onChange={(e) => setQuery(e.target.value)}
          placeholder={t('showJS.search', 'Search')}
          aria-label={t('showJS.search', 'Search')}
          data-testid="jsview-search"
          onKeyDown={(e) => {
            if (e.key === 'Enter') step(e.shiftKey ? -1 : 1);
          }}
        />
        <span className="jsview__count" data-testid="jsview-count">
          {matches.length === 0 ? '0/0' : `${Math.min(current, matches.length - 1) + 1}/${matches.length}`}
        </span>
        <Button size="sm" variant="secondary" onClick={() => step(-1)} disabled={matches.length === 0} aria-label={t('showJS.previous', 'Previous')}>
          ‹
        </Button>
        <Button size="sm" variant="secondary" onClick={() => step(1)} disabled={matches.length === 0} aria-label={t('showJS.next', 'Next')}>
          ›
        </Button>
        <span className="jsview__gap" />
        <Button size="sm" variant="secondary" onClick={() => void copy()} data-testid="jsview-copy">
          {copied ? t('showJS.copied', 'Copied!') : t('showJS.copy', 'Copy')}
        </Button>
        <Button size="sm" onClick={download} disabled={!data.downloadUrl} data-testid="jsview-download">
          {t('showJS.download', 'Download')}
        </Button>
      </div>
      <pre className="jsview__text ph-no-capture" ref={code} data-testid="jsview-text">
        {lines.map((_, i) => (hidden.has(i) ? null : renderLine(i)))}
      </pre>
    </div>
  );
}

export default function ShowJSPanel(_props: ToolPanelProps) {
  const { t } = useTranslation();
  const op = useShowJsOperation();
  const files = useViewScopedFiles();
  const { clearSelections } = useFileSelection();
  const { enabled } = useEndpointEnabled('show-javascript');
  const workflow = useToolWorkflow();
  const nav = useOptionalNavigationActions();
  const { registerCustomWorkbenchView, unregisterCustomWorkbenchView, setCustomWorkbenchViewData, clearCustomWorkbenchViewData } = workflow;
  const label = t('showJS.view.title', 'JavaScript');
  const { scriptText, downloadUrl, downloadFilename, resetResults } = op;

  useEffect(() => {
    registerCustomWorkbenchView({ id: SCRIPT_VIEW_ID, workbenchId: SCRIPT_WORKBENCH, label, icon: <Icon name="code" />, component: ScriptView as never });
    return () => unregisterCustomWorkbenchView(SCRIPT_VIEW_ID);
  }, [label, registerCustomWorkbenchView, unregisterCustomWorkbenchView]);

  useEffect(() => {
    setCustomWorkbenchViewData(SCRIPT_VIEW_ID, scriptText === null ? null : { scriptText, downloadUrl, downloadFilename });
  }, [scriptText, downloadUrl, downloadFilename, setCustomWorkbenchViewData]);

  // A new script text (its length changed) opens the view while this tool is selected.
  const shownLength = useRef<number | null>(null);
  useEffect(() => {
    const length = scriptText === null ? null : scriptText.length;
    if (length !== null && length !== shownLength.current && workflow.selectedToolKey === 'showJS') nav?.setWorkbench(SCRIPT_WORKBENCH);
    shownLength.current = length;
  }, [scriptText, workflow.selectedToolKey, nav]);

  // An emptied selection drops the results and leaves the view for the file editor.
  const hadFiles = useRef(files.length > 0);
  useEffect(() => {
    if (hadFiles.current && files.length === 0 && scriptText !== null) {
      resetResults();
      clearCustomWorkbenchViewData(SCRIPT_VIEW_ID);
      nav?.setWorkbench('fileEditor');
    }
    hadFiles.current = files.length > 0;
  }, [files.length, scriptText, resetResults, clearCustomWorkbenchViewData, nav]);

  const back = () => {
    resetResults();
    clearSelections();
    clearCustomWorkbenchViewData(SCRIPT_VIEW_ID);
    nav?.setWorkbench('fileEditor');
  };
  const hasScript = scriptText !== null;
  return createToolFlow({
    files: { selectedFiles: files, isCollapsed: false },
    steps: [
      {
        title: t('showJS.results', 'Result'),
        isVisible: hasScript || !!op.errorMessage || op.isLoading,
        content: (
          <div className="tool-step__content" data-testid="showjs-results">
            {op.status && <span className="content-hint">{op.status}</span>}
            {op.errorMessage && <div className="content-error" role="alert">{op.errorMessage}</div>}
          </div>
        ),
      },
    ],
    executeButton: {
      text: hasScript ? t('showJS.back', 'Back') : t('showJS.submit', 'Extract JavaScript'),
      loadingText: t('showJS.status.extracting', 'Extracting JavaScript...'),
      onClick: () => (hasScript ? back() : void op.executeOperation(files)),
      isVisible: true,
      endpointEnabled: hasScript ? true : enabled,
      paramsValid: hasScript || files.length === 1,
      disabled: op.isLoading,
      testId: 'showjs-run',
    },
    review: { isVisible: false, operation: op as never, title: t('showJS.results', 'Result'), onFileClick: () => {}, onUndo: () => {}, toolId: 'showJS' },
  });
}

export const getDefaultParameters = () => ({});
