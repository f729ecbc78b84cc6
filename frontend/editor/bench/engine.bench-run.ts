import { afterAll, beforeAll, it } from 'vitest';
import { spawnSync } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { launchBrowser, serveStatic, type Browser, type StaticServer } from '../e2e/harness';
import { buildEnginePage, putFixture, textPdf } from '../e2e/enginePage';

// The PDF engine against poppler's pdftoppm on the same 300-page file, in Debian's Chromium:
// a warm page render at 150 dpi, a file's first page drawn after it is added, and 300 thumbnails at
// 120 px. Prints the medians side by side with their ratios.

type EngineTest = {
  engine: typeof import('../src/documents/engine/pdfiumEngine');
  preloadEngine: () => void;
  getEngine: typeof import('../src/documents/engine/pdfiumModule').getEngine;
  thumbnails: typeof import('../src/documents/thumbnails');
  loadFile(url: string, name: string): Promise<File>;
  drawFirstPage(file: File): Promise<string>;
  renderPixels(doc: number, pageIndex: number, scale: number): Promise<number>;
};
declare const window: Window & { engineTest: EngineTest };

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

let page: { remove(): Promise<void>; outDir: string };
let pdfPath: string;
let server: StaticServer;
let browser: Browser;
let scratch: string;

beforeAll(async () => {
  page = await buildEnginePage();
  pdfPath = await putFixture(page.outDir, 'long.pdf', await textPdf(300));
  server = await serveStatic(page.outDir);
  browser = await launchBrowser();
  scratch = await mkdtemp(path.join(tmpdir(), 'ludrin-bench-'));
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
  await page?.remove();
  if (scratch) await rm(scratch, { recursive: true, force: true });
});

/** Wall time of one pdftoppm run in ms (median of `runs`). */
function pdftoppm(args: string[], runs = 5): number {
  const times: number[] = [];
  for (let i = 0; i < runs; i += 1) {
    const t0 = performance.now();
    const r = spawnSync('pdftoppm', [...args, pdfPath, path.join(scratch, `out${i}`)], { stdio: 'ignore' });
    times.push(performance.now() - t0);
    if (r.status !== 0) throw new Error(`pdftoppm ${args.join(' ')} failed`);
  }
  return median(times);
}

async function openPage(): Promise<Page> {
  const p = await browser.context.newPage();
  await p.goto(server.url + '/index.html');
  await p.waitForSelector('body[data-ready="true"]', { state: 'attached' });
  return p;
}

interface Round {
  raw: number;
  png: number;
  first: number;
  thumbs: number;
}

/** One round in the page: every measure once (each a median over its pages or files). */
async function engineRound(p: Page, round: number): Promise<Round> {
  return p.evaluate(async (round) => {
    const { engine, getEngine, thumbnails, loadFile, drawFirstPage, renderPixels } = window.engineTest;
    const med = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
    const m = await getEngine(); // warm engine
    const file = await loadFile('./fixtures/long.pdf', 'long.pdf');
    const bytes = new Uint8Array(await file.arrayBuffer());

    // One page at 150 dpi, document open, engine warm.
    const doc = await engine.openDocument(bytes);
    const scale = 150 / 72;
    await renderPixels(doc, 0, scale);
    const raw: number[] = [];
    const png: number[] = [];
    for (let i = 1; i <= 10; i += 1) {
      let t0 = performance.now();
      await renderPixels(doc, i, scale);
      raw.push(performance.now() - t0);
      t0 = performance.now();
      await engine.renderPage(doc, i, scale, { format: 'png' });
      png.push(performance.now() - t0);
    }
    engine.closeDocument(m, doc);
    await engine.releaseCachedDocument();

    // A file added: its first page drawn on screen.
    const first: number[] = [];
    for (let i = 0; i < 3; i += 1) {
      const added = new File([file], `copy-${round}-${i}.pdf`, { type: 'application/pdf', lastModified: i });
      const t0 = performance.now();
      await drawFirstPage(added);
      first.push(performance.now() - t0);
    }

    // 300 thumbnails at 120 px from fresh bytes: the document is opened as part of the work.
    await engine.releaseCachedDocument();
    const pages = Array.from({ length: 300 }, (_, i) => i + 1);
    const t0 = performance.now();
    const results = await thumbnails.thumbnailService.generateThumbnails(`bench-${round}`, bytes.slice(), pages, {
      scale: 120 / 792,
      quality: 0.8,
    });
    const thumbs = performance.now() - t0;
    if (results.some((r) => !r.success)) throw new Error('a thumbnail failed');
    return { raw: med(raw), png: med(png), first: med(first), thumbs };
  }, round);
}

it('engine against pdftoppm', async () => {
  const p = await openPage();
  await engineRound(p, -1); // warm-up: the engine's code tiers up on first use
  const ours: Round[] = [];
  const theirs: Round[] = [];
  // Rounds interleave both sides so that load on the machine hits them alike.
  for (let round = 0; round < 5; round += 1) {
    ours.push(await engineRound(p, round));
    theirs.push({
      raw: pdftoppm(['-r', '150', '-f', '1', '-l', '10'], 1) / 10,
      png: pdftoppm(['-r', '150', '-f', '1', '-l', '10', '-png'], 1) / 10,
      first: pdftoppm(['-r', '72', '-f', '1', '-l', '1', '-png'], 1),
      thumbs: pdftoppm(['-scale-to', '120'], 1),
    });
  }
  await p.close();
  const jpeg300 = pdftoppm(['-scale-to', '120', '-jpeg'], 5);

  const pick = (rounds: Round[], key: keyof Round) => ({
    min: Math.min(...rounds.map((r) => r[key])),
    med: median(rounds.map((r) => r[key])),
  });
  const rows: [string, keyof Round, string][] = [
    ['page at 150 dpi, raw pixels vs ppm (per page)', 'raw', 'goal <= 1.0'],
    ['page at 150 dpi, PNG data URL vs -png (per page)', 'png', 'goal <= 1.0'],
    ['file added -> first page drawn vs page 1 -png', 'first', 'goal <= 300 ms'],
    ['300 thumbnails at 120 px (JPEG) vs -scale-to 120', 'thumbs', 'goal <= 0.7'],
  ];
  const line = (cells: string[]) => console.log(cells[0].padEnd(52) + cells.slice(1).map((c) => c.padStart(13)).join(' '));
  line(['measure (5 interleaved rounds)', 'engine min', 'pdftoppm min', 'ratio min', 'engine med', 'pdftoppm med', 'ratio med', 'goal']);
  for (const [label, key, goal] of rows) {
    const a = pick(ours, key);
    const b = pick(theirs, key);
    line([label, a.min.toFixed(1), b.min.toFixed(1), (a.min / b.min).toFixed(2), a.med.toFixed(1), b.med.toFixed(1), (a.med / b.med).toFixed(2), goal]);
  }
  const t = pick(ours, 'thumbs');
  line(['300 thumbnails vs -scale-to 120 -jpeg (median of 5)', '', '', '', t.med.toFixed(1), jpeg300.toFixed(1), (t.med / jpeg300).toFixed(2), '']);
});
