import { useEffect, useRef, type RefObject } from 'react';
import { useDocumentManagerCapability } from '@embedpdf/plugin-document-manager/react';
import { useScrollCapability } from '@embedpdf/plugin-scroll/react';
import { useZoomCapability } from '@embedpdf/plugin-zoom/react';
import { useRotateCapability } from '@embedpdf/plugin-rotate/react';
import { useSpreadCapability, type SpreadMode } from '@embedpdf/plugin-spread/react';
import type { ScrollCapability } from '@embedpdf/plugin-scroll';
import type { ZoomCapability } from '@embedpdf/plugin-zoom';
import type { RotateCapability } from '@embedpdf/plugin-rotate';
import type { SpreadCapability } from '@embedpdf/plugin-spread';
import { useViewer } from '../context';
import type { ViewerDocument } from './EmbedPdfViewer';
import {
  carriedZoom,
  nextRestoreStep,
  RESTORE_TIMING,
  restoredPageOffset,
  shouldCarryViewState,
  type CarriedPageOffset,
  type CarriedViewState,
  type LoadFailure,
} from './viewerHostModel';

export const SETTLE_GIVE_UP_LOG = '[EmbedPdfViewer] Carried view state never settled on the replacement; showing it as is.';

/** User input in the scroller that takes over from a running restore. */
const USER_INPUT_EVENTS = ['wheel', 'touchstart', 'pointerdown', 'keydown'] as const;

export interface Capabilities {
  scroll: ScrollCapability;
  zoom: ZoomCapability;
  rotate: RotateCapability;
  spread: SpreadCapability;
}

const scrollerIn = (host: HTMLElement | null) => host?.querySelector<HTMLElement>('.viewer-viewport') ?? null;
const pageIn = (scroller: HTMLElement | null, pageNumber: number) =>
  scroller?.querySelector<HTMLElement>(`[data-page-index="${pageNumber - 1}"]`) ?? null;

/** How far the scroller's top lies below the top of the page, now. */
function pageOffset(scroller: HTMLElement, page: HTMLElement): CarriedPageOffset {
  const pageBox = page.getBoundingClientRect();
  const pixels = scroller.getBoundingClientRect().top - pageBox.top;
  return { pixels, fraction: pageBox.height > 0 ? pixels / pageBox.height : 0, pageHeight: pageBox.height };
}

function captureViewState(caps: Capabilities, id: string, host: HTMLElement | null): CarriedViewState {
  const z = caps.zoom.forDocument(id).getState();
  const pageNumber = caps.scroll.forDocument(id).getCurrentPage();
  const scroller = scrollerIn(host);
  const page = pageIn(scroller, pageNumber);
  return {
    pageNumber,
    offset: scroller && page ? pageOffset(scroller, page) : { pixels: 0, fraction: 0, pageHeight: 0 },
    rotation: caps.rotate.forDocument(id).getRotation(),
    zoom: carriedZoom(z.zoomLevel, z.currentZoomLevel),
    spreadMode: caps.spread.forDocument(id).getSpreadMode(),
  };
}

/**
 * Puts the carried view state on the replacement: rotation, spread and zoom at once, then the page and its offset
 * once the new layout is there. Answers a function that stops the restore early.
 */
export function restoreViewState(
  caps: Capabilities,
  id: string,
  state: CarriedViewState,
  host: HTMLElement | null,
  callbacks: { onHidden: (hidden: boolean) => void; onSettled: () => void },
): () => void {
  caps.rotate.forDocument(id).setRotation(state.rotation as never);
  caps.spread.forDocument(id).setSpreadMode(state.spreadMode as SpreadMode);
  // The engine takes a zoom only once the replacement's scroller has a size: ask again on each tick until it holds.
  const requestZoom = () => caps.zoom.forDocument(id).requestZoom(state.zoom as never);
  requestZoom();
  callbacks.onHidden(true);

  const started = Date.now();
  let tries = 0;
  let stopped = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const hiddenTimer = setTimeout(() => callbacks.onHidden(false), RESTORE_TIMING.maxHiddenMs);
  const stop = () => {
    if (stopped) return;
    stopped = true;
    clearTimeout(timer);
    clearTimeout(hiddenTimer);
    for (const type of USER_INPUT_EVENTS) host?.removeEventListener(type, stop, true);
    callbacks.onHidden(false);
    callbacks.onSettled();
  };
  for (const type of USER_INPUT_EVENTS) host?.addEventListener(type, stop, { capture: true, passive: true });

  const zoomApplied = () => {
    const z = caps.zoom.forDocument(id).getState();
    return typeof state.zoom === 'number' ? Math.abs(z.currentZoomLevel - state.zoom) < 0.001 : z.zoomLevel === state.zoom;
  };
  const tick = () => {
    if (stopped) return;
    const scroll = caps.scroll.forDocument(id);
    const scroller = scrollerIn(host);
    if (scroller && !zoomApplied()) requestZoom();
    const page = pageIn(scroller, state.pageNumber);
    const layoutReady =
      !!scroller && scroller.clientHeight > 0 && scroll.getTotalPages() >= state.pageNumber && zoomApplied();
    const want = page ? restoredPageOffset(state.offset, page.getBoundingClientRect().height) : 0;
    // On target once the page sits at its offset and the engine, which learns of a scroll one event later, agrees on
    // the page: until then the page number shown and answered would still be the replacement's first.
    const atTarget =
      !!scroller && !!page && Math.abs(pageOffset(scroller, page).pixels - want) < 2 && scroll.getCurrentPage() === state.pageNumber;
    const step = nextRestoreStep({ layoutReady, atTarget, tries, elapsedMs: Date.now() - started });
    if (step === 'give-up') console.warn(SETTLE_GIVE_UP_LOG);
    if (step === 'done' || step === 'give-up') return stop();
    if (step === 'scroll') {
      tries++;
      if (scroller && page) scroller.scrollTop += want - pageOffset(scroller, page).pixels;
      else scroll.scrollToPage({ pageNumber: state.pageNumber, behavior: 'instant' });
    }
    timer = setTimeout(tick, RESTORE_TIMING.retryMs);
  };
  timer = setTimeout(tick, RESTORE_TIMING.retryMs);
  return stop;
}

/**
 * Opens later documents beside the current one and swaps them in once they are loaded. A new version of the same
 * root keeps the view: page and offset, rotation, zoom and spread.
 */
export function DocumentSwapper({
  doc,
  shown,
  hostRef,
  onShown,
  onError,
  onHidden,
  onRestoring,
}: {
  doc: ViewerDocument;
  shown: ViewerDocument;
  /** The host element that contains the scroller. */
  hostRef: RefObject<HTMLElement | null>;
  onShown: (id: string) => void;
  /** A document that could not be opened: `otherFile` when it was not a new version of the shown one. */
  onError: (failure: LoadFailure) => void;
  /** Hides the page area while the replacement lays out and its position is restored. */
  onHidden: (hidden: boolean) => void;
  /** Whether a carried view state is being put on the replacement (it may outlast the hiding). */
  onRestoring: (restoring: boolean) => void;
}) {
  const { provides } = useDocumentManagerCapability();
  const { provides: scroll } = useScrollCapability();
  const { provides: zoom } = useZoomCapability();
  const { provides: rotate } = useRotateCapability();
  const { provides: spread } = useSpreadCapability();
  const { zoomRestorePendingRef, notifyZoomRestoreSettled } = useViewer();
  // The restore outlives the swap's effect (showing the replacement re-runs it); a new swap or unmount stops it.
  const stopRestore = useRef<(() => void) | null>(null);
  useEffect(() => () => stopRestore.current?.(), []);

  const shownId = shown.id;
  // The replaced document is closed only once the replacement is on screen and the viewer's parts for the replaced
  // one (its handles, bridges and pages) have let it go: this effect runs after their cleanups. Closed any earlier,
  // the engine drops the document's annotation state while those parts still answer for it, and a poll or a late
  // call through them asks for a document that no longer exists.
  const closing = useRef(shownId);
  useEffect(() => {
    const replaced = closing.current;
    closing.current = shownId;
    if (provides && replaced !== shownId && provides.isDocumentOpen(replaced)) provides.closeDocument(replaced);
  }, [provides, shownId]);
  useEffect(() => {
    if (!provides || doc.id === shownId) return;
    stopRestore.current?.();
    let cancelled = false;
    const previous = shownId;
    const caps = scroll && zoom && rotate && spread ? { scroll, zoom, rotate, spread } : null;
    const carry =
      caps &&
      shouldCarryViewState({
        previousRoot: shown.root,
        nextRoot: doc.root,
        previousEncrypted: !!shown.isEncrypted,
        nextEncrypted: !!doc.isEncrypted,
        causedByApply: !!doc.selfApplied,
      })
        ? captureViewState(caps, previous, hostRef.current)
        : null;
    const failed = (error: { reason?: { code?: number } }) => {
      console.error('[LocalEmbedPDF] Replacement document failed to open:', error);
      if (!cancelled) onError({ id: doc.id, code: error.reason?.code, otherFile: doc.root !== shown.root });
    };
    const finish = () => {
      if (cancelled) return;
      provides.setActiveDocument(doc.id);
      if (caps && carry) {
        zoomRestorePendingRef.current = true;
        onRestoring(true);
        const stop = restoreViewState(caps, doc.id, carry, hostRef.current, {
          onHidden,
          onSettled: () => {
            if (stopRestore.current !== stop) return;
            stopRestore.current = null;
            zoomRestorePendingRef.current = false;
            onRestoring(false);
            notifyZoomRestoreSettled();
          },
        });
        stopRestore.current = stop;
      }
      onShown(doc.id);
    };
    if (provides.isDocumentOpen(doc.id)) finish();
    else
      provides
        .openDocumentBuffer({ buffer: doc.bytes, name: doc.name, documentId: doc.id, autoActivate: false })
        .wait(({ task }) => task.wait(finish, failed), failed);
    return () => {
      cancelled = true;
    };
  }, [provides, doc, shownId, onShown, onError]); // eslint-disable-line react-hooks/exhaustive-deps
  return null;
}
