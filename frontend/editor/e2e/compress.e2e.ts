import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { launchBrowser, saveDownload, serveTestPage, type Browser, type StaticServer } from './harness';
import { findOrBuildServerJar, startProcessingServer, type ProcessingServer } from './processingServer';
import { pdfFromObjects } from './rawPdf';

/** A small PDF whose one page carries a long uncompressed content stream, so compression shrinks it. */
function compressiblePdf(): Buffer {
  const ops = Array.from({ length: 4000 }, (_, i) => `${(i % 500) + 20} ${(i % 700) + 40} m ${(i % 500) + 60} ${(i % 700) + 45} l S`).join('\n');
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>',
    `<< /Length ${Buffer.byteLength(ops)} >>\nstream\n${ops}\nendstream`,
  ];
  return pdfFromObjects(objects);
}

interface Entry {
  name: string;
  size: number;
  version: number;
  history: string;
}

const entries = (page: Page) =>
  page.$$eval('[data-testid="file-entry"]', (items) =>
    items.map((li) => ({
      name: li.getAttribute('data-name') ?? '',
      size: Number(li.getAttribute('data-size')),
      version: Number(li.getAttribute('data-version')),
      history: li.getAttribute('data-history') ?? '',
    })),
  );

async function waitForEntries(page: Page, check: (list: Entry[]) => boolean): Promise<Entry[]> {
  const deadline = Date.now() + 30_000;
  for (;;) {
    const list = await entries(page);
    if (check(list)) return list;
    if (Date.now() > deadline) throw new Error(`file list never matched: ${JSON.stringify(list)}`);
    await page.waitForTimeout(100);
  }
}

const jar = await findOrBuildServerJar();

describe.skipIf(!jar)('compress against the processing server in Chromium', () => {
  let pageServer: StaticServer;
  let server: ProcessingServer;
  let browser: Browser;
  let workDir: string;

  beforeAll(async () => {
    workDir = await mkdtemp(path.join(tmpdir(), 'ludrin-tool-files-'));
    pageServer = await serveTestPage('tool-page', { withPublic: true });
    server = await startProcessingServer(jar!, pageServer.url);
    browser = await launchBrowser();
  });

  afterAll(async () => {
    await browser?.close();
    await server?.stop();
    await pageServer?.close();
    if (workDir) await rm(workDir, { recursive: true, force: true });
  });

  it('adds a PDF, compresses it into a new version, downloads the result and undoes the run', async () => {
    const page = await browser.context.newPage();
    await page.goto(`${pageServer.url}/index.html?server=${encodeURIComponent(server.url)}`);
    // The server's availability answer reaches the registry: compress is usable, tools not built yet are not.
    await page.waitForSelector('[data-testid="tool-states"] li[data-id="compress"][data-state="usable"]', { state: 'attached' });
    expect(await page.getAttribute('[data-testid="tool-states"] li[data-id="classify"]', 'data-state')).not.toBe('usable');
    expect(await page.textContent('[data-testid="tool-run-hint"]')).toBe('Add a file to get started.');

    const pdf = compressiblePdf();
    await page.setInputFiles('[data-testid="tool-upload-input"]', { name: 'lines.pdf', mimeType: 'application/pdf', buffer: pdf });
    await page.waitForSelector('[data-testid="tool-files-summary"]:has-text("lines.pdf")');
    const [before] = await waitForEntries(page, (list) => list.length === 1);
    expect(before).toEqual({ name: 'lines.pdf', size: pdf.length, version: 1, history: '' });

    await page.click('[data-testid="compress-run"]:not([disabled])');
    await page.waitForSelector('[data-testid="tool-review"] [data-testid="tool-undo"]', { timeout: 60_000 });
    const [after] = await waitForEntries(page, (list) => list.length === 1 && list[0].version === 2);
    expect(after.history).toBe('compress');
    expect(after.name).toBe('lines.pdf');
    expect(after.size).toBeLessThan(pdf.length);
    expect(await page.textContent('[data-testid="tool-review-name"]')).toBe('lines.pdf');

    const saved = path.join(workDir, 'downloaded.pdf');
    const download = await saveDownload(page, () => page.click('[data-testid="tool-download"]'), saved);
    expect(download.suggestedFilename()).toBe('lines.pdf');
    const bytes = await readFile(saved);
    expect(bytes.subarray(0, 5).toString('latin1')).toBe('%PDF-');
    expect(bytes.length).toBe(after.size);

    await page.click('[data-testid="tool-undo"]');
    const [restored] = await waitForEntries(page, (list) => list.length === 1 && list[0].version === 1);
    expect(restored).toEqual(before);
    await page.waitForSelector('[data-testid="compress-run"]');
    expect(browser.offline).toEqual([]);
    await page.close();
  });
});
