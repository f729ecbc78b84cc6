import { useCallback, useEffect, useId, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { Icon } from '../../app/kit';
import { useAllFiles } from '../../documents';
import { isToolAvailable } from '../toolRegistry/toolAvailability';
import { useToolWorkflow } from '../workflow/ToolWorkflowContext';
import { WorkbenchEffects } from '../WorkbenchEffects';
import { SuperSearch } from '../search/SuperSearch';
import { chromeVisibility } from './chromeVisibility';
import { FileDropFrame } from './FileDropFrame';
import {
  NARROW_PANELS,
  narrowBarItems,
  panelAfterScroll,
  panelForFileCount,
  panelForToolSelection,
  scrollOffsetOf,
  type NarrowBarItem,
  type NarrowPanel,
} from './narrowLayout';
import { useSidebarContext } from './SidebarProvider';
import { ToolPanel } from './ToolPanel';
import { WorkbenchBar } from './WorkbenchBar';
import './narrow.css';

/** Quiet time after the last scroll event before the strip counts as settled, where "scrollend" is missing. */
const SCROLL_SETTLE_MS = 120;

/** Keeps the strip's shown panel in step with the user's swipes, and moves the strip on request. */
function useSnapStrip() {
  const stripRef = useRef<HTMLDivElement | null>(null);
  const [panel, setPanel] = useState<NarrowPanel>('tools');
  const [switchedByUser, setSwitchedByUser] = useState(false);
  const panelRef = useRef(panel);
  panelRef.current = panel;

  const bringForward = useCallback((next: NarrowPanel) => {
    panelRef.current = next;
    setPanel(next);
    const strip = stripRef.current;
    if (!strip) return;
    const rightToLeft = getComputedStyle(strip).direction === 'rtl';
    const left = scrollOffsetOf(next, strip.clientWidth, rightToLeft);
    const reduceMotion = window.matchMedia?.('(prefers-reduced-motion: reduce)').matches ?? false;
    if (typeof strip.scrollTo === 'function') strip.scrollTo({ left, behavior: reduceMotion ? 'auto' : 'smooth' });
    else strip.scrollLeft = left;
  }, []);

  useEffect(() => {
    const strip = stripRef.current;
    if (!strip) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const settle = () => {
      const next = panelAfterScroll(strip.scrollLeft, strip.clientWidth, panelRef.current);
      if (next === panelRef.current) return;
      panelRef.current = next;
      setPanel(next);
      setSwitchedByUser(true);
    };
    // Engines with the "scrollend" event report the settled position themselves.
    const hasScrollEnd = (strip as { onscrollend?: unknown }).onscrollend !== undefined;
    const onScroll = () => {
      clearTimeout(timer);
      timer = setTimeout(settle, SCROLL_SETTLE_MS);
    };
    if (hasScrollEnd) strip.addEventListener('scrollend', settle);
    else strip.addEventListener('scroll', onScroll, { passive: true });
    return () => {
      clearTimeout(timer);
      strip.removeEventListener('scrollend', settle);
      strip.removeEventListener('scroll', onScroll);
    };
  }, []);

  const chooseByUser = useCallback(
    (next: NarrowPanel) => {
      setSwitchedByUser(true);
      bringForward(next);
    },
    [bringForward],
  );

  return { stripRef, panel, panelRef, bringForward, chooseByUser, switchedByUser };
}

/**
 * The workbench on a narrow screen: the tool panel and the workspace (bar and view) side by side in a strip that
 * snaps to one of them, a switcher between the two above it and a bar of main destinations below.
 * `view` is what the workspace shows under its bar.
 */
export function NarrowWorkbench({ view }: { view: ReactNode }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const sidebar = useSidebarContext();
  const { selectedToolKey, selectedTool, toolRegistry, toolAvailability, customWorkbenchViews } = useToolWorkflow();
  const { fileIds } = useAllFiles();
  const { stripRef, panel, panelRef, bringForward, chooseByUser, switchedByUser } = useSnapStrip();
  const baseId = useId();

  // A tool that works in the workspace brings it forward once selected.
  useEffect(() => {
    const next = panelForToolSelection(selectedToolKey, selectedTool, panelRef.current);
    if (next && next !== panelRef.current) bringForward(next);
    // Only a change of the selected tool moves the strip.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [selectedToolKey]);

  // So do added files.
  const count = fileIds.length;
  const previousCount = useRef(count);
  useEffect(() => {
    const next = panelForFileCount(previousCount.current, count);
    previousCount.current = count;
    if (next && next !== panelRef.current) bringForward(next);
  }, [count, bringForward, panelRef]);

  const labels: Record<NarrowPanel, string> = {
    tools: t('home.mobile.tools', 'Tools'),
    workspace: t('home.mobile.workspace', 'Workspace'),
  };
  const automate = toolRegistry.automate;
  const automateUsable = !!automate?.component && isToolAvailable(toolAvailability, 'automate');
  const selected = sidebar.selectedToolId;
  const items: Record<NarrowBarItem, { label: string; icon: string; active: boolean; onClick: () => void }> = {
    sign: {
      label: t('signMenu.title', 'Sign'),
      icon: 'signature',
      active: selected === 'sign',
      onClick: () => {
        bringForward('tools');
        sidebar.selectTool('sign');
      },
    },
    tools: {
      label: labels.tools,
      icon: 'apps',
      active: panel === 'tools' && selected !== 'sign' && selected !== 'automate',
      onClick: () => {
        // A second press on the tools panel goes back from the selected tool to the list.
        if (panel === 'tools' && selected) sidebar.backToTools();
        else bringForward('tools');
      },
    },
    automate: {
      label: t('quickAccess.automate', 'Automate'),
      icon: 'robot',
      active: selected === 'automate',
      onClick: () => {
        bringForward('tools');
        sidebar.selectTool('automate');
      },
    },
    files: {
      label: t('quickAccess.files', 'Files'),
      icon: 'files',
      active: sidebar.workbench === 'myFiles',
      onClick: () => {
        bringForward('workspace');
        navigate('/files');
      },
    },
    config: {
      label: t('quickAccess.config', 'Config'),
      icon: 'settings',
      active: false,
      onClick: () => navigate('/settings'),
    },
  };

  const customView = customWorkbenchViews.find((v) => v.workbenchId === sidebar.workbench);
  const showBar = chromeVisibility({
    workbench: sidebar.workbench,
    readerMode: sidebar.readerMode,
    hasFiles: count > 0,
    customView,
  }).bar;
  const panelId = (p: NarrowPanel) => `${baseId}-${p}`;

  return (
    <main className="narrow-workbench" data-testid="workbench" data-layout="narrow" data-panel={panel}>
      <WorkbenchEffects />
      <div className="narrow-workbench__top">
        <SuperSearch compact />
        <div
          className="narrow-workbench__switcher"
          role="tablist"
          aria-label={t('home.mobile.viewSwitcher', 'Switch view')}
          onKeyDown={(event) => {
            // The arrow keys move between the two tabs, as in any tab list.
            if (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight') return;
            event.preventDefault();
            const next: NarrowPanel = panel === 'tools' ? 'workspace' : 'tools';
            chooseByUser(next);
            event.currentTarget.querySelector<HTMLElement>(`[data-panel-tab="${next}"]`)?.focus();
          }}
        >
          {NARROW_PANELS.map((p) => (
            <button
              key={p}
              type="button"
              role="tab"
              className="narrow-workbench__tab"
              aria-selected={panel === p}
              aria-controls={panelId(p)}
              tabIndex={panel === p ? 0 : -1}
              data-panel-tab={p}
              onClick={() => chooseByUser(p)}
            >
              {labels[p]}
            </button>
          ))}
        </div>
        {!switchedByUser && <p className="narrow-workbench__hint">{t('home.mobile.swipeHint', 'Swipe left or right to switch views')}</p>}
      </div>
      <div className="narrow-workbench__strip" ref={stripRef} data-testid="narrow-strip">
        <section className="narrow-workbench__panel" id={panelId('tools')} role="tabpanel" aria-label={labels.tools} data-narrow-panel="tools">
          <ToolPanel />
        </section>
        <section
          className="narrow-workbench__panel"
          id={panelId('workspace')}
          role="tabpanel"
          aria-label={labels.workspace}
          data-narrow-panel="workspace"
        >
          {showBar && <WorkbenchBar />}
          <FileDropFrame>{view}</FileDropFrame>
        </section>
      </div>
      <nav className="narrow-workbench__bottom" aria-label={t('home.mobile.bottomBar', 'Main navigation')} data-testid="narrow-bottom-bar">
        {narrowBarItems(automateUsable).map((id) => {
          const item = items[id];
          return (
            <button
              key={id}
              type="button"
              className="narrow-workbench__item"
              data-bar-item={id}
              aria-pressed={item.active}
              onClick={item.onClick}
            >
              <Icon name={item.icon} size={20} />
              <span>{item.label}</span>
            </button>
          );
        })}
      </nav>
    </main>
  );
}
