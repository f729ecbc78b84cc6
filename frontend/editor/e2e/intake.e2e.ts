import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import JSZip from 'jszip';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { fixtureBytes, numberedPdf } from '../src/documents/engine/testing/fixturePdfs';
import { launchBrowser, serveTestPage, type Browser, type StaticServer } from './harness';
import { findOrBuildServerJar, startProcessingServer, type ProcessingServer } from './processingServer';

// Adding an archive of PDFs, unlocking a password-protected PDF through the processing server, and
// finding the workbench again after a reload, in Chromium against the real file context.

const USER_PASSWORD = 'user-secret';

describe('file intake in Chromium', () => {
  let filesDir: string;
  let site: StaticServer;
  let processing: ProcessingServer;
  let browser: Browser;
  let page: Page;

  beforeAll(async () => {
    filesDir = await mkdtemp(path.join(tmpdir(), 'ludrin-intake-files-'));
    site = await serveTestPage('intake-page', { base: './' });
    const jar = await findOrBuildServerJar();
    if (!jar) throw new Error('The processing server archive is needed: set PROCESSING_SERVER_JAR or keep processing-server/');
    processing = await startProcessingServer(jar, site.url);
    browser = await launchBrowser();
    page = await browser.context.newPage();
    await page.goto(`${site.url}/index.html?backend=${encodeURIComponent(processing.url)}`);
    await page.waitForSelector('body[data-ready="true"]', { state: 'attached' });
  }, 120_000);

  afterAll(async () => {
    await browser?.close();
    await processing?.stop();
    await site?.close();
    if (filesDir) await rm(filesDir, { recursive: true, force: true });
  });

  const files = () =>
    page.$$eval('[data-testid="files"] li', (items) =>
      items.map((li) => ({
        name: li.textContent,
        version: li.getAttribute('data-version'),
        pages: li.getAttribute('data-pages'),
        locked: li.getAttribute('data-locked'),
      })),
    );

  it('adds a real ZIP of PDFs as its documents, with page counts', async () => {
    const zip = new JSZip();
    for (const [i, count] of [1, 2, 3].entries()) zip.file(`scans/doc-${i + 1}.pdf`, await numberedPdf(count));
    const archive = path.join(filesDir, 'bundle.zip');
    await writeFile(archive, await zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' }));
    await page.setInputFiles('[data-testid="add"]', archive);
    await expect.poll(files, { timeout: 20_000 }).toEqual(
      [1, 2, 3].map((count, i) => ({ name: `scans/doc-${i + 1}.pdf`, version: '1', pages: String(count), locked: 'false' })),
    );
  });

  it(`unlocks a password-protected PDF through the processing server`, async () => {
    const lockedPath = path.join(filesDir, 'locked.pdf');
    await writeFile(lockedPath, fixtureBytes('user-password.pdf'));
    await page.setInputFiles('[data-testid="add"]', lockedPath);
    await page.getByTestId('encrypted-unlock-password').waitFor({ timeout: 20_000 });
    expect(await page.getByTestId('encrypted-unlock-file').textContent()).toBe('locked.pdf');

    await page.getByTestId('encrypted-unlock-password').fill('wrong');
    await page.getByTestId('encrypted-unlock-password').press('Enter');
    await expect.poll(() => page.getByRole('alert').textContent(), { timeout: 20_000 }).toBe('Incorrect password');

    await page.getByTestId('encrypted-unlock-password').fill(USER_PASSWORD);
    await page.getByTestId('encrypted-unlock-submit').click();
    await page.getByTestId('encrypted-unlock-dialog').waitFor({ state: 'detached', timeout: 20_000 });
    await expect.poll(async () => (await files())[0], { timeout: 20_000 }).toEqual({
      name: 'locked.pdf',
      version: '2',
      pages: '2',
      locked: 'false',
    });
    // The password went nowhere but the one request: not into any browser storage.
    const stored = await page.evaluate(() => JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }));
    expect(stored).not.toContain(USER_PASSWORD);
  }, 60_000);

  it('restores the workbench after a reload', async () => {
    const before = await files();
    expect(before).toHaveLength(4);
    await page.waitForTimeout(500); // past the save debounce
    await page.reload();
    await page.waitForSelector('body[data-ready="true"]', { state: 'attached' });
    await expect.poll(files, { timeout: 20_000 }).toEqual(before);
    expect(await page.getByTestId('encrypted-unlock-dialog').count()).toBe(0);
    expect(browser.offline).toEqual([]);
  }, 60_000);
});
