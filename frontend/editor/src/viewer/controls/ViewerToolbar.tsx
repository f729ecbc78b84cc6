import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Dropdown, Icon, useWheelZoom } from '../../app/kit';
import { useNarrowScreen } from '../../workbench/chrome/useNarrowScreen';
import { useViewer } from '../context';
import { colourFilterAction, pageInputWidth, parsePageInput, parseZoomInput, sliderPercent, ZOOM_SLIDER } from './controlsModel';

/** Page and zoom state as the toolbar shows it: the immediate channels first, the bridges on a short poll. */
function useToolbarState() {
  const viewer = useViewer();
  const read = () => {
    const scroll = viewer.getScrollState();
    return {
      page: scroll.currentPage,
      total: scroll.totalPages,
      zoom: viewer.getZoomState().zoomPercent,
      dual: viewer.getSpreadState().isDualPage,
    };
  };
  const [state, setState] = useState(read);
  useEffect(() => {
    const merge = (patch: Partial<ReturnType<typeof read>>) =>
      setState((old) => (Object.entries(patch).every(([k, v]) => old[k as keyof typeof old] === v) ? old : { ...old, ...patch }));
    const offZoom = viewer.registerImmediateZoomUpdate((zoom: number) => merge({ zoom }));
    const offScroll = viewer.registerImmediateScrollUpdate((page: number, total: number) => merge({ page, total }));
    const offSpread = viewer.registerImmediateSpreadUpdate((_mode: string, dual: boolean) => merge({ dual }));
    const timer = setInterval(() => merge(read()), 300);
    return () => {
      offZoom();
      offScroll();
      offSpread();
      clearInterval(timer);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [viewer]);
  return state;
}

function ToolButton({ label, icon, onClick, disabled, testId }: { label: string; icon: string; onClick: () => void; disabled?: boolean; testId?: string }) {
  return (
    <button type="button" className="viewer-toolbar__button" aria-label={label} title={label} disabled={disabled} onClick={onClick} data-testid={testId}>
      <Icon name={icon} size={16} />
    </button>
  );
}

/** A toolbar figure the user may type over: it follows `shown` except while being edited. */
function useTypedFigure(shown: string) {
  const [text, setText] = useState(shown);
  const editing = useRef(false);
  useEffect(() => {
    if (!editing.current) setText(shown);
  }, [shown]);
  return { text, setText, editing };
}

/** The page field: jumps to a typed page within 1..total, otherwise shows the current page again. */
function PageField({ page, total, onJump }: { page: number; total: number; onJump: (page: number) => void }) {
  const { t } = useTranslation();
  const { text, setText, editing } = useTypedFigure(String(page));
  const commit = () => {
    editing.current = false;
    const target = parsePageInput(text, total);
    if (target !== null) onJump(target);
    else setText(String(page));
  };
  return (
    <input
      className="viewer-toolbar__page"
      data-testid="viewer-page-input"
      inputMode="numeric"
      aria-label={t('viewer.toolbar.page', 'Page')}
      style={{ width: pageInputWidth(total) }}
      value={text}
      onFocus={() => (editing.current = true)}
      onChange={(e) => setText(e.target.value.replace(/[^\d]/g, ''))}
      onKeyDown={(e) => {
        if (e.key === 'Enter') commit();
      }}
      onBlur={commit}
    />
  );
}

/** The zoom figure: shows the current percent and takes a typed one on Enter or when left. */
function ZoomField({ percent, onZoom }: { percent: number; onZoom: (percent: number) => void }) {
  const { t } = useTranslation();
  const shown = `${percent}%`;
  const { text, setText, editing } = useTypedFigure(shown);
  const commit = () => {
    editing.current = false;
    const target = parseZoomInput(text);
    if (target !== null) onZoom(target);
    setText(target !== null ? `${target}%` : shown);
  };
  return (
    <input
      className="viewer-toolbar__percent viewer-toolbar__percent-input"
      data-testid="viewer-zoom-percent"
      inputMode="decimal"
      aria-label={t('viewer.toolbar.zoom', 'Zoom')}
      value={text}
      onFocus={(e) => {
        editing.current = true;
        e.currentTarget.select();
      }}
      onChange={(e) => setText(e.target.value)}
      onKeyDown={(e) => {
        if (e.key === 'Enter') e.currentTarget.blur();
        else if (e.key === 'Escape') {
          editing.current = false;
          setText(shown);
          e.currentTarget.blur();
        }
      }}
      onBlur={() => editing.current && commit()}
    />
  );
}

/** The width the toolbar needs to show all its controls in one row; below it the view controls go into "More". */
const FULL_TOOLBAR_PX = 620;

/** Whether the element is narrower than `min` pixels, following its size. */
function useNarrowBox(ref: React.RefObject<HTMLElement | null>, min: number): boolean {
  const [narrow, setNarrow] = useState(false);
  useEffect(() => {
    const element = ref.current;
    if (!element || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setNarrow(element.getBoundingClientRect().width < min));
    observer.observe(element);
    return () => observer.disconnect();
  }, [ref, min]);
  return narrow;
}

/** The page and zoom toolbar at the bottom of the page area. */
export function ViewerToolbar({ wheelTarget }: { wheelTarget: React.RefObject<HTMLElement | null> }) {
  const { t } = useTranslation();
  const viewer = useViewer();
  const { scrollActions, zoomActions, spreadActions, cyclePdfRenderMode, pdfRenderMode } = viewer;
  const state = useToolbarState();
  const toolbarRef = useRef<HTMLDivElement | null>(null);
  const narrowScreen = useNarrowScreen();
  const narrowBox = useNarrowBox(toolbarRef, FULL_TOOLBAR_PX);
  const narrow = narrowScreen || narrowBox;
  useWheelZoom(wheelTarget, { onZoomIn: () => zoomActions.zoomIn(), onZoomOut: () => zoomActions.zoomOut() });

  const filterLabel = {
    dark: t('viewer.toolbar.darkFilter', 'Enable Dark Filter'),
    sepia: t('viewer.toolbar.sepiaFilter', 'Enable Sepia Filter'),
    off: t('viewer.toolbar.noFilter', 'Disable Colour Filter'),
  }[colourFilterAction(pdfRenderMode)];
  const dualLabel = state.dual ? t('viewer.toolbar.singlePage', 'Single Page View') : t('viewer.toolbar.dualPage', 'Dual Page View');
  const zoom = sliderPercent(state.zoom);

  const viewControls: ReactNode = (
    <>
      <ToolButton label={dualLabel} icon={state.dual ? 'file' : 'columns'} disabled={state.total <= 1} onClick={() => spreadActions.toggleSpreadMode()} testId="viewer-spread" />
      <ToolButton label={filterLabel} icon={pdfRenderMode === 'normal' ? 'moon' : pdfRenderMode === 'dark' ? 'palette' : 'sun'} onClick={cyclePdfRenderMode} />
      <ToolButton label={t('viewer.toolbar.zoomOut', 'Zoom out')} icon="zoom-out" onClick={() => zoomActions.zoomOut()} testId="viewer-zoom-out" />
      <input
        type="range"
        className="viewer-toolbar__zoom"
        data-testid="viewer-zoom-slider"
        aria-label={t('viewer.toolbar.zoom', 'Zoom')}
        min={ZOOM_SLIDER.min}
        max={ZOOM_SLIDER.max}
        step={ZOOM_SLIDER.step}
        value={zoom}
        onChange={(e) => zoomActions.setZoomLevel(Number(e.target.value) / 100)}
      />
      <ZoomField percent={zoom} onZoom={(percent) => zoomActions.setZoomLevel(percent / 100)} />
      <ToolButton label={t('viewer.toolbar.zoomIn', 'Zoom in')} icon="zoom-in" onClick={() => zoomActions.zoomIn()} testId="viewer-zoom-in" />
      <ToolButton label={t('settingsPage.zoom.fitWidth', 'Fit width')} icon="arrow-autofit-width" onClick={() => zoomActions.requestZoom('fit-width')} testId="viewer-fit-width" />
      <ToolButton label={t('settingsPage.zoom.fitPage', 'Fit page')} icon="arrow-autofit-height" onClick={() => zoomActions.requestZoom('fit-page')} testId="viewer-fit-page" />
    </>
  );

  return (
    <div ref={toolbarRef} className="viewer-toolbar" role="toolbar" data-testid="viewer-toolbar" aria-label={t('viewer.toolbar.label', 'Page navigation')}>
      <ToolButton label={t('viewer.toolbar.firstPage', 'First page')} icon="chevrons-up" onClick={() => scrollActions.scrollToFirstPage()} disabled={state.page <= 1} />
      <ToolButton label={t('viewer.toolbar.previousPage', 'Previous page')} icon="chevron-up" onClick={() => scrollActions.scrollToPreviousPage()} disabled={state.page <= 1} />
      <PageField page={state.page} total={state.total} onJump={(page) => scrollActions.scrollToPage(page)} />
      <span className="viewer-toolbar__total">/ {state.total}</span>
      <ToolButton label={t('viewer.toolbar.nextPage', 'Next page')} icon="chevron-down" onClick={() => scrollActions.scrollToNextPage()} disabled={state.page >= state.total} />
      <ToolButton label={t('viewer.toolbar.lastPage', 'Last page')} icon="chevrons-down" onClick={() => scrollActions.scrollToLastPage()} disabled={state.page >= state.total} />
      {narrow ? (
        <Dropdown.Root>
          <Dropdown.Trigger>
            <button type="button" className="viewer-toolbar__button" aria-label={t('viewer.toolbar.more', 'More')} title={t('viewer.toolbar.more', 'More')}>
              <Icon name="dots" size={16} />
            </button>
          </Dropdown.Trigger>
          <Dropdown.Menu label={t('viewer.toolbar.more', 'More')}>
            <div className="viewer-toolbar viewer-toolbar--menu">{viewControls}</div>
          </Dropdown.Menu>
        </Dropdown.Root>
      ) : (
        <>
          <span className="viewer-toolbar__divider" />
          {viewControls}
        </>
      )}
    </div>
  );
}
