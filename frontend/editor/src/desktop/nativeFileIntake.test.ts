// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import { readLaunchFileAhead, takeOpenedFiles } from './nativeFileIntake';

// The shell's queue of opened paths and its file reads; a path in `failing` fails its next read.
// `popGate`, when set, holds the answer to the queue's pop until it resolves (a busy shell).
const shell = vi.hoisted(() => ({
  queued: [] as string[],
  reads: [] as string[],
  failing: new Set<string>(),
  popGate: null as Promise<void> | null,
}));
vi.mock('./bridge/invoke', () => ({
  invoke: async (command: string) => {
    if (command === 'pop_opened_files') {
      if (shell.popGate) await shell.popGate;
      return shell.queued.splice(0);
    }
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

const named = (files: File[]) => files.map((f) => f.name);

describe('launch files read ahead', () => {
  afterEach(() => {
    shell.queued = [];
    shell.reads = [];
    shell.failing.clear();
    shell.popGate = null;
    early.opened = [];
    early.named = [];
  });

  it('join the workbench with the bytes read ahead (read once), the others read as before', async () => {
    readLaunchFileAhead(['/docs/a.txt', '/docs/Report.pdf', '/docs/b.pdf']);
    await settle();
    expect(early.opened).toEqual(['/docs/Report.pdf']);
    shell.queued = ['/docs/a.txt', '/docs/Report.pdf', '/docs/b.pdf'];
    expect(await added()).toEqual([
      { name: 'a.txt', text: '%PDF /docs/a.txt' },
      { name: 'Report.pdf', text: '%PDF /docs/Report.pdf' },
      { name: 'b.pdf', text: '%PDF /docs/b.pdf' },
    ]);
    expect(shell.reads).toEqual(['/docs/Report.pdf', '/docs/a.txt', '/docs/b.pdf']);
    expect(early.named).toEqual(['/docs/a.txt -> a.txt', '/docs/Report.pdf -> Report.pdf', '/docs/b.pdf -> b.pdf']);
    // Opened again later, the same path is read again.
    shell.queued = ['/docs/Report.pdf'];
    expect(await added()).toEqual([{ name: 'Report.pdf', text: '%PDF /docs/Report.pdf' }]);
    expect(shell.reads).toHaveLength(4);
  });

  it('join the workbench before the shell answers the queue, whose answer then adds only the rest', async () => {
    readLaunchFileAhead(['/docs/Report.pdf', '/docs/a.pdf']);
    let answer = () => undefined as void;
    shell.popGate = new Promise<void>((resolve) => (answer = resolve));
    // The queue holds the launch paths and, by now, one more opened since.
    shell.queued = ['/docs/Report.pdf', '/docs/a.pdf', '/docs/late.pdf'];
    const batches: string[][] = [];
    const taking = takeOpenedFiles({ addFiles: (f) => void batches.push(named(f)), addStoredFiles: () => undefined });
    await settle();
    expect(batches).toEqual([['Report.pdf', 'a.pdf']]);
    answer();
    await taking;
    expect(batches).toEqual([['Report.pdf', 'a.pdf'], ['late.pdf']]);
    expect(shell.queued).toEqual([]);
    // The launch paths are taken once: the next opening asks the shell only.
    shell.popGate = null;
    shell.queued = ['/docs/b.pdf'];
    expect((await added()).map((f) => f.name)).toEqual(['b.pdf']);
  });

  it('report a failed answer of the shell after the launch files are in', async () => {
    readLaunchFileAhead(['/docs/Report.pdf']);
    shell.popGate = Promise.reject(new Error('shell gone'));
    const batches: string[][] = [];
    await expect(
      takeOpenedFiles({ addFiles: (f) => void batches.push(named(f)), addStoredFiles: () => undefined }),
    ).rejects.toThrow('shell gone');
    expect(batches).toEqual([['Report.pdf']]);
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
