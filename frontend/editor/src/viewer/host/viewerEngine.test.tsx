import { act, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  PRESTARTED_ENGINE_KEPT_MS,
  prestartViewerEngine,
  resetViewerEngineForTests,
  useViewerEngine,
  type ViewerEngineConfig,
} from './viewerEngine';

const made: { url: string; fonts: unknown; destroy: ReturnType<typeof vi.fn> }[] = [];
vi.mock('@embedpdf/engines/pdfium-worker-engine', () => ({
  createPdfiumEngine: (url: string, options: { fontFallback: unknown }) => {
    const engine = {
      url,
      fonts: options.fontFallback,
      destroy: vi.fn(),
      closeAllDocuments: () => ({ wait: (done: () => void) => done() }),
    };
    made.push(engine);
    return engine;
  },
}));

const config = (base: string): ViewerEngineConfig => ({
  wasmUrl: 'velun://localhost/assets/pdfium.wasm',
  fontFallback: { baseUrl: base, defaultFont: 'NotoSans-Regular.ttf', fonts: {} },
});

let shown: unknown = null;
function Probe({ cfg }: { cfg: ViewerEngineConfig }) {
  shown = useViewerEngine(cfg).engine;
  return null;
}

async function settle() {
  await act(async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve();
  });
}

describe('viewer engine started ahead', () => {
  afterEach(() => {
    resetViewerEngineForTests();
    made.length = 0;
    shown = null;
    vi.useRealTimers();
  });

  it('is taken over by a viewer with the same binary and fonts, and stopped when the viewer goes', async () => {
    prestartViewerEngine(config('http://127.0.0.1:9000/fonts'));
    await settle();
    expect(made).toHaveLength(1);
    const view = render(<Probe cfg={config('http://127.0.0.1:9000/fonts')} />);
    await settle();
    expect(made).toHaveLength(1);
    expect(shown).toBe(made[0]);
    view.unmount();
    await settle();
    expect(made[0].destroy).toHaveBeenCalledTimes(1);
  });

  it('is stopped when the viewer starts with other fonts, which get an engine of their own', async () => {
    prestartViewerEngine(config('/fonts'));
    await settle();
    const view = render(<Probe cfg={config('http://127.0.0.1:9000/fonts')} />);
    await settle();
    expect(made).toHaveLength(2);
    expect(made[0].destroy).toHaveBeenCalledTimes(1);
    expect(shown).toBe(made[1]);
    // A viewer that runs its own engine is not joined by another one started ahead.
    prestartViewerEngine(config('http://127.0.0.1:9000/fonts'));
    await settle();
    expect(made).toHaveLength(2);
    view.unmount();
  });

  it('is stopped when no viewer takes it over in time', async () => {
    vi.useFakeTimers();
    prestartViewerEngine(config('/fonts'));
    await settle();
    await act(async () => void vi.advanceTimersByTime(PRESTARTED_ENGINE_KEPT_MS));
    await settle();
    expect(made[0].destroy).toHaveBeenCalledTimes(1);
    const view = render(<Probe cfg={config('/fonts')} />);
    await settle();
    expect(made).toHaveLength(2);
    expect(shown).toBe(made[1]);
    view.unmount();
  });
});
