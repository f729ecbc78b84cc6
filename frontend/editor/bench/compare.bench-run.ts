import { afterAll, beforeAll, it } from 'vitest';
import { spawnSync } from 'node:child_process';
import { mkdtemp, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { PDFDocument, StandardFonts, rgb } from 'pdf-lib';
import pixelmatch from 'pixelmatch';
import { pdfjsAssets } from '../scripts/pdfjsAssets';
import { launchBrowser, serveStatic, type Browser, type StaticServer } from '../e2e/harness';

// The comparison engines in Debian's Chromium against the native reference on the same files:
// - words: two 200-page documents (a few words changed on every page), extraction plus diff, with the time the
//   page's main thread was blocked, against `pdftotext` of both files and `diff` of the two texts;
// - pixels: two 50-page documents (a shape moved on every other page) at 100 dpi, against `pdftoppm` of both files
//   and pixelmatch over the rendered images.

const VOCABULARY = 'the of and to in a is that for it as was with be by on not he this are or his from at which but have an they you were her she there one all we their been has when who will more no if out so said what up its about into than them can only other new some could time these two may then do first any my now such like our over man me even most made after also did many before must through back years where much your way well down should because each just those people how too little state good very make world still own see men work long get here between both life being under never day same another know while last might us great old year off come since against go came right used take three'.split(' ');

function words(seed: number, count: number): string[] {
  let state = seed;
  const next = () => (state = (state * 1103515245 + 12345) % 2147483648) / 2147483648;
  return Array.from({ length: count }, () => VOCABULARY[Math.floor(next() * VOCABULARY.length)]);
}

/** Pages of 30 lines of 12 words; the edited side changes two words per page and moves the square on even pages. */
async function documents(pages: number): Promise<[Uint8Array, Uint8Array]> {
  const make = async (edited: boolean) => {
    const doc = await PDFDocument.create();
    const font = await doc.embedFont(StandardFonts.Helvetica);
    for (let p = 0; p < pages; p++) {
      const page = doc.addPage([612, 792]);
      const text = words(p + 1, 360);
      if (edited) {
        text[37] = 'replaced';
        text[200] = 'inserted';
      }
      for (let line = 0; line < 30; line++) page.drawText(text.slice(line * 12, line * 12 + 12).join(' '), { x: 60, y: 740 - line * 22, size: 10, font });
      const shift = edited && p % 2 === 0 ? 120 : 0;
      page.drawRectangle({ x: 380 + shift - 100, y: 40, width: 80, height: 30, color: rgb(0.2, 0.4, 0.8) });
    }
    return doc.save();
  };
  return [await make(false), await make(true)];
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const timed = (run: () => void) => {
  const t0 = performance.now();
  run();
  return performance.now() - t0;
};

let outDir: string;
let scratch: string;
let server: StaticServer;
let browser: Browser;

beforeAll(async () => {
  outDir = await mkdtemp(path.join(tmpdir(), 'ludrin-compare-bench-'));
  scratch = await mkdtemp(path.join(tmpdir(), 'ludrin-compare-ref-'));
  await build({
    root: fileURLToPath(new URL('./compare-page', import.meta.url)),
    configFile: false,
    logLevel: 'warn',
    base: '/',
    plugins: [pdfjsAssets()],
    worker: { format: 'es' },
    build: { outDir, emptyOutDir: true, target: 'es2022', chunkSizeWarningLimit: 8000 },
  });
  const [longA, longB] = await documents(200);
  const [shortA, shortB] = await documents(50);
  for (const [name, bytes] of Object.entries({ 'long-a.pdf': longA, 'long-b.pdf': longB, 'short-a.pdf': shortA, 'short-b.pdf': shortB })) {
    await writeFile(path.join(outDir, name), bytes);
  }
  server = await serveStatic(outDir);
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
  await rm(outDir, { recursive: true, force: true });
  await rm(scratch, { recursive: true, force: true });
});

const file = (name: string) => path.join(outDir, name);

it('word comparison of 200 pages against pdftotext ×2 + diff', async () => {
  const page = await browser.context.newPage();
  await page.goto(`${server.url}/index.html`);
  await page.waitForFunction(() => document.title === 'ready');

  type TextRun = { extractMs: number; diffMs: number; words: number; changed: number; mainThread: { count: number; totalMs: number; longestMs: number } };
  const run = (reader: 'engine' | 'parser'): Promise<TextRun> =>
    page.evaluate((r) => (window as any).compareBench.text('/long-a.pdf', '/long-b.pdf', r), reader); // eslint-disable-line @typescript-eslint/no-explicit-any
  // Rounds interleave the three sides so that load on the machine hits them alike: the comparison as the tool runs it
  // (the engine's readers), the same with the parser reading the words (the earlier way), and poppler. The tool is
  // opened right before the first round, which so finds its threads starting (a compare right after opening the
  // tool); the others find them running.
  const text: TextRun[] = [];
  const parser: TextRun[] = [];
  const reference: number[] = [];
  await page.evaluate(() => (window as any).compareBench.openTool()); // eslint-disable-line @typescript-eslint/no-explicit-any
  for (let i = 0; i < 5; i++) {
    text.push(await run('engine'));
    parser.push(await run('parser'));
    reference.push(
      timed(() => {
        spawnSync('pdftotext', [file('long-a.pdf'), path.join(scratch, 'a.txt')]);
        spawnSync('pdftotext', [file('long-b.pdf'), path.join(scratch, 'b.txt')]);
        spawnSync('diff', [path.join(scratch, 'a.txt'), path.join(scratch, 'b.txt')], { stdio: 'ignore' });
      }),
    );
  }
  const summary = (runs: TextRun[]) => {
    const warm = runs.slice(1);
    return {
      extract: median(warm.map((r) => r.extractMs)),
      diff: median(warm.map((r) => r.diffMs)),
      blocked: median(warm.map((r) => r.mainThread.totalMs)),
      longest: median(warm.map((r) => r.mainThread.longestMs)),
    };
  };
  const [t, p] = [summary(text), summary(parser)];
  const textReference = median(reference);
  const first = text[0].extractMs + text[0].diffMs;
  console.log(
    [
      `words: ${text[0].words} tokens, ${text[0].changed} changed operations (the parser's reading: ${parser[0].words} tokens, ${parser[0].changed} changed)`,
      `  compare 2 × 200 pages: extraction ${t.extract.toFixed(0)} ms + diff ${t.diff.toFixed(0)} ms = ${(t.extract + t.diff).toFixed(0)} ms (median of 4); pdftotext ×2 + diff ${textReference.toFixed(0)} ms (ratio ${((t.extract + t.diff) / textReference).toFixed(1)}); goal <= 1500 ms`,
      `  the same with the parser reading the words: extraction ${p.extract.toFixed(0)} ms + diff ${p.diff.toFixed(0)} ms = ${(p.extract + p.diff).toFixed(0)} ms`,
      `  first round, right after opening the tool (its threads starting): ${first.toFixed(0)} ms`,
      `  main thread blocked ${t.blocked.toFixed(0)} ms in long tasks, longest ${t.longest.toFixed(0)} ms (with the parser ${p.blocked.toFixed(0)} ms, longest ${p.longest.toFixed(0)} ms)`,
    ].join('\n'),
  );
  await page.close();
});

it('pixel comparison of 50 pages against pdftoppm ×2 + pixelmatch', async () => {
  const page = await browser.context.newPage();
  await page.goto(`${server.url}/index.html`);
  await page.waitForFunction(() => document.title === 'ready');
  const pixel: { ms: number; pages: number; pagesWithChanges: number; mainThread: { totalMs: number; longestMs: number } }[] = [];
  for (let i = 0; i < 3; i++) pixel.push(await page.evaluate(() => (window as any).compareBench.pixel('/short-a.pdf', '/short-b.pdf', 100))); // eslint-disable-line @typescript-eslint/no-explicit-any
  const pixelReference = median(
    [0, 1, 2].map((run) =>
      timed(() => {
        for (const side of ['a', 'b']) spawnSync('pdftoppm', ['-r', '100', file(`short-${side}.pdf`), path.join(scratch, `${run}-${side}`)]);
      }),
    ),
  );
  // poppler's images compared with pixelmatch, as the worker compares its own.
  const comparedMs = await (async () => {
    const t0 = performance.now();
    const names = (await readdir(scratch)).filter((n) => n.startsWith('0-a') && n.endsWith('.ppm')).sort();
    for (const name of names) {
      const [a, b] = await Promise.all([readFile(path.join(scratch, name)), readFile(path.join(scratch, name.replace('0-a', '0-b')))]);
      const header = a.toString('latin1', 0, 32).match(/^P6\s+(\d+)\s+(\d+)\s+255\s/)!;
      const [w, h] = [Number(header[1]), Number(header[2])];
      const rgba = (ppm: Buffer) => {
        const out = new Uint8Array(w * h * 4);
        for (let i = 0, j = header[0].length; i < w * h; i++, j += 3) out.set([ppm[j], ppm[j + 1], ppm[j + 2], 255], i * 4);
        return out;
      };
      pixelmatch(rgba(a), rgba(b), undefined, w, h, { threshold: 0.1, includeAA: true });
    }
    return performance.now() - t0;
  })();
  const p = { ms: median(pixel.map((r) => r.ms)), blocked: median(pixel.map((r) => r.mainThread.totalMs)) };
  const pixelRef = pixelReference + comparedMs;
  console.log(
    [
      `pixels: ${pixel[0].pages} pages at 100 dpi, ${pixel[0].pagesWithChanges} with changes`,
      `  worker ${p.ms.toFixed(0)} ms; pdftoppm ×2 + pixelmatch ${pixelRef.toFixed(0)} ms (ratio ${(p.ms / pixelRef).toFixed(1)}); main thread blocked ${p.blocked.toFixed(0)} ms`,
    ].join('\n'),
  );
  await page.close();
});
