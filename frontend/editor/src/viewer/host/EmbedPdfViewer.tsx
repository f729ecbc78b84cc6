import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { EmbedPDF } from '@embedpdf/core/react';
import { createPluginRegistration } from '@embedpdf/core';
import { usePdfiumEngine } from '@embedpdf/engines/react';
import { FontCharset } from '@embedpdf/models';
import { DocumentManagerPluginPackage, useDocumentManagerCapability } from '@embedpdf/plugin-document-manager/react';
import { ViewportPluginPackage, Viewport } from '@embedpdf/plugin-viewport/react';
import { SpreadPluginPackage, SpreadMode } from '@embedpdf/plugin-spread/react';
import { ScrollPluginPackage, Scroller } from '@embedpdf/plugin-scroll/react';
import { RenderPluginPackage, RenderLayer } from '@embedpdf/plugin-render/react';
import { InteractionManagerPluginPackage } from '@embedpdf/plugin-interaction-manager/react';
import { SelectionPluginPackage } from '@embedpdf/plugin-selection/react';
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
import { RotatePluginPackage } from '@embedpdf/plugin-rotate/react';
import { ExportPluginPackage } from '@embedpdf/plugin-export/react';
import { PrintPluginPackage } from '@embedpdf/plugin-print/react';
import { useSpread, useSpreadCapability } from '@embedpdf/plugin-spread/react';
import { useScrollCapability } from '@embedpdf/plugin-scroll/react';
import { useRotateCapability } from '@embedpdf/plugin-rotate/react';
import { useZoomCapability } from '@embedpdf/plugin-zoom/react';
import { engineBinaryUrl } from '../../documents/engine/pdfiumModule';
import { getBasePath } from '../../app/basePath';
import { usePreferences } from '../../app/preferences/PreferencesProvider';
import { useViewer } from '../context';
import { ViewerBridges } from './ViewerBridges';
import { ViewerEdits } from './ViewerEdits';
import { renderFlags } from './viewerEditsModel';
import {
  carriedZoom,
  computeStartZoom,
  FONT_FILES,
  fontBaseUrl,
  RENDER_MODE_FILTERS,
  shouldCarryViewState,
  type CarriedViewState,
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

function fontFallbackConfig() {
  const f = FONT_FILES;
  return {
    baseUrl: new URL(fontBaseUrl(getBasePath()) + '/', window.location.href).href,
    defaultFont: f.default,
    fonts: {
      [FontCharset.ANSI]: f.default,
      [FontCharset.DEFAULT]: f.default,
      [FontCharset.CYRILLIC]: f.default,
      [FontCharset.GREEK]: f.default,
      [FontCharset.VIETNAMESE]: f.default,
      [FontCharset.EASTERNEUROPEAN]: f.default,
      [FontCharset.ARABIC]: f.arabic,
      [FontCharset.HEBREW]: f.hebrew,
      [FontCharset.THAI]: f.thai,
      [FontCharset.SHIFTJIS]: f.japanese,
      [FontCharset.HANGEUL]: f.korean,
      [FontCharset.GB2312]: f.simplifiedChinese,
      [FontCharset.CHINESEBIG5]: f.traditionalChinese,
    },
  };
}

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
  const fitWidthZoom = state.currentZoomLevel;
  useEffect(() => {
    const key = `${doc.root}|${spreadMode}`;
    if (!provides || !fitWidthZoom || applied.current === key || zoomRestorePendingRef.current) return;
    const automatic = state.zoomLevel === ZoomMode.FitWidth || state.zoomLevel === ZoomMode.Automatic;
    if (applied.current?.startsWith(`${doc.root}|`) && !automatic) return;
    if (state.zoomLevel !== ZoomMode.FitWidth) return void provides.requestZoom(ZoomMode.FitWidth);
    applied.current = key;
    const request = computeStartZoom({
      preference: preferences.defaultViewerZoom,
      windowWidth: window.innerWidth,
      windowHeight: window.innerHeight,
      fitWidthZoom,
      pagesPerSpread: spreadMode === SpreadMode.None ? 1 : 2,
      aspectRatio: doc.aspectRatio,
    });
    const anchor = { vx: 0.5, vy: 0 };
    if (request.kind === 'number') {
      triggerImmediateZoomUpdate(Math.round(request.zoom * 100));
      provides.requestZoom(request.zoom, anchor);
    } else {
      provides.requestZoom(request.level === 'fit-page' ? ZoomMode.FitPage : ZoomMode.FitWidth, anchor);
    }
  }, [provides, fitWidthZoom, spreadMode, doc, state.zoomLevel, preferences.defaultViewerZoom, triggerImmediateZoomUpdate, zoomRestorePendingRef]);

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
      }, 150);
    };
    window.addEventListener('resize', onResize);
    return () => {
      clearTimeout(timer);
      window.removeEventListener('resize', onResize);
    };
  }, [provides, level]);
  return null;
}

/** Opens later documents beside the current one and swaps them in once they are loaded. */
function DocumentSwapper({
  doc,
  shown,
  onShown,
  onError,
}: {
  doc: ViewerDocument;
  shown: ViewerDocument;
  onShown: (id: string) => void;
  onError: (message: string) => void;
}) {
  const { provides } = useDocumentManagerCapability();
  const { provides: scroll } = useScrollCapability();
  const { provides: zoom } = useZoomCapability();
  const { provides: rotate } = useRotateCapability();
  const { provides: spread } = useSpreadCapability();
  const { zoomRestorePendingRef, notifyZoomRestoreSettled } = useViewer();
  const { t } = useTranslation();
  const shownId = shown.id;
  useEffect(() => {
    if (!provides || doc.id === shownId) return;
    let cancelled = false;
    const previous = shownId;
    const carry =
      scroll && zoom && rotate && spread &&
      shouldCarryViewState({
        previousRoot: shown.root,
        nextRoot: doc.root,
        previousEncrypted: !!shown.isEncrypted,
        nextEncrypted: !!doc.isEncrypted,
        causedByApply: !!doc.selfApplied,
      })
        ? captureViewState(previous)
        : null;
    const open = () => {
      if (provides.isDocumentOpen(doc.id)) return finish();
      provides
        .openDocumentBuffer({ buffer: doc.bytes, name: doc.name, documentId: doc.id, autoActivate: false })
        .wait(
          ({ task }) =>
            task.wait(finish, (error) => {
              console.error('[LocalEmbedPDF] Replacement document failed to open:', error);
              if (!cancelled) onError(error.reason?.message ?? t('viewer.loadFailed', 'The saved PDF could not be opened.'));
            }),
          (error) => console.error('[LocalEmbedPDF] Replacement document failed to open:', error),
        );
    };
    const finish = () => {
      if (cancelled) return;
      provides.setActiveDocument(doc.id);
      if (carry) restoreViewState(doc.id, carry);
      onShown(doc.id);
      if (previous !== doc.id && provides.isDocumentOpen(previous)) provides.closeDocument(previous);
    };
    function captureViewState(id: string): CarriedViewState {
      const z = zoom!.forDocument(id).getState();
      return {
        pageNumber: scroll!.forDocument(id).getCurrentPage(),
        pageOffsetFraction: 0,
        rotation: rotate!.forDocument(id).getRotation(),
        zoom: carriedZoom(z.zoomLevel, z.currentZoomLevel),
        spreadMode: spread!.forDocument(id).getSpreadMode(),
      };
    }
    function restoreViewState(id: string, state: CarriedViewState) {
      zoomRestorePendingRef.current = true;
      rotate!.forDocument(id).setRotation(state.rotation as never);
      spread!.forDocument(id).setSpreadMode(state.spreadMode as SpreadMode);
      zoom!.forDocument(id).requestZoom(state.zoom as never);
      // The new layout settles over a few frames: retry the page until the scroller reports it.
      let tries = 0;
      const step = () => {
        if (cancelled) return;
        const target = scroll!.forDocument(id);
        if (target.getCurrentPage() !== state.pageNumber && tries++ < 10) {
          target.scrollToPage({ pageNumber: state.pageNumber, behavior: 'instant' as ScrollBehavior });
          setTimeout(step, 100);
          return;
        }
        zoomRestorePendingRef.current = false;
        notifyZoomRestoreSettled();
      };
      setTimeout(step, 100);
    }
    open();
    return () => {
      cancelled = true;
    };
  }, [provides, doc, shownId, onShown, onError, t]); // eslint-disable-line react-hooks/exhaustive-deps
  return null;
}

function Pages({ documentId, filter }: { documentId: string; filter: string }) {
  return (
    <Viewport documentId={documentId} className="viewer-viewport" data-testid="viewer-viewport">
      <Scroller
        documentId={documentId}
        renderPage={({ width, height, pageIndex }) => (
          <div
            className="viewer-page"
            data-page-index={pageIndex}
            style={{ width, height, position: 'relative', filter, transition: 'filter 0.25s' }}
          >
            <RenderLayer documentId={documentId} pageIndex={pageIndex} data-testid="viewer-page-image" />
            <TilingLayer documentId={documentId} pageIndex={pageIndex} />
          </div>
        )}
      />
    </Viewport>
  );
}

/** The PDF engine with its plugins, showing `doc` and swapping to each later document. */
export function EmbedPdfViewer({ doc }: { doc: ViewerDocument }) {
  const { t } = useTranslation();
  const fontFallback = useMemo(fontFallbackConfig, []);
  const { engine, isLoading, error } = usePdfiumEngine({ wasmUrl: engineBinaryUrl(), fontFallback });
  const initial = useRef(doc);
  const { isAnnotationMode, isFormFillMode } = useViewer();
  const plugins = useMemo(
    () => buildPlugins(initial.current, renderFlags({ formFilling: isFormFillMode, annotationMode: isAnnotationMode })),
    [], // eslint-disable-line react-hooks/exhaustive-deps
  );
  const [shownId, setShownId] = useState(doc.id);
  // The document on screen, kept until its replacement has loaded.
  const shownDoc = useRef(doc);
  if (doc.id === shownId) shownDoc.current = doc;
  const [slow, setSlow] = useState(false);
  const [swapError, setSwapError] = useState<string | null>(null);
  const [announce, setAnnounce] = useState(false);
  const { pdfRenderMode } = useViewer();
  const filter = RENDER_MODE_FILTERS[pdfRenderMode as keyof typeof RENDER_MODE_FILTERS] ?? 'none';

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
          <div className="viewer-host" data-testid="viewer-host" data-document-id={shownId} data-loaded={loaded}>
            {pluginsReady && <DocumentSwapper doc={doc} shown={shownDoc.current} onShown={onShown} onError={setSwapError} />}
            {loaded ? (
              <>
                <ViewerBridges key={shownId} documentId={shownId} />
                <ViewerEdits key={`edits-${shownId}`} documentId={shownId} />
                <StartZoom doc={shown} />
                <Pages documentId={shownId} filter={filter} />
              </>
            ) : state?.status === 'error' ? (
              <div className="viewer-message" role="alert">
                {state.error || t('viewer.loadFailed', 'The saved PDF could not be opened.')}
              </div>
            ) : (
              <div className="viewer-message" role="status">
                {t('viewer.loadingDocument', 'Loading document...')}
              </div>
            )}
            {swapError && <div className="viewer-swap-error" role="alert">{swapError}</div>}
            <div aria-live="polite" className="visually-hidden">
              {announce ? t('viewer.documentUpdated', 'Document updated') : ''}
            </div>
          </div>
        );
      }}
    </EmbedPDF>
  );
}
