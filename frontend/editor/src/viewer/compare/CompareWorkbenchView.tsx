// The compare view of the workbench: both documents with their changed words highlighted, lists of
// deletions and additions, linked scrolling, zoom and pan; or the pixel comparison page by page.
import React, { useCallback, useEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon } from '../../app/kit';
import { dismissToast, showToast, updateToast } from '../../app/toast';
import { useWorkbenchBarButtons } from '../../workbench/chrome/WorkbenchBarProvider';
import type { PixelCompareResult, TextCompareResult, CompareResult } from './compareResult';
import { clampZoom, cleanLabel, highlightGroups, mapScroll, parsePageJump, pinchZoom, scrollRows, ZOOM_STEP, type HighlightGroup } from './compareViewModel';
import { pageImageKey, usePageImages } from './pageImages';
import { formatChangedPercent } from './pixelCore';
import './compareView.css';

export interface CompareViewData {
  result: CompareResult | null;
  baseFileId: string | null;
  comparisonFileId: string | null;
  baseLocalFile: File | null;
  comparisonLocalFile: File | null;
  isLoading: boolean;
}

type Side = 'base' | 'comparison';
const GAP = 16;
const LARGE_DOCUMENT_PAGES = 400;

function useNarrow(): boolean {
  const query = '(max-width: 768px)';
  const [narrow, setNarrow] = useState(() => typeof matchMedia === 'function' && matchMedia(query).matches);
  useEffect(() => {
    if (typeof matchMedia !== 'function') return;
    const list = matchMedia(query);
    const change = () => setNarrow(list.matches);
    list.addEventListener?.('change', change);
    return () => list.removeEventListener?.('change', change);
  }, []);
  return narrow;
}

function ChangeList({ side, groups, images, onPick }: { side: Side; groups: HighlightGroup[]; images: (string | undefined)[]; onPick: (group: HighlightGroup) => void }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState('');
  const labelled = useMemo(() => groups.map((g) => ({ group: g, label: cleanLabel(g.label) })).filter((g): g is { group: HighlightGroup; label: string } => !!g.label), [groups]);
  const shown = labelled.filter((g) => g.label.toLowerCase().includes(query.trim().toLowerCase()));
  const byPage = new Map<number, typeof shown>();
  for (const item of shown) byPage.set(item.group.page, [...(byPage.get(item.group.page) ?? []), item]);
  const title =
    side === 'base'
      ? t('compare.view.deletions', 'Deletions ({{count}})', { count: labelled.length })
      : t('compare.view.additions', 'Additions ({{count}})', { count: labelled.length });
  return (
    <div className="compare-changes">
      <button type="button" className={`compare-changes__toggle is-${side}`} aria-expanded={open} onClick={() => setOpen((o) => !o)} data-testid={`compare-${side}-changes`}>
        {title}
      </button>
      {open && (
        <div className="compare-changes__menu" role="listbox" data-testid={`compare-${side}-change-list`}>
          <input className="compare-changes__search" placeholder={t('compare.view.search', 'Search changes...')} value={query} onChange={(e) => setQuery(e.target.value)} />
          {shown.length === 0 && <div className="compare-changes__empty">{t('compare.view.noChanges', 'No changes found')}</div>}
          {[...byPage].map(([page, items]) => (
            <div key={page}>
              <div className="compare-changes__page">
                {t('compare.view.page', 'Page {{page}}', { page })}
                {!images[page - 1] && <span className="compare-changes__rendering"> {t('compare.view.rendering', 'rendering')}</span>}
              </div>
              {items.map(({ group, label }) => (
                <button
                  key={group.id}
                  type="button"
                  role="option"
                  aria-selected={false}
                  className="compare-changes__item"
                  data-testid="compare-change-item"
                  onClick={() => {
                    setOpen(false);
                    onPick(group);
                  }}
                >
                  {label}
                </button>
              ))}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}

function TextComparison({ result, data }: { result: TextCompareResult; data: CompareViewData }) {
  const { t } = useTranslation();
  const narrow = useNarrow();
  const [layout, setLayout] = useState<'side-by-side' | 'stacked'>('side-by-side');
  const [zoom, setZoom] = useState<Record<Side, number>>({ base: 1, comparison: 1 });
  const [linked, setLinked] = useState(true);
  const [flash, setFlash] = useState<string | null>(null);
  const [jump, setJump] = useState('');
  const [paneWidth, setPaneWidth] = useState(600);
  const panes = { base: useRef<HTMLDivElement>(null), comparison: useRef<HTMLDivElement>(null) };
  const suspendedUntil = useRef(0);
  const programmatic = useRef<Record<Side, number | null>>({ base: null, comparison: null });
  const wheel = useRef<Record<Side, number>>({ base: 0, comparison: 0 });
  const stacked = layout === 'stacked' || narrow;

  const baseImages = usePageImages(data.baseLocalFile ? pageImageKey(data.baseLocalFile, result.totals.processedAt) : null, data.baseLocalFile);
  const comparisonImages = usePageImages(data.comparisonLocalFile ? pageImageKey(data.comparisonLocalFile, result.totals.processedAt) : null, data.comparisonLocalFile);
  const images = { base: baseImages.images, comparison: comparisonImages.images };
  const groups = useMemo(
    () => ({ base: highlightGroups(result.filteredTokenData.base, 'base'), comparison: highlightGroups(result.filteredTokenData.comparison, 'comparison') }),
    [result],
  );

  useEffect(() => {
    const el = panes.base.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setPaneWidth(el.clientWidth || 600));
    observer.observe(el);
    return () => observer.disconnect();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [stacked]);

  // One unit scale for both documents: the widest page fits the pane at zoom 1.
  const maxWidth = Math.max(1, ...result.base.pageSizes.map((p) => p.width), ...result.comparison.pageSizes.map((p) => p.width));
  const fit = Math.max(0.1, (paneWidth - 2 * GAP) / maxWidth);
  const boxes = (side: Side) => {
    const own = result[side].pageSizes;
    const other = result[side === 'base' ? 'comparison' : 'base'].pageSizes;
    return own.map((size, i) => {
      const rowHeight = Math.max(size.height, other[i]?.height ?? 0) * fit * zoom[side];
      return { width: (size.width * rowHeight) / Math.max(1, size.height), height: rowHeight };
    });
  };
  const sideBoxes = { base: boxes('base'), comparison: boxes('comparison') };
  const rows = scrollRows(sideBoxes.base.map((b) => b.height + 24), sideBoxes.comparison.map((b) => b.height + 24), GAP);

  const scrollPane = (side: Side, top: number) => {
    const pane = panes[side].current;
    if (!pane) return;
    programmatic.current[side] = Math.round(top);
    pane.scrollTop = top;
  };
  const onScroll = (side: Side) => {
    const pane = panes[side].current;
    if (!pane) return;
    if (programmatic.current[side] !== null && Math.abs(programmatic.current[side]! - pane.scrollTop) <= 2) {
      programmatic.current[side] = null;
      return;
    }
    programmatic.current[side] = null;
    if (!linked || Date.now() < suspendedUntil.current) return;
    const other: Side = side === 'base' ? 'comparison' : 'base';
    scrollPane(other, mapScroll(pane.scrollTop, side, rows));
  };

  const pageTop = (side: Side, page: number) => {
    const el = panes[side].current?.querySelector<HTMLElement>(`[data-page="${page}"]`);
    return el ? el.offsetTop : 0;
  };
  const pick = (side: Side, group: HighlightGroup) => {
    suspendedUntil.current = Date.now() + 700;
    const pane = panes[side].current;
    const target = pane?.querySelector<HTMLElement>(`[data-group="${group.id}"]`);
    if (pane && target && images[side][group.page - 1]) {
      const top = target.offsetTop + (target.offsetParent as HTMLElement | null)!.offsetTop;
      scrollPane(side, top - pane.clientHeight / 2 + target.offsetHeight / 2);
    } else if (pane) scrollPane(side, pageTop(side, group.page) - pane.clientHeight * 0.2);
    const other: Side = side === 'base' ? 'comparison' : 'base';
    scrollPane(other, pageTop(other, group.page));
    setFlash(group.id);
    setTimeout(() => setFlash((f) => (f === group.id ? null : f)), 1600);
  };

  // Page jump, applied shortly after typing.
  const maxPage = Math.min(result.base.pageSizes.length, result.comparison.pageSizes.length);
  useEffect(() => {
    const page = parsePageJump(jump, maxPage);
    if (page === null) return;
    const timer = setTimeout(() => {
      if (!images.base[page - 1] || !images.comparison[page - 1]) {
        showToast({
          alertType: 'neutral',
          title: t('compare.view.notRendered', 'Page not rendered yet'),
          body: t('compare.view.notRenderedBody', 'Some pages are still rendering. Navigation will snap once they are ready.'),
        });
      }
      suspendedUntil.current = Date.now() + 700;
      scrollPane('base', pageTop('base', page));
      scrollPane('comparison', pageTop('comparison', page));
    }, 300);
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [jump]);

  // Arrow keys move both panes while they scroll independently.
  useEffect(() => {
    if (linked) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
      const target = event.target as HTMLElement | null;
      if (target && /^(INPUT|TEXTAREA|SELECT)$/.test(target.tagName)) return;
      event.preventDefault();
      const delta = event.key === 'ArrowDown' ? 80 : -80;
      for (const side of ['base', 'comparison'] as const) {
        const pane = panes[side].current;
        if (pane) scrollPane(side, pane.scrollTop + delta);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [linked]);

  // Rendering progress of very large documents.
  const totals = { base: baseImages.total, comparison: comparisonImages.total };
  const rendered = { base: images.base.filter(Boolean).length, comparison: images.comparison.filter(Boolean).length };
  const large = Math.max(totals.base, totals.comparison) >= LARGE_DOCUMENT_PAGES;
  const allRendered = totals.base > 0 && totals.comparison > 0 && rendered.base >= totals.base && rendered.comparison >= totals.comparison;
  const progressToast = useRef<string | null>(null);
  useEffect(() => {
    if (!large) return;
    const body = `${rendered.base}/${totals.base} • ${rendered.comparison}/${totals.comparison} ${t('compare.view.pagesRendered', 'pages rendered')}`;
    const percent = ((rendered.base + rendered.comparison) / Math.max(1, totals.base + totals.comparison)) * 100;
    if (allRendered) {
      if (progressToast.current) {
        const id = progressToast.current;
        updateToast(id, { title: t('compare.view.renderingComplete', 'Page rendering complete'), body: undefined, progressBarPercentage: 100, progressUnit: 'percent', isPersistentPopup: false });
        setTimeout(() => dismissToast(id), 3000);
        progressToast.current = null;
      }
      return;
    }
    const title = t('compare.view.largeRendering', "At least one of these PDFs are very large, scrolling won't be smooth until the rendering is complete");
    if (progressToast.current) updateToast(progressToast.current, { body, progressBarPercentage: percent, progressUnit: 'percent' });
    else progressToast.current = showToast({ alertType: 'neutral', title, body, isPersistentPopup: true, progressBarPercentage: percent, progressUnit: 'percent' });
  }, [large, allRendered, rendered.base, rendered.comparison, totals.base, totals.comparison, t]);
  useEffect(() => () => void (progressToast.current && dismissToast(progressToast.current)), []);

  const zoomBy = (delta: number) => setZoom((z) => ({ base: clampZoom(z.base + delta), comparison: clampZoom(z.comparison + delta) }));
  useWorkbenchBarButtons(
    [
      { id: 'compare-toggle-layout', section: 'top', order: 10, icon: <Icon name={stacked ? 'layout-columns' : 'layout-rows'} size={18} />, tooltip: stacked ? t('compare.view.sideBySide', 'Place side by side') : t('compare.view.stack', 'Stack vertically') },
      { id: 'compare-zoom-out', section: 'top', order: 13, icon: <Icon name="zoom-out" size={18} />, tooltip: t('compare.view.zoomOut', 'Zoom out') },
      { id: 'compare-zoom-in', section: 'top', order: 14, icon: <Icon name="zoom-in" size={18} />, tooltip: t('compare.view.zoomIn', 'Zoom in') },
      { id: 'compare-reset-view', section: 'top', order: 14.5, icon: <Icon name="zoom-reset" size={18} />, tooltip: t('compare.view.reset', 'Reset zoom and pan'), disabled: zoom.base === 1 && zoom.comparison === 1 },
      { id: 'compare-toggle-scroll-link', section: 'top', order: 15, icon: <Icon name={linked ? 'link' : 'link-off'} size={18} />, tooltip: linked ? t('compare.view.unlink', 'Unlink scroll') : t('compare.view.link', 'Link scroll'), active: linked },
    ],
    {
      'compare-toggle-layout': () => setLayout((l) => (l === 'stacked' ? 'side-by-side' : 'stacked')),
      'compare-zoom-out': () => zoomBy(-ZOOM_STEP),
      'compare-zoom-in': () => zoomBy(ZOOM_STEP),
      'compare-reset-view': () => setZoom({ base: 1, comparison: 1 }),
      'compare-toggle-scroll-link': () =>
        setLinked((was) => {
          if (was && !narrow) showToast({ alertType: 'neutral', title: t('compare.view.independent', 'Independent scroll enabled'), durationMs: 5000 });
          return !was;
        }),
    },
  );

  const drag = useRef<{ side: Side; x: number; y: number; left: number; top: number } | null>(null);
  const pinch = useRef<{ side: Side; distance: number; zoom: number } | null>(null);
  const fingers = (touches: React.TouchList) => Math.hypot(touches[0].clientX - touches[1].clientX, touches[0].clientY - touches[1].clientY);
  const renderPane = (side: Side) => {
    const info = result[side];
    const color = info.highlightColor;
    const sideGroups = groups[side];
    return (
      <div className="compare-pane" data-testid={`compare-pane-${side}`}>
        <div className="compare-pane__header">
          <span className="compare-pane__name ph-no-capture">{info.fileName}</span>
          <ChangeList side={side} groups={sideGroups} images={images[side]} onPick={(g) => pick(side, g)} />
        </div>
        <div
          ref={panes[side]}
          className={`compare-pane__scroll${zoom[side] > 1 ? ' is-pannable' : ''}`}
          onScroll={() => onScroll(side)}
          onWheel={(event) => {
            if (!event.ctrlKey) return;
            event.preventDefault();
            wheel.current[side] += event.deltaY;
            const steps = Math.trunc(wheel.current[side] / 180);
            if (steps !== 0) {
              wheel.current[side] -= steps * 180;
              setZoom((z) => ({ ...z, [side]: clampZoom(z[side] - steps * ZOOM_STEP) }));
            }
          }}
          onPointerDown={(event) => {
            if (zoom[side] <= 1) return;
            const pane = panes[side].current!;
            drag.current = { side, x: event.clientX, y: event.clientY, left: pane.scrollLeft, top: pane.scrollTop };
          }}
          onPointerMove={(event) => {
            const d = drag.current;
            if (!d || d.side !== side) return;
            const pane = panes[side].current!;
            pane.scrollLeft = d.left - (event.clientX - d.x);
            pane.scrollTop = d.top - (event.clientY - d.y);
          }}
          onTouchStart={(event) => {
            if (event.touches.length === 2) pinch.current = { side, distance: fingers(event.touches) || 1, zoom: zoom[side] };
          }}
          onTouchMove={(event) => {
            const p = pinch.current;
            if (!p || p.side !== side || event.touches.length !== 2) return;
            setZoom((z) => ({ ...z, [side]: pinchZoom(p.zoom, fingers(event.touches) / p.distance) }));
          }}
          onTouchEnd={() => (pinch.current = null)}
          onPointerUp={() => (drag.current = null)}
          onPointerLeave={() => (drag.current = null)}
        >
          {sideBoxes[side].map((box, index) => {
            const page = index + 1;
            const rects = sideGroups.flatMap((g) => g.rects.filter((r) => r.page === page).map((r, k) => ({ group: g, box: r.box, key: `${g.id}-${k}` })));
            return (
              <div key={page} className="compare-page" data-page={page} style={{ width: box.width }}>
                <div className="compare-page__title">
                  {info.fileName} · {t('compare.view.page', 'Page {{page}}', { page })}
                </div>
                <div className="compare-page__sheet" style={{ width: box.width, height: box.height }}>
                  {images[side][index] ? <img src={images[side][index]} alt="" draggable={false} /> : <div className="compare-page__placeholder" />}
                  {rects.map(({ group, box: r, key }) => (
                    <div
                      key={key}
                      data-group={group.id}
                      data-testid={`compare-highlight-${side}`}
                      title={group.label}
                      className={`compare-highlight${flash === group.id ? ' is-flashing' : ''}`}
                      style={{ left: `${r.left * 100}%`, top: `${r.top * 100}%`, width: `${r.width * 100}%`, height: `${r.height * 100}%`, '--compare-color': color } as CSSProperties}
                    />
                  ))}
                </div>
              </div>
            );
          })}
        </div>
      </div>
    );
  };

  return (
    <div className={`compare-view is-${stacked ? 'stacked' : 'side-by-side'}`} data-testid="compare-text-view">
      <div className="compare-view__toolbar">
        <label>
          {t('compare.view.goToPage', 'Go to page')}
          <input className="compare-view__jump" inputMode="numeric" value={jump} onChange={(e) => setJump(e.target.value.replace(/\D/g, ''))} data-testid="compare-page-jump" />
        </label>
        <span className="compare-view__totals" data-testid="compare-totals">
          <span className="is-removed">−{result.totals.removed}</span> <span className="is-added">+{result.totals.added}</span>
        </span>
      </div>
      {result.warnings.map((w) => (
        <div key={w} className="compare-view__warning" role="status">
          {w}
        </div>
      ))}
      <div className="compare-view__panes">
        {renderPane('base')}
        {renderPane('comparison')}
      </div>
    </div>
  );
}

function PixelComparison({ result }: { result: PixelCompareResult }) {
  const { t } = useTranslation();
  const [mode, setMode] = useState<'side-by-side' | 'diff' | 'overlay'>('side-by-side');
  const { totals } = result;
  return (
    <div className="compare-pixel" data-testid="compare-pixel-view">
      <div className="compare-pixel__summary" data-testid="compare-pixel-summary">
        <strong>{t('compare.pixel.title', 'Pixel comparison')}</strong>
        <span>
          {formatChangedPercent(totals.diffRatio)} {t('compare.pixel.overall', 'overall')}
        </span>
        <span>
          {totals.pagesWithChanges}/{result.pages.length} {t('compare.pixel.pagesChanged', 'pages changed')}
        </span>
        <span>{result.settings.dpi} DPI</span>
        <select value={mode} onChange={(e) => setMode(e.target.value as typeof mode)} aria-label={t('compare.pixel.viewMode', 'View mode')} data-testid="compare-pixel-mode">
          <option value="side-by-side">{t('compare.pixel.sideBySide', 'Side-by-side')}</option>
          <option value="diff">{t('compare.pixel.diffOnly', 'Diff only')}</option>
          <option value="overlay">{t('compare.pixel.overlay', 'Overlay')}</option>
        </select>
      </div>
      {result.warnings.map((w) => (
        <div key={w} className="compare-view__warning" role="status">
          {w}
        </div>
      ))}
      {result.pages.map((page) => (
        <section key={page.pageNumber} className="compare-pixel__page" data-testid="compare-pixel-page" data-diff-pixels={page.diffPixels}>
          <header>
            <strong>{t('compare.view.page', 'Page {{page}}', { page: page.pageNumber })}</strong>
            {page.missingBase && <span className="compare-badge">{t('compare.pixel.missingBase', 'Missing in original')}</span>}
            {page.missingComparison && <span className="compare-badge">{t('compare.pixel.missingComparison', 'Missing in edited')}</span>}
            {page.sizeMismatch && <span className="compare-badge">{t('compare.pixel.sizeMismatch', 'Size mismatch')}</span>}
            <span className="compare-badge" data-testid="compare-pixel-page-ratio">
              {t('compare.pixel.changed', '{{percent}} changed', { percent: formatChangedPercent(page.diffRatio) })}
            </span>
          </header>
          <div className={`compare-pixel__images is-${mode}`}>
            {mode === 'side-by-side' && (
              <>
                <img src={page.baseImageUrl} alt={t('compare.original', 'Original PDF')} />
                <img src={page.diffImageUrl} alt={t('compare.pixel.differences', 'Differences')} data-testid="compare-pixel-diff" />
                <img src={page.comparisonImageUrl} alt={t('compare.edited', 'Edited PDF')} />
              </>
            )}
            {mode === 'diff' && <img src={page.diffImageUrl} alt={t('compare.pixel.differences', 'Differences')} data-testid="compare-pixel-diff" />}
            {mode === 'overlay' && (
              <div className="compare-pixel__overlay">
                <img src={page.baseImageUrl} alt={t('compare.original', 'Original PDF')} />
                <img src={page.diffImageUrl} alt={t('compare.pixel.differences', 'Differences')} data-testid="compare-pixel-diff" />
              </div>
            )}
          </div>
        </section>
      ))}
    </div>
  );
}

export default function CompareWorkbenchView({ data }: { data: CompareViewData | null }) {
  const { t } = useTranslation();
  const result = data?.result ?? null;
  const content = useCallback(() => {
    if (!data || !result) return null;
    return result.mode === 'text' ? <TextComparison result={result} data={data} /> : <PixelComparison result={result} />;
  }, [data, result]);
  return (
    <div className="compare-workbench" data-testid="compare-workbench-view">
      {content()}
      {data?.isLoading && (
        <div className="compare-workbench__loading" role="status" data-testid="compare-loading">
          {t('compare.status.processing', 'Analyzing differences...')}
        </div>
      )}
    </div>
  );
}
