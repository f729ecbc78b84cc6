import { useEffect, useMemo, useRef, useState, type CSSProperties, type MouseEvent as ReactMouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { EmbedPDF, useDocumentState } from '@embedpdf/core/react';
import { createPluginRegistration } from '@embedpdf/core';
import { restorePosition, transformSize, type Rotation, type Size } from '@embedpdf/models';
import { DocumentManagerPluginPackage } from '@embedpdf/plugin-document-manager/react';
import { ViewportPluginPackage, Viewport, useViewportCapability } from '@embedpdf/plugin-viewport/react';
import { SpreadPluginPackage, SpreadMode } from '@embedpdf/plugin-spread/react';
import { ScrollPluginPackage, Scroller } from '@embedpdf/plugin-scroll/react';
import { RenderPluginPackage, RenderLayer } from '@embedpdf/plugin-render/react';
import { InteractionManagerPluginPackage, PagePointerProvider } from '@embedpdf/plugin-interaction-manager/react';
import { SelectionLayer, SelectionPluginPackage } from '@embedpdf/plugin-selection/react';
import { HistoryPluginPackage } from '@embedpdf/plugin-history/react';
import { AnnotationPluginPackage } from '@embedpdf/plugin-annotation/react';
import { RedactionPluginPackage } from '@embedpdf/plugin-redaction/react';
import { PanPluginPackage } from '@embedpdf/plugin-pan/react';
import { ZoomPluginPackage, ZoomMode, useZoom } from '@embedpdf/plugin-zoom/react';
import { TilingPluginPackage, TilingLayer } from '@embedpdf/plugin-tiling/react';
import { SearchPluginPackage } from '@embedpdf/plugin-search/react';
import { ThumbnailPluginPackage } from '@embedpdf/plugin-thumbnail/react';
import { BookmarkPluginPackage } from '@embedpdf/plugin-bookmark/react';
import { AttachmentPluginPackage } from '@embedpdf/plugin-attachment/react';
import { Rotate, RotatePluginPackage } from '@embedpdf/plugin-rotate/react';
import { ExportPluginPackage } from '@embedpdf/plugin-export/react';
import { PrintPluginPackage } from '@embedpdf/plugin-print/react';
import { useSpread } from '@embedpdf/plugin-spread/react';
import { useScroll } from '@embedpdf/plugin-scroll/react';
import { usePreferences } from '../../app/preferences/PreferencesProvider';
import { useViewer } from '../context';
import { ViewerBridges } from './ViewerBridges';
import { ViewerEdits } from './ViewerEdits';
import { ViewerKeyboard } from '../controls/ViewerKeyboard';
import { ViewerCommentsBridge } from '../panels/ViewerCommentsBridge';
import { renderFlags } from './viewerEditsModel';
import { DocumentSwapper } from './DocumentSwapper';
import { DocumentOverlays } from '../overlays/DocumentOverlays';
import { PageOverlays } from '../overlays/PageOverlays';
import { TextSelectionMenu } from '../overlays/TextSelectionMenu';
import { PdfiumErrorCode, pdfiumOpenErrorMessage } from '../../documents/engine/pdfiumOpenError';
import { Icon } from '../../app/kit';
import { markStartup } from '../../app/boot/startupTimeline';
import { firstPageFirst } from './firstPageFirst';
import { useViewerEngine, viewerEngineConfig } from './viewerEngine';
import './viewer.css';
import {
  computeStartZoom,
  enginePageAspectRatio,
  pageLayerPlan,
  RENDER_MODE_FILTERS,
  type LoadFailure,
  sidePanelInsetRem,
} from './viewerHostModel';

export interface ViewerDocument {
  /** Engine document id: the load key. */
  id: string;
  name: string;
  bytes: ArrayBuffer;
  /** Documents of one root share their view state. */
  root: string;
  aspectRatio?: number;
  isEncrypted?: boolean;
  /** The viewer wrote this version itself (applying changes): keep the view as the engine lays it out. */
  selfApplied?: boolean;
}

const ENGINE_SLOW_MS = 15_000;
const SPREAD_POLL_MS = 50;
const RESIZE_DEBOUNCE_MS = 150;

function rootFontSizePx(): number {
  const size = parseFloat(getComputedStyle(document.documentElement).fontSize);
  return Number.isFinite(size) && size > 0 ? size : 16;
}

/** The engine's plugins, in the order they must register. */
function buildPlugins(initial: ViewerDocument, flags: ReturnType<typeof renderFlags>) {
  return [
    createPluginRegistration(DocumentManagerPluginPackage, {
      initialDocuments: [{ buffer: initial.bytes, name: initial.name, documentId: initial.id }],
    }),
    createPluginRegistration(ViewportPluginPackage, { viewportGap: 3.5 * rootFontSizePx() }),
    createPluginRegistration(SpreadPluginPackage, { defaultSpreadMode: SpreadMode.None }),
    createPluginRegistration(ScrollPluginPackage),
    // Forms and annotations are drawn into the page only while no layer of ours edits them (ViewerEdits follows
    // later mode changes).
    createPluginRegistration(RenderPluginPackage, { ...flags }),
    createPluginRegistration(InteractionManagerPluginPackage),
    createPluginRegistration(SelectionPluginPackage, { marquee: { enabled: false }, toleranceFactor: 3 }),
    createPluginRegistration(HistoryPluginPackage),
    createPluginRegistration(AnnotationPluginPackage, {
      annotationAuthor: 'Digital Signature',
      autoCommit: true,
      deactivateToolAfterCreate: false,
      selectAfterCreate: true,
    }),
    createPluginRegistration(RedactionPluginPackage, { useAnnotationMode: true, drawBlackBoxes: false }),
    createPluginRegistration(PanPluginPackage, { defaultMode: 'never' }),
    createPluginRegistration(ZoomPluginPackage, { defaultZoomLevel: ZoomMode.FitWidth, minZoom: 0.2, maxZoom: 5 }),
    createPluginRegistration(TilingPluginPackage, { tileSize: 768, overlapPx: 5, extraRings: 1 }),
    createPluginRegistration(SearchPluginPackage),
    createPluginRegistration(ThumbnailPluginPackage),
    createPluginRegistration(BookmarkPluginPackage),
    createPluginRegistration(AttachmentPluginPackage),
    createPluginRegistration(RotatePluginPackage),
    createPluginRegistration(ExportPluginPackage, { defaultFileName: initial.name }),
    createPluginRegistration(PrintPluginPackage),
  ];
}

/** Applies the start zoom once per version root, and again after the spread mode changes on an automatic level. */
function StartZoom({ doc }: { doc: ViewerDocument }) {
  const { state, provides } = useZoom(doc.id);
  const { spreadMode } = useSpread(doc.id);
  const { preferences } = usePreferences();
  const { triggerImmediateZoomUpdate, zoomRestorePendingRef } = useViewer();
  const applied = useRef<string | null>(null);
  // The page-area width and zoom the start zoom was worked out for: the area can still settle (side panels laid
  // out) after the document opens, and a start zoom left from a narrower area would not show what it should.
  const startedAt = useRef<{ width: number; zoom: number } | null>(null);
  const { provides: scroll } = useScroll(doc.id);
  // The fit-width zoom means something only once the page area has been measured.
  const { provides: viewport } = useViewportCapability();
  const [viewportWidth, setViewportWidth] = useState(0);
  useEffect(() => {
    if (!viewport) return;
    setViewportWidth(viewport.forDocument(doc.id).getMetrics().clientWidth);
    return viewport.onViewportResize((event) => {
      if (event.documentId === doc.id) setViewportWidth(event.metrics.clientWidth);
    });
  }, [viewport, doc.id]);
  // The first page's shape: from the file's page metadata, else from the engine's own page list.
  const firstPage = useDocumentState(doc.id)?.document?.pages?.[0];
  const aspectRatio = doc.aspectRatio ?? enginePageAspectRatio(firstPage);
  // The engine lays out the spreads of a document a little after it loads: poll until there is one.
  const [spreadsReady, setSpreadsReady] = useState(false);
  useEffect(() => {
    setSpreadsReady(false);
    if (!scroll) return;
    const laidOut = () => {
      try {
        return scroll.getSpreadPagesWithRotatedSize().length > 0;
      } catch {
        return false;
      }
    };
    if (laidOut()) return void setSpreadsReady(true);
    const timer = setInterval(() => {
      if (!laidOut()) return;
      clearInterval(timer);
      setSpreadsReady(true);
    }, SPREAD_POLL_MS);
    return () => clearInterval(timer);
  }, [scroll, spreadMode]);
  // A window resize on a fitted level allows a new start zoom.
  const [resizeTick, setResizeTick] = useState(0);
  // The engine computes fit width only once the page area is measured and a spread is laid out, so the start zoom
  // first asks for fit width in that state and reads the answer on the next pass.
  const fitted = useRef<string | null>(null);
  const [fitTick, setFitTick] = useState(0);
  useEffect(() => {
    const key = `${doc.root}|${spreadMode}`;
    if (!provides || !spreadsReady || viewportWidth <= 0 || applied.current === key || zoomRestorePendingRef.current) return;
    const automatic = state.zoomLevel === ZoomMode.FitWidth || state.zoomLevel === ZoomMode.Automatic;
    if (!automatic) {
      // A zoom chosen before the start zoom came through (by the user or a carried view) stays.
      applied.current = key;
      return;
    }
    const fitKey = `${key}|${viewportWidth}|${resizeTick}`;
    if (fitted.current !== fitKey) {
      fitted.current = fitKey;
      provides.requestZoom(ZoomMode.FitWidth);
      setFitTick((n) => n + 1);
      return;
    }
    const fitWidthZoom = provides.getState().currentZoomLevel;
    if (!fitWidthZoom) return;
    applied.current = key;
    const request = computeStartZoom({
      preference: preferences.defaultViewerZoom,
      windowWidth: window.innerWidth,
      windowHeight: window.innerHeight,
      fitWidthZoom,
      pagesPerSpread: spreadMode === SpreadMode.None ? 1 : 2,
      aspectRatio,
    });
    const anchor = { vx: 0.5, vy: 0 };
    startedAt.current = request.kind === 'number' ? { width: viewportWidth, zoom: request.zoom } : null;
    if (request.kind === 'number') {
      triggerImmediateZoomUpdate(Math.round(request.zoom * 100));
      provides.requestZoom(request.zoom, anchor);
    } else {
      provides.requestZoom(request.level === 'fit-page' ? ZoomMode.FitPage : ZoomMode.FitWidth, anchor);
    }
  }, [provides, spreadsReady, viewportWidth, aspectRatio, resizeTick, fitTick, spreadMode, doc, state.zoomLevel, preferences.defaultViewerZoom, triggerImmediateZoomUpdate, zoomRestorePendingRef]);

  // The page area changed width after the start zoom while the user has not zoomed: work it out again.
  useEffect(() => {
    const started = startedAt.current;
    if (!provides || !started || Math.abs(viewportWidth - started.width) <= 1) return;
    startedAt.current = null;
    if (typeof state.zoomLevel === 'number' && Math.abs(state.zoomLevel - started.zoom) > 0.01) return;
    applied.current = null;
    provides.requestZoom(ZoomMode.FitWidth, { vx: 0.5, vy: 0 });
    setResizeTick((n) => n + 1);
  }, [provides, viewportWidth, state.zoomLevel]);

  // On a fitted level, a window resize fits the width again and allows a new start zoom.
  const level = state.zoomLevel;
  useEffect(() => {
    if (!provides || (level !== ZoomMode.FitWidth && level !== ZoomMode.Automatic)) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const onResize = () => {
      clearTimeout(timer);
      timer = setTimeout(() => {
        applied.current = null;
        provides.requestZoom(ZoomMode.FitWidth, { vx: 0.5, vy: 0 });
        setResizeTick((n) => n + 1);
      }, RESIZE_DEBOUNCE_MS);
    };
    window.addEventListener('resize', onResize);
    return () => {
      clearTimeout(timer);
      window.removeEventListener('resize', onResize);
    };
  }, [provides, level]);
  return null;
}

/** A page's drawing: one image at the size shown, or a smaller base image with tiles over it on a large page. */
function PageLayers({ documentId, pageIndex, width, height, scale }: { documentId: string; pageIndex: number; width: number; height: number; scale: number }) {
  const { baseScale, tiled } = pageLayerPlan(width, height, scale, window.devicePixelRatio || 1);
  return (
    <>
      <RenderLayer documentId={documentId} pageIndex={pageIndex} scale={baseScale} data-testid="viewer-page-image" />
      {tiled && <TilingLayer documentId={documentId} pageIndex={pageIndex} />}
    </>
  );
}

/** Page coordinates (unrotated, unscaled) of a pointer event on a page element. */
function pointOnPage(event: ReactMouseEvent<HTMLElement>, pageSize: Size, rotation: Rotation, scale: number) {
  const box = event.currentTarget.getBoundingClientRect();
  const display = { x: event.clientX - box.left, y: event.clientY - box.top };
  return restorePosition(transformSize(transformSize(pageSize, 0, scale), rotation, 1), display, rotation, scale);
}

function Pages({ documentId, filter, hidden, restoring }: { documentId: string; filter: string; hidden: boolean; restoring: boolean }) {
  const docState = useDocumentState(documentId);
  const { getSelectionState, selectionActions } = useViewer();
  // A context-menu press on a page with nothing selected selects the word under the pointer.
  const onContextMenu = (pageIndex: number) => (event: ReactMouseEvent<HTMLElement>) => {
    const page = docState?.document?.pages[pageIndex];
    if (!page || getSelectionState().hasSelection) return;
    const rotation = (((page.rotation ?? 0) + (docState?.rotation ?? 0)) % 4) as Rotation;
    const point = pointOnPage(event, page.size, rotation, docState?.scale ?? 1);
    void selectionActions.selectWordAt(pageIndex, point.x, point.y);
  };
  return (
    <Viewport
      documentId={documentId}
      className="viewer-viewport"
      data-testid="viewer-viewport"
      data-restoring={restoring || undefined}
      style={hidden ? { visibility: 'hidden' } : undefined}
    >
      <Scroller
        documentId={documentId}
        renderPage={({ width, height, rotatedWidth, rotatedHeight, pageIndex }) => (
          // The frame takes the page's size as shown (its own rotation and the view's); the page is drawn upright
          // at its natural size and turned into the frame.
          <div
            className="viewer-page"
            data-page-index={pageIndex}
            style={{ width: rotatedWidth, height: rotatedHeight, position: 'relative' }}
            onContextMenu={onContextMenu(pageIndex)}
            // A press on the page image would start the browser's own image drag, which swallows the pointer
            // moves that select text.
            onDragStart={(event) => event.preventDefault()}
          >
            <Rotate documentId={documentId} pageIndex={pageIndex} style={{ width, height }}>
              <PagePointerProvider documentId={documentId} pageIndex={pageIndex} style={{ width, height }}>
                <div className="viewer-page__paint" style={{ filter, transition: 'filter 0.25s' }}>
                  <PageLayers documentId={documentId} pageIndex={pageIndex} width={width} height={height} scale={docState?.scale ?? 1} />
                </div>
                <SelectionLayer
                  documentId={documentId}
                  pageIndex={pageIndex}
                  selectionMenu={(props) => <TextSelectionMenu {...props} documentId={documentId} />}
                />
                <PageOverlays documentId={documentId} pageIndex={pageIndex} />
              </PagePointerProvider>
            </Rotate>
          </div>
        )}
      />
    </Viewport>
  );
}

/** The engine's own open failure codes have a readable text; other failures (a cancelled load, ...) have none. */
const hasOpenErrorText = (code: number | undefined): code is number =>
  code !== undefined && code >= PdfiumErrorCode.Unknown && code <= PdfiumErrorCode.PageLoadFailed;

/** The page area of a document the engine could not open: what went wrong, in the user's words. */
function LoadFailureMessage({ code }: { code: number | undefined }) {
  const { t } = useTranslation();
  return (
    <div className="viewer-message viewer-load-failed" role="alert" data-testid="viewer-load-failed">
      <Icon name="file-x" size={32} />
      <p className="viewer-load-failed__title">{t('viewer.loadFailed', 'The saved PDF could not be opened.')}</p>
      {hasOpenErrorText(code) && <p>{pdfiumOpenErrorMessage(code)}</p>}
    </div>
  );
}

/** The PDF engine with its plugins, showing `doc` and swapping to each later document. */
export function EmbedPdfViewer({ doc }: { doc: ViewerDocument }) {
  const { t } = useTranslation();
  const started = useViewerEngine(viewerEngineConfig());
  const { isLoading, error } = started;
  const engine = useMemo(() => started.engine && firstPageFirst(started.engine), [started.engine]);
  const [shownId, setShownId] = useState(doc.id);
  // The document on screen, kept until its replacement has loaded.
  const shownDoc = useRef(doc);
  if (doc.id === shownId) shownDoc.current = doc;
  // Each engine starts with the document on screen at that time.
  const { isAnnotationMode, isFormFillMode } = useViewer();
  const plugins = useMemo(
    () => buildPlugins(shownDoc.current, renderFlags({ formFilling: isFormFillMode, annotationMode: isAnnotationMode })),
    [engine], // eslint-disable-line react-hooks/exhaustive-deps
  );
  const hostRef = useRef<HTMLDivElement | null>(null);
  // The page area is hidden while a carried view is put on a replacement, at most a few seconds; the restore itself
  // may go on after that.
  const [hidden, setHidden] = useState(false);
  const [restoring, setRestoring] = useState(false);
  const viewerState = useViewer();
  const panelInset = sidePanelInsetRem(viewerState);
  const [slow, setSlow] = useState(false);
  const [swapError, setSwapError] = useState<LoadFailure | null>(null);
  const [announce, setAnnounce] = useState(false);
  const { pdfRenderMode } = useViewer();
  const filter = RENDER_MODE_FILTERS[pdfRenderMode as keyof typeof RENDER_MODE_FILTERS] ?? 'none';

  useEffect(() => {
    if (engine) markStartup('viewer-engine');
  }, [engine]);
  useEffect(() => {
    if (!isLoading) return;
    const timer = setTimeout(() => setSlow(true), ENGINE_SLOW_MS);
    return () => clearTimeout(timer);
  }, [isLoading]);

  const onShown = useMemo(
    () => (id: string) => {
      setShownId((old) => {
        if (old !== id) setAnnounce(true);
        return id;
      });
      setSwapError(null);
    },
    [],
  );
  useEffect(() => {
    if (!announce) return;
    const timer = setTimeout(() => setAnnounce(false), 3000);
    return () => clearTimeout(timer);
  }, [announce]);

  if (error) {
    return (
      <div className="viewer-message" role="alert">
        {t('viewer.engineFailed', 'Failed to initialize PDF viewer engine')}: {error.message}
      </div>
    );
  }
  if (isLoading || !engine) {
    return (
      <div className="viewer-message" role="status">
        {t('viewer.loadingEngine', 'Loading PDF Engine...')}
        {slow && (
          <p>
            {t(
              'viewer.engineSlow',
              'PDF engine initialization is taking longer than expected. Please check your browser WebAssembly and Worker settings, or reload the page.',
            )}
          </p>
        )}
      </div>
    );
  }
  const shown = shownDoc.current;
  return (
    <EmbedPDF engine={engine} plugins={plugins}>
      {({ pluginsReady, documents }) => {
        const state = documents[shownId];
        const loaded = pluginsReady && state?.status === 'loaded';
        return (
          <div
            ref={hostRef}
            className="viewer-host"
            data-testid="viewer-host"
            data-document-id={shownId}
            data-loaded={loaded}
            style={{ '--viewer-panel-inset': `${panelInset}rem` } as CSSProperties}
          >
            {pluginsReady && (
              <DocumentSwapper
                doc={doc}
                shown={shownDoc.current}
                hostRef={hostRef}
                onShown={onShown}
                onError={setSwapError}
                onHidden={setHidden}
                onRestoring={setRestoring}
              />
            )}
            {swapError?.otherFile && swapError.id === doc.id ? (
              // Another file that cannot be opened takes the page area: the previous one is not shown in its place.
              <LoadFailureMessage code={swapError.code} />
            ) : loaded ? (
              <>
                <ViewerBridges key={shownId} documentId={shownId} />
                <ViewerEdits key={`edits-${shownId}`} documentId={shownId} />
                <ViewerKeyboard key={`keys-${shownId}`} documentId={shownId} />
                <ViewerCommentsBridge key={`comments-${shownId}`} documentId={shownId} />
                <DocumentOverlays key={`overlays-${shownId}`} documentId={shownId} />
                {/* Each version root gets its own start zoom, and each document its own scroller: another file
                    opens at page 1, not where the previous one was scrolled to. */}
                <StartZoom key={`zoom-${shown.root}`} doc={shown} />
                <Pages key={`pages-${shownId}`} documentId={shownId} filter={filter} hidden={hidden} restoring={restoring} />
              </>
            ) : state?.status === 'error' ? (
              <LoadFailureMessage code={state.errorCode} />
            ) : (
              <div className="viewer-message" role="status">
                {t('viewer.loadingDocument', 'Loading document...')}
              </div>
            )}
            {swapError && !swapError.otherFile && swapError.id === doc.id && (
              // A new version that cannot be opened leaves the current one on screen.
              <div className="viewer-swap-error" role="alert">
                {t('viewer.loadFailed', 'The saved PDF could not be opened.')}
                {hasOpenErrorText(swapError.code) && ` ${pdfiumOpenErrorMessage(swapError.code)}`}
              </div>
            )}
            <div aria-live="polite" className="visually-hidden">
              {announce ? t('viewer.documentUpdated', 'Document updated') : ''}
            </div>
          </div>
        );
      }}
    </EmbedPDF>
  );
}
