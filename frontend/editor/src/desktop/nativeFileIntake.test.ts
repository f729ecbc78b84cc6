// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import { readLaunchFileAhead, takeOpenedFiles } from './nativeFileIntake';

// The shell's queue of opened paths and its file reads; a path in `failing` fails its next read.
const shell = vi.hoisted(() => ({ queued: [] as string[], reads: [] as string[], failing: new Set<string>() }));
vi.mock('./bridge/invoke', () => ({
  invoke: async (command: string) => {
    if (command === 'pop_opened_files') return shell.queued.splice(0);
    throw new Error(`unexpected command ${command}`);
  },
  readFileBytes: async (path: string) => {
    shell.reads.push(path);
    if (shell.failing.delete(path)) throw new Error('busy disk');
    return new TextEncoder().encode(`%PDF ${path}`);
  },
  listen: async () => () => undefined,
}));
// No engine was started ahead here: the early open has nothing to open in.
const early = vi.hoisted(() => ({ opened: [] as string[], named: [] as string[] }));
vi.mock('../viewer/host/viewerEngine', () => ({
  openDocumentEarly: (path: string) => void early.opened.push(path),
  nameEarlyDocument: (path: string, file: File) => void early.named.push(`${path} -> ${file.name}`),
}));

const settle = async () => {
  for (let i = 0; i < 10; i++) await new Promise((resolve) => setTimeout(resolve, 0));
};

async function added(): Promise<{ name: string; text: string }[]> {
  const files: File[] = [];
  await takeOpenedFiles({ addFiles: (f) => void files.push(...f), addStoredFiles: () => undefined });
  return Promise.all(files.map(async (f) => ({ name: f.name, text: await f.text() })));
}

describe('launch files read ahead', () => {
  afterEach(() => {
    shell.queued = [];
    shell.reads = [];
    shell.failing.clear();
    early.opened = [];
    early.named = [];
  });

  it('join the workbench with the bytes read ahead (read once), the others read as before', async () => {
    readLaunchFileAhead(['/docs/a.txt', '/docs/Report.pdf', '/docs/b.pdf']);
    await settle();
    expect(early.opened).toEqual(['/docs/Report.pdf']);
    shell.queued = ['/docs/Report.pdf', '/docs/b.pdf'];
    expect(await added()).toEqual([
      { name: 'Report.pdf', text: '%PDF /docs/Report.pdf' },
      { name: 'b.pdf', text: '%PDF /docs/b.pdf' },
    ]);
    expect(shell.reads).toEqual(['/docs/Report.pdf', '/docs/b.pdf']);
    expect(early.named).toEqual(['/docs/Report.pdf -> Report.pdf', '/docs/b.pdf -> b.pdf']);
    // Opened again later, the same path is read again.
    shell.queued = ['/docs/Report.pdf'];
    expect(await added()).toEqual([{ name: 'Report.pdf', text: '%PDF /docs/Report.pdf' }]);
    expect(shell.reads).toHaveLength(3);
  });

  it('are read again when the early read failed', async () => {
    shell.failing.add('/docs/Report.pdf');
    readLaunchFileAhead(['/docs/Report.pdf']);
    await settle();
    expect(early.opened).toEqual([]);
    shell.queued = ['/docs/Report.pdf'];
    expect(await added()).toEqual([{ name: 'Report.pdf', text: '%PDF /docs/Report.pdf' }]);
    expect(shell.reads).toEqual(['/docs/Report.pdf', '/docs/Report.pdf']);
  });
});
