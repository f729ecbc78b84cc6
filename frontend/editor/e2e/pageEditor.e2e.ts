import { execFileSync } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { PDFDocument, StandardFonts } from 'pdf-lib';
import type { Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { blackImagesPdf } from '../src/documents/engine/testing/fixturePdfs';
import { PREVIEW_BUDGET } from '../src/documents/engine/renderBudget';
import { openWorkbenchWithFiles, pdfComplaint, useSignedInApp } from './harness';
import { imageSample } from './pageImage';

/** A PDF whose pages read "<label><n>". */
async function labelledPdf(label: string, count: number): Promise<Buffer> {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  for (let i = 1; i <= count; i++) doc.addPage([612, 792]).drawText(`${label}${i}`, { x: 72, y: 700, size: 48, font });
  return Buffer.from(await doc.save());
}

let workDir: string;
beforeAll(async () => {
  workDir = await mkdtemp(path.join(tmpdir(), 'page-editor-e2e-'));
});
afterAll(async () => {
  if (workDir) await rm(workDir, { recursive: true, force: true });
});

/** The pages of a saved PDF as poppler reads them: text and rotation, after qpdf found the file sound. */
function readPdf(file: string): Array<{ text: string; rotation: number }> {
  const complaint = pdfComplaint(file);
  if (complaint) throw new Error(complaint);
  const texts = execFileSync('pdftotext', [file, '-'], { timeout: 20_000 }).toString().split('\f').slice(0, -1);
  const info = execFileSync('pdfinfo', ['-f', '1', '-l', String(texts.length), file], { timeout: 20_000 }).toString();
  const rotations = [...info.matchAll(/^Page\s+\d+ rot:\s+(\d+)/gm)].map((m) => Number(m[1]));
  return texts.map((text, i) => ({ text: text.trim(), rotation: rotations[i] ?? -1 }));
}

const track = (page: Page, name: string) => page.locator(`[data-testid="page-track"][data-track-name="${name}"]`);
const tiles = (t: Locator) => t.locator('[data-testid="page-tile"]');

async function openPageEditor(page: Page): Promise<void> {
  await page.locator('[role="tab"][data-view="pageEditor"]').click();
  await page.getByTestId('page-editor').waitFor();
}

/** Presses on a tile and drags it to a point, in small steps as a hand would. */
async function dragTo(page: Page, from: Locator, to: { x: number; y: number }): Promise<void> {
  const box = (await from.boundingBox())!;
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2 + 10, box.y + box.height / 2 + 10, { steps: 3 });
  await page.mouse.move(to.x, to.y, { steps: 12 });
  await page.mouse.move(to.x + 1, to.y, { steps: 2 });
  await page.mouse.up();
}

/** Downloads every file of the page editor through the workbench bar and reads each one. */
async function downloadAll(page: Page, count: number): Promise<Map<string, Array<{ text: string; rotation: number }>>> {
  const downloads: Promise<void>[] = [];
  const read = new Map<string, Array<{ text: string; rotation: number }>>();
  const done = new Promise<void>((resolve) => {
    page.on('download', (download) => {
      downloads.push(
        (async () => {
          const saved = path.join(workDir, `${Date.now()}-${download.suggestedFilename()}`);
          await download.saveAs(saved);
          read.set(download.suggestedFilename(), readPdf(saved));
          if (read.size === count) resolve();
        })(),
      );
    });
  });
  await page.getByTestId('workbench-bar-files').getByRole('button', { name: 'Download All' }).click();
  await done;
  await Promise.all(downloads);
  return read;
}

describe('page editor in Chromium', () => {
  const app = useSignedInApp();

  it('moves a page between two files, rotates and deletes, saves new versions and downloads them', async () => {
    const { page, errors } = await openWorkbenchWithFiles(app, [
      { name: 'a.pdf', buffer: await labelledPdf('A', 3) },
      { name: 'b.pdf', buffer: await labelledPdf('B', 2) },
    ]);
    await openPageEditor(page);
    const a = track(page, 'a.pdf');
    const b = track(page, 'b.pdf');
    await expect.poll(() => tiles(a).count(), { timeout: 30_000 }).toBe(3);
    await expect.poll(() => tiles(b).count()).toBe(2);
    // Two files: the tracks start as rows; thumbnails come from the engine.
    expect(await page.getByTestId('page-editor').getAttribute('data-wrap')).toBe('false');
    await expect.poll(() => a.locator('img').count(), { timeout: 30_000 }).toBe(3);

    // A1 dropped on the right half of B's last tile lands at the end of b.pdf.
    const lastOfB = (await tiles(b).nth(1).boundingBox())!;
    await dragTo(page, tiles(a).first(), { x: lastOfB.x + lastOfB.width * 0.8, y: lastOfB.y + lastOfB.height / 2 });
    await expect.poll(() => tiles(b).count()).toBe(3);
    expect(await tiles(a).count()).toBe(2);

    // Rotate A2 (now first of a.pdf) right with its own button; select B1 and delete it with the keyboard.
    await tiles(a).first().hover();
    await tiles(a).first().getByRole('button', { name: 'Rotate right' }).click();
    await tiles(b).first().click();
    await page.keyboard.press('Delete');
    await expect.poll(() => tiles(b).count()).toBe(2);
    expect(await a.getByTestId('track-meta').textContent()).toContain('edited');

    // Undo and redo the deletion through the keyboard.
    await page.keyboard.press('Control+z');
    await expect.poll(() => tiles(b).count()).toBe(3);
    await page.keyboard.press('Control+Shift+z');
    await expect.poll(() => tiles(b).count()).toBe(2);

    await page.locator('[data-button-id="tracks-save"]').click();
    await expect.poll(() => a.getByTestId('track-meta').textContent(), { timeout: 30_000 }).toBe('v2 · 2 pages');
    await expect.poll(() => b.getByTestId('track-meta').textContent(), { timeout: 30_000 }).toBe('v2 · 2 pages');
    expect(await page.getByTestId('unsaved-dot').count()).toBe(0);

    const files = await downloadAll(page, 2);
    expect(files.get('a.pdf')).toEqual([
      { text: 'A2', rotation: 90 },
      { text: 'A3', rotation: 0 },
    ]);
    expect(files.get('b.pdf')).toEqual([
      { text: 'B2', rotation: 0 },
      { text: 'A1', rotation: 0 },
    ]);
    expect(errors).toEqual([]);
    await page.close();
  });

  it('splits a file into a new version and a new file placed right after it', async () => {
    const { page, errors } = await openWorkbenchWithFiles(app, [{ name: 'report.pdf', buffer: await labelledPdf('R', 4) }]);
    await openPageEditor(page);
    const report = track(page, 'report.pdf');
    await expect.poll(() => tiles(report).count(), { timeout: 30_000 }).toBe(4);
    // One file: the track starts wrapped.
    expect(await page.getByTestId('page-editor').getAttribute('data-wrap')).toBe('true');

    // Select page 2 and split after it; rotate page 4 left through the selection buttons.
    await tiles(report).nth(1).click();
    await page.locator('[data-button-id="tracks-split-after"]').click();
    const split = track(page, 'report_split.pdf');
    await expect.poll(() => tiles(split).count()).toBe(2);
    await page.getByTestId('page-editor-scroller').click({ position: { x: 5, y: 5 } });
    await tiles(split).nth(1).click();
    await page.locator('[data-button-id="tracks-rotate-left"]').click();

    await page.locator('[data-button-id="tracks-save"]').click();
    await expect.poll(() => page.locator('[data-testid="page-track"]').evaluateAll((els) => els.map((e) => e.getAttribute('data-track-name'))), { timeout: 30_000 }).toEqual([
      'report.pdf',
      'report_split.pdf',
    ]);
    await expect.poll(() => report.getByTestId('track-meta').textContent(), { timeout: 30_000 }).toBe('v2 · 2 pages');
    await expect.poll(() => track(page, 'report_split.pdf').getByTestId('track-meta').textContent(), { timeout: 30_000 }).toBe('2 pages');

    const files = await downloadAll(page, 2);
    expect(files.get('report.pdf')).toEqual([
      { text: 'R1', rotation: 0 },
      { text: 'R2', rotation: 0 },
    ]);
    expect(files.get('report_split.pdf')).toEqual([
      { text: 'R3', rotation: 0 },
      { text: 'R4', rotation: 270 },
    ]);
    expect(errors).toEqual([]);
    await page.close();
  });

  it('renames, reorders files by their headers, views and downloads pages, asks before leaving or closing with unsaved changes', async () => {
    const { page, errors } = await openWorkbenchWithFiles(app, [
      { name: 'c.pdf', buffer: await labelledPdf('C', 3) },
      { name: 'd.pdf', buffer: await labelledPdf('D', 2) },
    ]);
    await openPageEditor(page);
    await expect.poll(() => tiles(track(page, 'c.pdf')).count(), { timeout: 30_000 }).toBe(3);

    // Rename: the base name is edited, the extension stays.
    await track(page, 'c.pdf').getByRole('button', { name: 'Rename file' }).click();
    await page.getByRole('textbox', { name: 'Rename file' }).fill('chapter');
    await page.keyboard.press('Enter');
    const chapter = track(page, 'chapter.pdf');
    await chapter.waitFor();
    await expect.poll(async () => (await page.getByTestId('file-sidebar-item').allTextContents()).join('|')).toContain('chapter.pdf');

    // The d.pdf header dragged above chapter.pdf: the files change places.
    const names = () => page.locator('[data-testid="page-track"]').evaluateAll((els) => els.map((e) => e.getAttribute('data-track-name')));
    const top = (await chapter.boundingBox())!;
    await dragTo(page, track(page, 'd.pdf').locator('.pe-track__handle'), { x: top.x + 40, y: top.y + 10 });
    await expect.poll(names).toEqual(['d.pdf', 'chapter.pdf']);

    // The page view walks through the track.
    await tiles(chapter).first().hover();
    await tiles(chapter).first().getByRole('button', { name: 'View page' }).click();
    const dialog = page.getByRole('dialog');
    await expect.poll(() => dialog.textContent()).toContain('Page 1 of 3');
    await expect.poll(() => page.getByTestId('page-view').locator('img').count(), { timeout: 30_000 }).toBe(1);
    await page.keyboard.press('ArrowRight');
    await expect.poll(() => dialog.textContent()).toContain('Page 2 of 3');
    await page.keyboard.press('Escape');
    await expect.poll(() => dialog.count()).toBe(0);

    // Pages 1 and 3 downloaded one by one, named after the track and their place in it.
    await tiles(chapter).nth(0).click();
    await tiles(chapter).nth(2).click();
    const downloads: Array<{ name: string; pages: Array<{ text: string; rotation: number }> }> = [];
    const twoDownloads = new Promise<void>((resolve) => {
      page.on('download', async (download) => {
        const saved = path.join(workDir, download.suggestedFilename());
        await download.saveAs(saved);
        downloads.push({ name: download.suggestedFilename(), pages: readPdf(saved) });
        if (downloads.length === 2) resolve();
      });
    });
    await page.locator('[data-button-id="tracks-download-selected"]').click();
    await page.getByRole('menuitem', { name: 'Download each page individually' }).click();
    await twoDownloads;
    expect(downloads.sort((x, y) => x.name.localeCompare(y.name))).toEqual([
      { name: 'chapter (page 1).pdf', pages: [{ text: 'C1', rotation: 0 }] },
      { name: 'chapter (page 3).pdf', pages: [{ text: 'C3', rotation: 0 }] },
    ]);

    // Leaving with an unsaved rotation: the warning saves and the viewer opens.
    const d = track(page, 'd.pdf');
    await tiles(d).first().hover();
    await tiles(d).first().getByRole('button', { name: 'Rotate left' }).click();
    await page.locator('[role="tab"][data-view="viewer"]').click();
    await page.getByTestId('navigation-apply').click();
    await page.getByTestId('viewer-host').waitFor({ timeout: 30_000 });
    await openPageEditor(page);
    await expect.poll(() => track(page, 'd.pdf').getByTestId('track-meta').textContent(), { timeout: 30_000 }).toBe('v2 · 2 pages');

    // Closing a file with unsaved changes asks first; discarding closes it.
    await tiles(chapter).first().click();
    await page.keyboard.press('Delete');
    await chapter.getByRole('button', { name: 'Close file' }).click();
    const ask = page.getByTestId('page-editor-close-dialog');
    await ask.waitFor();
    expect(await page.getByRole('dialog').textContent()).toContain('This file has unsaved changes.');
    await page.getByRole('button', { name: 'Discard changes and close' }).click();
    await expect.poll(names).toEqual(['d.pdf']);
    expect(errors).toEqual([]);
    await page.close();
  });

  it('draws only the tiles near the view of a long document, also after scrolling to its end', async () => {
    const { page, errors } = await openWorkbenchWithFiles(app, [{ name: 'long.pdf', buffer: await labelledPdf('L', 200) }]);
    await openPageEditor(page);
    const long = track(page, 'long.pdf');
    await expect.poll(() => long.getByTestId('track-meta').textContent(), { timeout: 30_000 }).toBe('200 pages');
    await expect.poll(() => tiles(long).count()).toBeGreaterThan(0);
    expect(await tiles(long).count()).toBeLessThan(100);

    await page.getByTestId('page-editor-scroller').evaluate((el) => el.scrollTo(0, el.scrollHeight));
    await expect.poll(() => long.locator('.pe-tile__footer').allTextContents(), { timeout: 10_000 }).toContain('200');
    expect(await tiles(long).count()).toBeLessThan(100);
    await expect.poll(() => long.locator('[data-testid="page-tile"] img').count(), { timeout: 30_000 }).toBeGreaterThan(0);
    expect(errors).toEqual([]);
    await page.close();
  });
  it('a page holding a 40000×40000 image shows within the pixel budget, the image as a grey area, while the page keeps answering', async () => {
    // A 14400-point page (the largest a PDF allows) filled by a black 1-bit image whose 200 KB inflate to 200 MB.
    const buffer = Buffer.from(await blackImagesPdf(14400, 14400, [{ pixels: 40000, x: 0, y: 0, size: 14400 }]));
    const leftOut: string[] = [];
    const { page, errors } = await openWorkbenchWithFiles(app, [{ name: 'bomb.pdf', buffer }], async (p) =>
      p.on('console', (m) => void (m.text().startsWith('[Render]') && leftOut.push(m.text()))),
    );
    await openPageEditor(page);
    // Round trips to the page while the tile is drawn: each one is answered (a frozen page would hold them for the
    // whole decode); the longest is reported.
    const image = tiles(track(page, 'bomb.pdf')).first().locator('img');
    const trips: number[] = [];
    for (let i = 0; i < 3000 && (await image.count()) === 0; i += 1) {
      const start = Date.now();
      await page.evaluate(() => document.readyState);
      trips.push(Date.now() - start);
    }
    console.log(`page editor with a 40000×40000 image: ${trips.length} round trips until the tile showed, longest ${Math.max(0, ...trips)} ms`);
    await image.waitFor({ timeout: 30_000 });
    const drawn = await imageSample(image, [[0.5, 0.5]]);
    // The engine was asked for a bitmap within the budget, and the image was not decoded: grey, not black.
    expect(drawn.width * drawn.height).toBeLessThanOrEqual(PREVIEW_BUDGET.maxPixels);
    expect(drawn.width).toBe(drawn.height);
    expect(drawn.colours[0].slice(0, 3).every((c) => Math.abs(c - 0xc8) < 12)).toBe(true);
    expect(leftOut.length).toBeGreaterThan(0);
    expect(leftOut[0]).toBe('[Render] page 1: 1 image(s) past the pixel budget drawn as grey areas');
    expect(errors).toEqual([]);
    await page.close();
  });
});
