import { act, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Task, type PdfDocumentObject, type PdfEngine, type PdfErrorReason, type PdfFile } from '@embedpdf/models';
import {
  claimEarlyDocument,
  EARLY_DOCUMENT_KEPT_MS,
  nameEarlyDocument,
  openDocumentEarly,
  PRESTARTED_ENGINE_KEPT_MS,
  prestartViewerEngine,
  WARM_UP_SCALE,
  resetViewerEngineForTests,
  useViewerEngine,
  viewerEngineConfig,
  type ViewerEngineConfig,
} from './viewerEngine';
import { lentIntakeEngine } from '../../documents/thumbnails/lentEngine';

// Each engine opens a document in a task of its own; `failOpens` makes the next opens fail as a broken file would.
const opening = { failOpens: 0 };
interface FakeEngine {
  url: string;
  fonts: unknown;
  destroy: ReturnType<typeof vi.fn>;
  closeAllDocuments: () => { wait: (done: () => void) => void };
  closeDocument: ReturnType<typeof vi.fn>;
  opened: { id: string; bytes: number[] }[];
  renderPageRaw: ReturnType<typeof vi.fn>;
  openDocumentBuffer: (file: PdfFile) => Task<PdfDocumentObject, PdfErrorReason>;
}
const made: FakeEngine[] = [];
vi.mock('@embedpdf/engines/pdfium-worker-engine', () => ({
  createPdfiumEngine: (url: string, options: { fontFallback: unknown }) => {
    const engine: FakeEngine = {
      url,
      fonts: options.fontFallback,
      destroy: vi.fn(),
      closeAllDocuments: () => ({ wait: (done: () => void) => done() }),
      closeDocument: vi.fn(() => ({ wait: (done: () => void) => done() })),
      opened: [],
      renderPageRaw: vi.fn(() => new Task()),
      openDocumentBuffer(file: PdfFile) {
        engine.opened.push({ id: file.id, bytes: [...new Uint8Array(file.content)] });
        const task = new Task<PdfDocumentObject, PdfErrorReason>();
        if (opening.failOpens > 0) {
          opening.failOpens -= 1;
          task.reject({ code: 3, message: 'broken file' });
        } else task.resolve({ id: file.id, pageCount: 1, pages: [{ index: 0 }] } as unknown as PdfDocumentObject);
        return task;
      },
    };
    made.push(engine);
    return engine;
  },
}));

const config = (base: string): ViewerEngineConfig => ({
  wasmUrl: 'velun://localhost/assets/pdfium.wasm',
  fontFallback: { baseUrl: base, defaultFont: 'NotoSans-Regular.ttf', fonts: {} },
});

let shown: PdfEngine<Blob> | null = null;
function Probe({ cfg }: { cfg: ViewerEngineConfig }) {
  shown = useViewerEngine(cfg).engine;
  return null;
}

async function settle() {
  await act(async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve();
  });
}

afterEach(() => {
  resetViewerEngineForTests();
  made.length = 0;
  shown = null;
  opening.failOpens = 0;
  vi.useRealTimers();
});

describe('viewer engine started ahead', () => {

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

describe('launch file opened ahead of the viewer', () => {
  const path = '/home/ada/report.pdf';
  const bytes = new Uint8Array([37, 80, 68, 70, 45, 49]);
  // The workbench keeps the file's name, size and time through its intake, in a copy of its own.
  const launchFile = new File([bytes], 'report.pdf', { type: 'application/pdf', lastModified: 1_700_000_000_000 });
  const workbenchCopy = () => new File([bytes], 'report.pdf', { type: 'application/pdf', lastModified: launchFile.lastModified });


  /** What the viewer's document manager does with the engine it is given: open the shown file under its id. */
  async function viewerOpens(id: string) {
    const result: { doc?: PdfDocumentObject; error?: unknown } = {};
    await act(async () => {
      shown!.openDocumentBuffer({ id, content: bytes.slice().buffer }, { normalizeRotation: true }).wait(
        (doc) => void (result.doc = doc),
        (error) => void (result.error = error),
      );
    });
    await settle();
    return result;
  }

  it('is shown by the viewer under its early id without a second open; a later open of that id opens again', async () => {
    prestartViewerEngine(config('/fonts'));
    openDocumentEarly(path, bytes);
    await settle();
    // Its first page is drawn once, small and unencoded, while the viewer still mounts.
    expect(made[0].renderPageRaw).toHaveBeenCalledTimes(1);
    expect(made[0].renderPageRaw.mock.calls[0].slice(1)).toEqual([{ index: 0 }, { scaleFactor: WARM_UP_SCALE }]);
    nameEarlyDocument(path, launchFile);
    const id = claimEarlyDocument(workbenchCopy());
    expect(id).toBeTruthy();
    // Asking again (the viewer reading the same file again) answers the same id; another file has none.
    expect(claimEarlyDocument(workbenchCopy())).toBe(id);
    expect(claimEarlyDocument(new File([bytes], 'other.pdf', { lastModified: launchFile.lastModified }))).toBeNull();

    const view = render(<Probe cfg={config('/fonts')} />);
    await settle();
    expect(made).toHaveLength(1);
    const first = await viewerOpens(id!);
    expect(first.doc?.id).toBe(id);
    expect(made[0].opened).toEqual([{ id, bytes: [...bytes] }]);

    // The same file shown again after the viewer closed it (another file in between) is opened for real.
    const again = await viewerOpens(id!);
    expect(again.doc?.id).toBe(id);
    expect(made[0].opened.map((o) => o.id)).toEqual([id, id]);
    view.unmount();
  });

  it('falls back to an ordinary open when the early open failed, or when the viewer starts an engine of its own', async () => {
    opening.failOpens = 1;
    prestartViewerEngine(config('/fonts'));
    openDocumentEarly(path, bytes);
    await settle();
    nameEarlyDocument(path, launchFile);
    // A failed early open has nothing to hand over: the viewer opens the file under the workbench's own id.
    expect(claimEarlyDocument(workbenchCopy())).toBeNull();
    const view = render(<Probe cfg={config('/fonts')} />);
    await settle();
    const opened = await viewerOpens('file-1');
    expect(opened.doc?.id).toBe('file-1');
    expect(made[0].opened.map((o) => o.id)).toEqual([expect.stringMatching(/^launch-/), 'file-1']);
    view.unmount();
    resetViewerEngineForTests();
    made.length = 0;

    // An early document in an engine the viewer does not take over (other fonts) is opened again in the viewer's.
    prestartViewerEngine(config('/fonts'));
    openDocumentEarly(path, bytes);
    await settle();
    nameEarlyDocument(path, launchFile);
    const id = claimEarlyDocument(workbenchCopy());
    const other = render(<Probe cfg={config('http://127.0.0.1:9000/fonts')} />);
    await settle();
    expect(made[0].destroy).toHaveBeenCalledTimes(1);
    const reopened = await viewerOpens(id!);
    expect(reopened.doc?.id).toBe(id);
    expect(made[1].opened).toEqual([{ id, bytes: [...bytes] }]);
    other.unmount();
  });

  it('is closed when the viewer has not shown it a while after taking its engine over', async () => {
    vi.useFakeTimers();
    prestartViewerEngine(config('/fonts'));
    openDocumentEarly(path, bytes);
    await settle();
    nameEarlyDocument(path, launchFile);
    const view = render(<Probe cfg={config('/fonts')} />);
    await settle();
    await act(async () => void vi.advanceTimersByTime(EARLY_DOCUMENT_KEPT_MS));
    await settle();
    expect(made[0].closeDocument).toHaveBeenCalledTimes(1);
    // Shown later after all, it is opened again.
    expect(claimEarlyDocument(workbenchCopy())).toBeNull();
    view.unmount();
  });
});

describe('engine lent to the file intake', () => {
  it('is the viewer’s running engine; with none, one is started that the viewer then takes over', async () => {
    // Nothing runs and the intake asks not to start one (the page's own engine runs): none is lent.
    expect(await lentIntakeEngine(false)).toBeNull();
    expect(made).toHaveLength(0);
    // Nothing runs: the intake's request starts the engine a viewer would start.
    const lent = await lentIntakeEngine();
    expect(made).toHaveLength(1);
    expect(lent?.engine).toBe(made[0]);
    const view = render(<Probe cfg={viewerEngineConfig()} />);
    await settle();
    expect(made).toHaveLength(1);
    expect(shown).toBe(made[0]);
    expect((await lentIntakeEngine())?.engine).toBe(made[0]);
    // A viewer that goes lends its engine no more, and work lent to it stops waiting; the next request starts another.
    let stopped = false;
    void lent!.stopped.then(() => (stopped = true));
    view.unmount();
    await settle();
    expect(stopped).toBe(true);
    expect(made[0].destroy).toHaveBeenCalledTimes(1);
    expect((await lentIntakeEngine())?.engine).toBe(made[1]);
  });

  it('is the viewer’s own engine when it started one of its own', async () => {
    const view = render(<Probe cfg={config('/fonts')} />);
    await settle();
    expect((await lentIntakeEngine())?.engine).toBe(made[0]);
    expect(made).toHaveLength(1);
    view.unmount();
  });
});
