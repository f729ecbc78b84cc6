import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { appConfigRoute, launchBrowser, serveStatic, standInToken, type Browser, type StaticServer } from './harness';
import { installFakeShell } from './fakeShell';
import { pdfFromObjects } from './rawPdf';

/** A one-page A4 PDF with a filled black square, so a drawn page has dark pixels. */
function squarePdf(mediaBox = '0 0 595 842'): Buffer {
  const ops = '0 0 0 rg 100 100 300 300 re f';
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    `<< /Type /Page /Parent 2 0 R /MediaBox [${mediaBox}] /Contents 4 0 R >>`,
    `<< /Length ${ops.length} >>\nstream\n${ops}\nendstream`,
  ];
  return pdfFromObjects(objects);
}

/** Share of dark pixels in the first drawn page image. */
const darkShareOfPageOne = (page: Page) =>
  page.evaluate(async () => {
    const img = document.querySelector<HTMLImageElement>('[data-page-index="0"] img');
    if (!img || !img.complete || img.naturalWidth === 0) return 0;
    const canvas = document.createElement('canvas');
    canvas.width = img.naturalWidth;
    canvas.height = img.naturalHeight;
    const ctx = canvas.getContext('2d')!;
    ctx.drawImage(img, 0, 0);
    const { data } = ctx.getImageData(0, 0, canvas.width, canvas.height);
    let dark = 0;
    for (let i = 0; i < data.length; i += 4) if (data[i] < 60 && data[i + 1] < 60 && data[i + 2] < 60) dark++;
    return dark / (data.length / 4);
  });

describe('viewer and workbench chrome', () => {
  let server: StaticServer;
  let browser: Browser;
  beforeAll(async () => {
    server = await serveStatic(undefined, appConfigRoute);
    browser = await launchBrowser();
    const token = await standInToken(inject('trainingOrigin'));
    await installFakeShell(browser.context, { token, backendPort: Number(new URL(server.url).port) });
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });

  /** A fresh page of the workbench with `files` added through the landing view's file chooser. */
  async function openWithFiles(files: { name: string; buffer: Buffer }[]): Promise<{ page: Page; errors: string[] }> {
    const page = await browser.context.newPage();
    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(server.url + '/');
    await page.getByTestId('workbench-landing').waitFor();
    const chooser = page.waitForEvent('filechooser');
    await page.getByRole('button', { name: 'Add Files', exact: true }).click();
    await (await chooser).setFiles(files.map((f) => ({ ...f, mimeType: 'application/pdf' })));
    return { page, errors };
  }

  it('draws page 1 of an added PDF, and the rail and tool panel switch tools', async () => {
    const { page, errors } = await openWithFiles([{ name: 'square.pdf', buffer: squarePdf() }]);

    await page.getByTestId('viewer-host').waitFor({ timeout: 30_000 });
    await expect.poll(() => darkShareOfPageOne(page), { timeout: 30_000, interval: 200 }).toBeGreaterThan(0.05);
    await page.getByTestId('workbench-bar').waitFor();

    // The panel opens a tool and goes back; the rail's Editor item also leads back to the list.
    await page.locator('[data-testid="tool-entry"][data-tool-id="compress"] a').click();
    await page.locator('[data-testid="tool-panel"][data-tool-id="compress"]').waitFor();
    await page.getByTestId('back-to-tools').click();
    await page.getByTestId('tool-list-panel').waitFor();
    await page.locator('[data-testid="tool-entry"][data-tool-id="compress"] a').click();
    await page.locator('[data-testid="tool-panel"]').waitFor();
    await page.locator('[data-rail-item="editor"]').click();
    await page.getByTestId('tool-list-panel').waitFor();

    // Reader mode hides the panel and the bar; the page stays drawn.
    await page.locator('[data-rail-item="reader"]').click();
    expect(await page.getByTestId('tool-panel-frame').count()).toBe(0);
    expect(await page.getByTestId('workbench-bar').count()).toBe(0);
    await page.getByTestId('viewer-host').waitFor();

    expect(errors).toEqual([]);
    expect(browser.offline).toEqual([]);
    await page.close();
  });

  it('closing the shown PDF swaps the viewer to the next file, drawn in place of the old one', async () => {
    const { page, errors } = await openWithFiles([
      { name: 'portrait.pdf', buffer: squarePdf() },
      { name: 'landscape.pdf', buffer: squarePdf('0 0 842 595') },
    ]);
    // Adding several files shows the file editor first; go to the viewer.
    await page.locator('.workbench-bar__views [data-view="viewer"]').click();
    const host = page.locator('[data-testid="viewer-host"][data-loaded="true"]');
    await host.waitFor({ timeout: 30_000 });
    const first = await host.getAttribute('data-document-id');
    await expect.poll(() => darkShareOfPageOne(page), { timeout: 30_000, interval: 200 }).toBeGreaterThan(0.05);

    await page.getByRole('button', { name: 'Close PDF' }).click();
    await expect.poll(() => host.getAttribute('data-document-id'), { timeout: 30_000 }).not.toBe(first);
    await expect.poll(() => darkShareOfPageOne(page), { timeout: 30_000, interval: 200 }).toBeGreaterThan(0.05);
    const size = await page.evaluate(() => {
      const box = document.querySelector('[data-page-index="0"]')!.getBoundingClientRect();
      return { w: box.width, h: box.height };
    });
    expect(size.w).toBeGreaterThan(size.h);
    expect(errors).toEqual([]);
    await page.close();
  });
});
