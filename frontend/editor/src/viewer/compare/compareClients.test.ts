// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DiffWorkerClient, runPixelCompare } from './compareClients';
import { runCompare } from './diffCore';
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
