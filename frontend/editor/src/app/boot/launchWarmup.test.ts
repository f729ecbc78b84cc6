import { afterEach, describe, expect, it, vi } from 'vitest';
import { resetViewerEngineForTests } from '../../viewer/host/viewerEngine';
import { resetLaunchWarmupForTests, warmUpForLaunchFiles } from './launchWarmup';
import { markStartup, resetStartupTimelineForTests } from './startupTimeline';

// The shell is asked for the window's launch files; the local server never finishes starting in these tests, so an
// engine that waited for it would never be made.
// `answer`, when set, holds the shell's answer until it resolves.
const shell = vi.hoisted(() => ({ opened: [] as string[], read: [] as string[], answer: null as Promise<void> | null }));
vi.mock('../../desktop/bridge/invoke', () => ({
  invoke: async (command: string) => {
    if (command === 'get_opened_files') {
      if (shell.answer) await shell.answer;
      return shell.opened;
    }
    throw new Error(`unexpected command ${command}`);
  },
  readFileBytes: async (path: string) => {
    shell.read.push(path);
    return new TextEncoder().encode(`%PDF-1.7 ${path}`);
  },
  listen: async () => () => undefined,
}));
const server = vi.hoisted(() => ({ asked: 0 }));
vi.mock('../../desktop/backendBootstrap', () => ({
  ensureBackend: () => {
    server.asked += 1;
    return new Promise<string>(() => undefined);
  },
}));
interface Made {
  url: string;
  fonts: { baseUrl: string; fonts: Record<number, string> };
  opened: string[];
}
const made = vi.hoisted(() => [] as Made[]);
vi.mock('@embedpdf/engines/pdfium-worker-engine', () => ({
  createPdfiumEngine: (url: string, options: { fontFallback: Made['fonts'] }) => {
    const engine = {
      url,
      fonts: options.fontFallback,
      opened: [] as string[],
      destroy: () => undefined,
      openDocumentBuffer: (file: { content: ArrayBuffer }) => {
        engine.opened.push(new TextDecoder().decode(file.content));
        return { wait: () => undefined };
      },
    };
    made.push(engine);
    return engine;
  },
}));
// The viewer's code is loaded ahead too; its contents do not matter here.
vi.mock('../../viewer/host/EmbedPdfViewer', () => ({}));
vi.mock('../../viewer/host/Viewer', () => ({}));

async function settle() {
  for (let i = 0; i < 20; i++) await new Promise((resolve) => setTimeout(resolve, 0));
}

describe('start of a window with launch files', () => {
  afterEach(() => {
    resetViewerEngineForTests();
    resetStartupTimelineForTests();
    resetLaunchWarmupForTests();
    delete (window as { __LUDRIN_LAUNCH_FILES__?: unknown }).__LUDRIN_LAUNCH_FILES__;
    shell.answer = null;
    performance.clearMarks();
    made.length = 0;
    server.asked = 0;
    shell.read = [];
  });

  it('starts the viewer engine with the app’s own fonts without waiting for the local server, opens the first launch PDF in it, and starts the server once page 1 is drawn', async () => {
    shell.opened = ['/home/ada/notes.txt', '/home/ada/report.PDF', '/home/ada/later.pdf'];
    warmUpForLaunchFiles();
    await settle();
    expect(server.asked).toBe(0);
    expect(made).toHaveLength(1);
    expect(made[0].url).toMatch(/pdfium.*\.wasm$/);
    expect(made[0].fonts.baseUrl).toBe(new URL('/fonts', window.location.href).href);
    expect(Object.values(made[0].fonts.fonts)).toContain('NotoSans-Regular.ttf');
    expect(shell.read).toEqual(['/home/ada/report.PDF']);
    expect(made[0].opened).toEqual(['%PDF-1.7 /home/ada/report.PDF']);
    markStartup('page-1-drawn');
    await settle();
    expect(server.asked).toBe(1);
  });

  it('starts the engine before the shell answers when the shell said ahead that the window has files', async () => {
    Object.defineProperty(window, '__LUDRIN_LAUNCH_FILES__', { value: true, configurable: true });
    let answer = () => undefined as void;
    shell.answer = new Promise<void>((resolve) => (answer = resolve));
    shell.opened = ['/home/ada/report.pdf'];
    warmUpForLaunchFiles();
    await settle();
    expect(made).toHaveLength(1);
    expect(shell.read).toEqual([]);
    answer();
    await settle();
    // The answer brings the file into that engine; no second engine is made.
    expect(made).toHaveLength(1);
    expect(made[0].opened).toEqual(['%PDF-1.7 /home/ada/report.pdf']);
  });

  it('starts nothing for a window without files', async () => {
    shell.opened = [];
    warmUpForLaunchFiles();
    await settle();
    expect(made).toHaveLength(0);
    expect(server.asked).toBe(0);
    expect(shell.read).toEqual([]);
  });
});
