import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { restoreViewState, SETTLE_GIVE_UP_LOG, type Capabilities } from './DocumentSwapper';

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
