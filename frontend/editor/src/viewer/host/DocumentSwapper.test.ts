import { createElement, useEffect, useRef, useState } from 'react';
import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DocumentSwapper, restoreViewState, SETTLE_GIVE_UP_LOG, type Capabilities } from './DocumentSwapper';
import type { ViewerDocument } from './EmbedPdfViewer';

// The swapper's engine: a document manager whose close answers at once (the quickest an engine can), and no view
// capabilities (nothing is carried).
const engine = vi.hoisted(() => {
  const open = new Set<string>();
  const done = (value?: unknown) => ({ wait: (ok: (v: unknown) => void) => ok(value) });
  const manager = {
    isDocumentOpen: (id: string) => open.has(id),
    setActiveDocument: () => undefined,
    openDocumentBuffer: ({ documentId }: { documentId: string }) => {
      open.add(documentId);
      return done({ task: done() });
    },
    closeDocument: (id: string) => {
      open.delete(id);
      return done();
    },
  };
  return { open, manager };
});
vi.mock('@embedpdf/plugin-document-manager/react', () => ({ useDocumentManagerCapability: () => ({ provides: engine.manager }) }));
vi.mock('@embedpdf/plugin-scroll/react', () => ({ useScrollCapability: () => ({ provides: null }) }));
vi.mock('@embedpdf/plugin-zoom/react', () => ({ useZoomCapability: () => ({ provides: null }) }));
vi.mock('@embedpdf/plugin-rotate/react', () => ({ useRotateCapability: () => ({ provides: null }) }));
vi.mock('@embedpdf/plugin-spread/react', () => ({ useSpreadCapability: () => ({ provides: null }) }));
vi.mock('../context', () => ({ useViewer: () => ({ zoomRestorePendingRef: { current: false }, notifyZoomRestoreSettled: () => undefined }) }));

/** Engine capabilities whose layout never gets ready (no pages laid out), recording the calls. */
function fakeCaps() {
  const requestZoom = vi.fn();
  const scrollToPage = vi.fn();
  const caps = {
    scroll: { forDocument: () => ({ getTotalPages: () => 0, scrollToPage, getCurrentPage: () => 1 }) },
    zoom: { forDocument: () => ({ getState: () => ({ currentZoomLevel: 1, zoomLevel: 1 }), requestZoom }) },
    rotate: { forDocument: () => ({ setRotation: vi.fn() }) },
    spread: { forDocument: () => ({ setSpreadMode: vi.fn() }) },
  } as unknown as Capabilities;
  return { caps, requestZoom, scrollToPage };
}

const carried = {
  pageNumber: 3,
  offset: { pixels: 10, fraction: 0.01, pageHeight: 1000 },
  rotation: 0,
  zoom: 0.8,
  spreadMode: 'none',
};

describe('carried view restore', () => {
  let host: HTMLElement;
  beforeEach(() => {
    vi.useFakeTimers();
    host = document.createElement('div');
    host.innerHTML = '<div class="viewer-viewport"></div>';
    document.body.append(host);
  });
  afterEach(() => {
    vi.useRealTimers();
    host.remove();
  });

  it('hides the page area at most 5 s, keeps asking for the zoom, and gives the state up after 15 s', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { caps, requestZoom } = fakeCaps();
    const onHidden = vi.fn();
    const onSettled = vi.fn();
    restoreViewState(caps, 'doc', carried, host, { onHidden, onSettled });
    expect(onHidden).toHaveBeenLastCalledWith(true);

    vi.advanceTimersByTime(4_900);
    expect(onHidden).toHaveBeenLastCalledWith(true);
    expect(requestZoom.mock.calls.length).toBeGreaterThan(40);
    vi.advanceTimersByTime(200);
    expect(onHidden).toHaveBeenLastCalledWith(false);
    expect(onSettled).not.toHaveBeenCalled();

    vi.advanceTimersByTime(10_000);
    expect(onSettled).toHaveBeenCalledTimes(1);
    expect(warn).toHaveBeenCalledWith(SETTLE_GIVE_UP_LOG);
    const asked = requestZoom.mock.calls.length;
    vi.advanceTimersByTime(5_000);
    expect(requestZoom.mock.calls.length).toBe(asked);
    warn.mockRestore();
  });

  it.each(['wheel', 'touchstart', 'pointerdown', 'keydown'])('user %s input in the scroller cancels the restore', (type) => {
    const { caps, requestZoom } = fakeCaps();
    const onHidden = vi.fn();
    const onSettled = vi.fn();
    restoreViewState(caps, 'doc', carried, host, { onHidden, onSettled });
    vi.advanceTimersByTime(300);
    host.querySelector('.viewer-viewport')!.dispatchEvent(new Event(type, { bubbles: true }));
    expect(onSettled).toHaveBeenCalledTimes(1);
    expect(onHidden).toHaveBeenLastCalledWith(false);
    const asked = requestZoom.mock.calls.length;
    vi.advanceTimersByTime(20_000);
    expect(requestZoom.mock.calls.length).toBe(asked);
    expect(onSettled).toHaveBeenCalledTimes(1);
  });

  it('settles only once the engine agrees on the carried page, not when the page merely sits at its offset', () => {
    let current = 1;
    const caps = {
      scroll: { forDocument: () => ({ getTotalPages: () => 5, scrollToPage: vi.fn(), getCurrentPage: () => current }) },
      zoom: { forDocument: () => ({ getState: () => ({ currentZoomLevel: 0.8, zoomLevel: 0.8 }), requestZoom: vi.fn() }) },
      rotate: { forDocument: () => ({ setRotation: vi.fn() }) },
      spread: { forDocument: () => ({ setSpreadMode: vi.fn() }) },
    } as unknown as Capabilities;
    const scroller = host.querySelector('.viewer-viewport')!;
    Object.defineProperty(scroller, 'clientHeight', { value: 500 });
    scroller.innerHTML = '<div data-page-index="2"></div>';
    const onSettled = vi.fn();
    restoreViewState(caps, 'doc', { ...carried, offset: { pixels: 0, fraction: 0, pageHeight: 0 } }, host, { onHidden: vi.fn(), onSettled });
    vi.advanceTimersByTime(500);
    expect(onSettled).not.toHaveBeenCalled();
    current = 3;
    vi.advanceTimersByTime(200);
    expect(onSettled).toHaveBeenCalledTimes(1);
  });
});

describe('document swap', () => {
  const version = (id: string): ViewerDocument => ({ id, name: 'contract.pdf', bytes: new ArrayBuffer(8), root: 'contract' });

  it('closes the replaced document only after the viewer parts that answer for it have let it go', () => {
    engine.open.clear();
    engine.open.add('v1');
    // What the viewer's handles for a document see when they go: whether the engine still has that document.
    const seenOnLeave: Array<[string, boolean]> = [];
    function Handles({ documentId }: { documentId: string }) {
      useEffect(() => () => void seenOnLeave.push([documentId, engine.manager.isDocumentOpen(documentId)]), [documentId]);
      return null;
    }
    let replace: (doc: ViewerDocument) => void = () => undefined;
    function Host() {
      const [doc, setDoc] = useState(version('v1'));
      const [shownId, setShownId] = useState('v1');
      const shown = useRef(doc);
      if (doc.id === shownId) shown.current = doc;
      replace = setDoc;
      return createElement(
        'div',
        null,
        createElement(DocumentSwapper, {
          doc,
          shown: shown.current,
          hostRef: { current: null },
          onShown: setShownId,
          onError: () => undefined,
          onHidden: () => undefined,
          onRestoring: () => undefined,
        }),
        createElement(Handles, { key: shownId, documentId: shownId }),
      );
    }
    render(createElement(Host));
    act(() => replace(version('v2')));
    expect(seenOnLeave).toEqual([['v1', true]]);
    expect([...engine.open]).toEqual(['v2']);
    // A third version replaces the second the same way.
    act(() => replace(version('v3')));
    expect(seenOnLeave).toEqual([
      ['v1', true],
      ['v2', true],
    ]);
    expect([...engine.open]).toEqual(['v3']);
  });
});
