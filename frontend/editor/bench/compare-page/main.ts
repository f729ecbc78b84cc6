// The comparison engines on a bare page, for the benchmark: word comparison (extraction on the engine's readers,
// diff in its worker) and pixel comparison (its own worker), with the time this thread was blocked by long tasks.
// The compare tool starts the readers and the diff worker when it opens; `openTool` does the same here.
import { withoutMarkers } from '../../src/viewer/compare/compareResult';
import { DiffWorkerClient, runPixelCompare } from '../../src/viewer/compare/compareClients';
import { extractDocument, extractWithParser } from '../../src/viewer/compare/documentWords';
import { holdEngineTextReaders } from '../../src/viewer/compare/engineTextPool';

const load = (url: string) => fetch(url).then((r) => r.arrayBuffer());

function watchLongTasks(): () => { count: number; totalMs: number; longestMs: number } {
  const seen: number[] = [];
  const observer = new PerformanceObserver((list) => list.getEntries().forEach((e) => seen.push(e.duration)));
  observer.observe({ type: 'longtask', buffered: false });
  return () => {
    observer.disconnect();
    return { count: seen.length, totalMs: seen.reduce((a, b) => a + b, 0), longestMs: Math.max(0, ...seen) };
  };
}

let diffClient: DiffWorkerClient | null = null;

const bench = {
  openTool() {
    holdEngineTextReaders();
    (diffClient ??= new DiffWorkerClient()).start();
  },
  /** A word comparison as the tool runs it, or with the parser alone reading the words (the earlier way). */
  async text(urlA: string, urlB: string, reader: 'engine' | 'parser' = 'engine') {
    const [a, b] = await Promise.all([load(urlA), load(urlB)]);
    const stop = watchLongTasks();
    const t0 = performance.now();
    const extract = reader === 'engine' ? extractDocument : extractWithParser;
    const [docA, docB] = await Promise.all([extract(a), extract(b)]);
    const t1 = performance.now();
    const pa = withoutMarkers(docA.tokens, docA.metadata);
    const pb = withoutMarkers(docB.tokens, docB.metadata);
    const client = (diffClient ??= new DiffWorkerClient());
    const result = await client.diff(
      { baseTokens: pa.tokens, comparisonTokens: pb.tokens, warnings: {}, settings: { batchSize: 5000, complexThreshold: 120000, maxWordThreshold: 200000 } },
      () => undefined,
    );
    const t2 = performance.now();
    return {
      extractMs: t1 - t0,
      diffMs: t2 - t1,
      words: pa.tokens.length + pb.tokens.length,
      changed: result.tokens.filter((t) => t.type !== 'unchanged').length,
      mainThread: stop(),
    };
  },
  async pixel(urlA: string, urlB: string, dpi: number) {
    const [a, b] = await Promise.all([load(urlA), load(urlB)]);
    const stop = watchLongTasks();
    const t0 = performance.now();
    const result = await runPixelCompare({
      base: { fileId: 'a', fileName: 'a.pdf', file: new Blob([a]) },
      comparison: { fileId: 'b', fileName: 'b.pdf', file: new Blob([b]) },
      dpi,
      threshold: 0.1,
      signal: { cancelled: false },
      texts: { pageCountMismatch: '', noPages: 'no pages', canvasContextUnavailable: 'no canvas' },
    });
    return { ms: performance.now() - t0, pages: result.pages.length, pagesWithChanges: result.totals.pagesWithChanges, mainThread: stop() };
  },
};
(window as unknown as { compareBench: typeof bench }).compareBench = bench;
document.title = 'ready';
