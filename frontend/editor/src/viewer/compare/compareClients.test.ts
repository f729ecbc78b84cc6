// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DiffWorkerClient, runPixelCompare } from './compareClients';
import { runCompare } from './diffCore';
import { packShare, pageShare } from './engineText';
import { EngineTextPool, type EngineTextRequest } from './engineTextPool';
import { isLargeComparison, looksDissimilar } from '../../tools/compare/useCompareOperation';

/** A worker stand-in: `reply` plays the worker's side of one request. */
class FakeWorker {
  onmessage: ((event: MessageEvent) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  terminated = false;
  posted: unknown[] = [];
  constructor(private readonly reply?: (request: unknown, send: (data: unknown) => void) => void) {}
  postMessage(request: unknown) {
    this.posted.push(request);
    this.reply?.(request, (data) => queueMicrotask(() => this.onmessage?.({ data } as MessageEvent)));
  }
  terminate() {
    this.terminated = true;
  }
}
const asWorker = (fake: FakeWorker) => () => fake as unknown as Worker;

describe('diff worker client', () => {
  it('collects the streamed chunks and warnings of a run', async () => {
    const fake = new FakeWorker((request, send) => runCompare((request as { payload: Parameters<typeof runCompare>[0] }).payload, send, () => 0));
    const client = new DiffWorkerClient(asWorker(fake));
    const chunks: number[] = [];
    const result = await client.diff(
      { baseTokens: ['a', 'b'], comparisonTokens: ['a', 'c'], warnings: {}, settings: { maxWordThreshold: 1 } },
      (tokens) => chunks.push(tokens.length),
    );
    expect(result.tokens.map((t) => `${t.type}:${t.text}`)).toEqual(['unchanged:a', 'removed:b', 'added:c']);
    expect(result.warnings).toEqual(['Documents are too large to compare.']);
    expect(chunks.reduce((a, b) => a + b, 0)).toBe(3);
  });

  it('fails an error with its code, and a cancelled run with CANCELLED; the next run gets a new worker', async () => {
    const made: FakeWorker[] = [];
    const client = new DiffWorkerClient(() => {
      const fake = new FakeWorker(made.length === 0 ? undefined : (request, send) => runCompare((request as { payload: Parameters<typeof runCompare>[0] }).payload, send, () => 0));
      made.push(fake);
      return fake as unknown as Worker;
    });
    const pending = client.diff({ baseTokens: ['a'], comparisonTokens: ['a'], warnings: {}, settings: {} }, () => undefined);
    client.cancel('Operation cancelled');
    await expect(pending).rejects.toMatchObject({ message: 'Operation cancelled', code: 'CANCELLED' });
    expect(made[0].terminated).toBe(true);
    await expect(client.diff({ baseTokens: [], comparisonTokens: ['a'], warnings: {}, settings: {} }, () => undefined)).rejects.toMatchObject({
      code: 'EMPTY_TEXT',
    });
    expect(made).toHaveLength(2);
  });
});

describe('pixel comparison run', () => {
  afterEach(() => vi.restoreAllMocks());
  const page = (pageNumber: number) => ({
    pageNumber,
    width: 2,
    height: 2,
    baseBlob: new Blob(['a']),
    comparisonBlob: new Blob(['b']),
    diffBlob: new Blob(['d']),
    diffPixels: pageNumber - 1,
    totalPixels: 4,
    diffRatio: (pageNumber - 1) / 4,
    sizeMismatch: false,
  });
  const options = (fake: FakeWorker, signal = { cancelled: false }) => ({
    base: { fileId: 'a', fileName: 'a.pdf', file: new Blob() },
    comparison: { fileId: 'b', fileName: 'b.pdf', file: new Blob() },
    dpi: 150,
    threshold: 0.1,
    signal,
    texts: { pageCountMismatch: 'm', noPages: 'n', canvasContextUnavailable: 'c' },
    workerFactory: asWorker(fake),
  });

  it('sorts the pages that finished in any order and ends the worker', async () => {
    let urls = 0;
    vi.spyOn(URL, 'createObjectURL').mockImplementation(() => `blob:${++urls}`);
    const fake = new FakeWorker((_request, send) => {
      send({ type: 'progress', pageNumber: 1, totalPages: 2 });
      send({ type: 'page', page: page(2) });
      send({ type: 'page', page: page(1) });
      send({ type: 'success', totals: { diffPixels: 1, totalPixels: 8, diffRatio: 0.125, pagesWithChanges: 1, durationMs: 3 }, warnings: [] });
    });
    const result = await runPixelCompare(options(fake));
    expect(result.pages.map((p) => p.pageNumber)).toEqual([1, 2]);
    expect(result.pages[0]).toMatchObject({ baseImageUrl: 'blob:4', comparisonImageUrl: 'blob:5', diffImageUrl: 'blob:6' });
    expect(result.settings).toEqual({ dpi: 150, threshold: 0.1 });
    expect(fake.terminated).toBe(true);
  });

  it('a cancel or a worker error frees the images made so far', async () => {
    vi.spyOn(URL, 'createObjectURL').mockImplementation(() => 'blob:x');
    const revoke = vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
    const signal = { cancelled: false };
    const fake = new FakeWorker((_request, send) => {
      send({ type: 'page', page: page(1) });
      queueMicrotask(() => queueMicrotask(() => (signal.cancelled = true)));
    });
    await expect(runPixelCompare(options(fake, signal))).rejects.toThrow('CANCELLED');
    expect(revoke).toHaveBeenCalledTimes(3);
    expect(fake.terminated).toBe(true);

    const failing = new FakeWorker((_request, send) => send({ type: 'error', message: '' }));
    await expect(runPixelCompare(options(failing))).rejects.toThrow('Pixel compare worker error');
    await expect(runPixelCompare(options(new FakeWorker(), { cancelled: true }))).rejects.toThrow('CANCELLED');
  });
});

describe('notices during a text comparison', () => {
  it.each([
    [1200, 900, true],
    [1000, 999, false],
    [1000, 1000, true],
  ])('%i and %i pages: large comparison notice %s', (a, b, expected) => {
    expect(isLargeComparison(a, b)).toBe(expected);
  });

  it.each([
    [3000, 12000, true],
    [3001, 11999, false],
    [100, 14000, false],
  ])('%i unchanged and %i changed operations: dissimilarity notice %s', (unchanged, changed, expected) => {
    expect(looksDissimilar(unchanged, changed)).toBe(expected);
  });
});

describe('text readers', () => {
  // A reader stand-in: one word per page of its share, as the engine's reader answers.
  const reading = (request: unknown, send: (data: unknown) => void) => {
    const r = request as EngineTextRequest;
    if (r.type !== 'read') return;
    const { first, end } = pageShare(new TextDecoder().decode(r.bytes).length, r.part, r.parts);
    const pages = Array.from({ length: end - first }, (_, i) => first + i + 1);
    send({
      type: 'share',
      id: r.id,
      share: packShare({
        tokens: pages.map((p) => `w${p}`),
        metadata: pages.map((page) => ({ page, paragraph: 1, bbox: page % 2 ? { left: 0.1, top: 0.2, width: 0.3, height: 0.05 } : null })),
        pageSizes: pages.map((p) => ({ width: p, height: 2 * p })),
        paragraphs: pages.map((page) => ({ page, paragraph: 1, text: `w${page}` })),
      }),
    });
  };
  const pool = (make: () => FakeWorker, options: { idleMs?: number; shareMs?: number } = {}) => {
    const made: FakeWorker[] = [];
    const readers = new EngineTextPool(2, {
      factory: () => {
        const fake = make();
        made.push(fake);
        return fake as unknown as Worker;
      },
      binary: async () => null,
      ...options,
    });
    return { readers, made };
  };
  // Seven "pages": the stand-in takes the file's length for its page count.
  const file = new TextEncoder().encode('1234567');

  it('start when held, read the shares on all of them and join them in page order, and end when let go', async () => {
    const { readers, made } = pool(() => new FakeWorker(reading), { idleMs: 5 });
    const release = readers.hold();
    expect(made).toHaveLength(2);
    await Promise.resolve();
    await Promise.resolve();
    expect(made.map((w) => (w.posted[0] as EngineTextRequest).type)).toEqual(['start', 'start']);
    const doc = await readers.read(file, 3);
    expect(doc.tokens).toEqual(['w1', 'w2', 'w3', 'w4', 'w5', 'w6', 'w7']);
    expect(doc.pageSizes.map((s) => s.width)).toEqual([1, 2, 3, 4, 5, 6, 7]);
    expect(doc.metadata[0]).toEqual({ page: 1, paragraph: 1, bbox: { left: 0.1, top: 0.2, width: 0.3, height: 0.05 } });
    expect(doc.metadata[1]).toEqual({ page: 2, paragraph: 1, bbox: null });
    expect(doc.paragraphs.map((p) => p.page)).toEqual([1, 2, 3, 4, 5, 6, 7]);
    // Three shares over two readers: both had work.
    expect(made.map((w) => w.posted.filter((r) => (r as EngineTextRequest).type === 'read').length).sort()).toEqual([1, 2]);
    release();
    expect(readers.running).toBe(2);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(readers.running).toBe(0);
    expect(made.every((w) => w.terminated)).toBe(true);
  });

  it('fail a read when a reader fails, breaks, errs or hangs, and replace a broken reader', async () => {
    for (const [answer, ends] of [
      [(id: number, send: (data: unknown) => void) => send({ type: 'failed', id, message: 'not a PDF', broken: false }), false],
      [(id: number, send: (data: unknown) => void) => send({ type: 'failed', id, message: 'memory access out of bounds', broken: true }), true],
      [() => undefined, true],
    ] as const) {
      const { readers, made } = pool(
        () => new FakeWorker((request, send) => (request as EngineTextRequest).type === 'read' && answer((request as { id: number }).id, send)),
        { shareMs: 20 },
      );
      await expect(readers.read(file, 1)).rejects.toThrow();
      expect(made[0].terminated).toBe(ends);
      expect(readers.running).toBe(ends ? 1 : 2);
      readers.end();
    }
    const { readers, made } = pool(() => new FakeWorker());
    const pending = readers.read(file, 2);
    while (!made[0].posted.some((r) => (r as EngineTextRequest).type === 'read')) await Promise.resolve();
    made[0].onerror?.({ message: 'script failed' } as ErrorEvent);
    await expect(pending).rejects.toThrow('script failed');
    readers.end();
  });
});
