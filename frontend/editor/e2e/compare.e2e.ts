// Comparing two PDFs in the running app: a word comparison lists and highlights exactly the changed words and
// offers its summary, and a pixel comparison marks a square that moved.
import { describe, expect, it } from 'vitest';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { PDFDocument, StandardFonts, rgb } from 'pdf-lib';
import { openAppPage, openWorkbenchWithFiles, useAppWithProcessingServer } from './harness';
import { imageColours } from './pageImage';
import { findOrBuildServerJar } from './processingServer';

const jar = await findOrBuildServerJar();

const PAGE = { width: 400, height: 300 };
const LINE_X = 40;
const SIZE = 14;

/** One page of text lines, and a filled square when `square` gives its lower-left corner. */
async function pdf(lines: string[], square?: { x: number; y: number }): Promise<{ buffer: Buffer; lineWidth: (prefix: string) => number }> {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  const page = doc.addPage([PAGE.width, PAGE.height]);
  lines.forEach((line, i) => page.drawText(line, { x: LINE_X, y: 250 - i * 30, size: SIZE, font }));
  if (square) page.drawRectangle({ ...square, width: 40, height: 40, color: rgb(0.1, 0.2, 0.8) });
  return { buffer: Buffer.from(await doc.save()), lineWidth: (prefix) => font.widthOfTextAtSize(prefix, SIZE) };
}

describe.skipIf(!jar)('compare two PDFs in the running app', () => {
  const app = useAppWithProcessingServer(jar!, 'ludrin-compare-');

  async function choose(page: Page, original: string, edited: string) {
    for (const [slot, name] of [['compare-original', original], ['compare-edited', edited]] as const) {
      const remove = page.getByTestId(`${slot}-remove`);
      if (await remove.isVisible()) await remove.click();
      await page.getByTestId(`${slot}-select`).selectOption({ label: name });
    }
  }

  /** Opens the compare tool once the workbench lists `last` among its files. */
  async function openCompare(page: Page, last: string) {
    await page.getByTestId('tool-search').first().fill('Compare');
    await page.locator('[data-testid="tool-entry"][data-tool-id="compare"] a').first().click();
    await page.locator('[data-testid="tool-panel"][data-tool-id="compare"]').waitFor();
    await page.locator('[data-testid="compare-original-select"] option', { hasText: last }).waitFor({ state: 'attached', timeout: 30_000 });
  }

  const changeList = async (page: Page, side: 'base' | 'comparison') => {
    await page.getByTestId(`compare-${side}-changes`).click();
    const items = await page.getByTestId(`compare-${side}-change-list`).getByTestId('compare-change-item').allTextContents();
    await page.getByTestId(`compare-${side}-changes`).click();
    return items;
  };

  it('shows the changed words on both documents, then a moved square in pixel mode', async () => {
    const original = await pdf(['The quick brown fox jumps over the lazy dog.', 'Second line stays the same.']);
    const edited = await pdf(['The quick red fox jumps over the lazy dog.', 'Second line stays the same here.']);
    const before = await pdf(['Drawing'], { x: 60, y: 60 });
    const after = await pdf(['Drawing'], { x: 260, y: 60 });
    const { page, errors } = await openWorkbenchWithFiles(app, [
      { name: 'original.pdf', buffer: original.buffer },
      { name: 'edited.pdf', buffer: edited.buffer },
      { name: 'before.pdf', buffer: before.buffer },
      { name: 'after.pdf', buffer: after.buffer },
    ]);
    const warnings: string[] = [];
    page.on('console', (message) => message.type() === 'warning' && warnings.push(message.text()));
    await openCompare(page, 'after.pdf');
    // The tool's threads start as it opens, before Compare is pressed: the text readers and the diff worker.
    const threads = () => page.workers().map((w) => /(engineTextWorker|compareWorker)/.exec(w.url())?.[1]).filter(Boolean);
    await expect.poll(() => new Set(threads())).toEqual(new Set(['engineTextWorker', 'compareWorker']));
    // In a 1024 × 700 window every control of the panel lies within the panel.
    const viewport = page.viewportSize();
    await page.setViewportSize({ width: 1024, height: 700 });
    const clipped = () =>
      page.evaluate(() => {
        const panel = document.querySelector('[data-testid="tool-panel"]')!.getBoundingClientRect();
        return [...document.querySelectorAll<HTMLElement>('[data-testid="tool-panel"] :is(button, input, select, label)')]
          .filter((el) => el.offsetParent !== null)
          .filter((el) => {
            const r = el.getBoundingClientRect();
            return r.width > 0 && (r.left < panel.left - 1 || r.right > panel.right + 1);
          })
          .map((el) => el.getAttribute('data-testid') ?? el.textContent);
      });
    await expect.poll(clipped, { timeout: 5_000 }).toEqual([]);
    if (viewport) await page.setViewportSize(viewport);

    // The same file twice cannot be compared.
    await choose(page, 'original.pdf', 'original.pdf');
    expect(await page.getByTestId('compare-run').isDisabled()).toBe(true);

    await choose(page, 'original.pdf', 'edited.pdf');
    await page.getByTestId('compare-run').click();
    await page.getByTestId('compare-text-view').waitFor({ timeout: 30_000 });
    await expect.poll(() => page.getByTestId('compare-status').textContent()).toMatch(/^Comparison ready \(\d+ ms\)$/);
    expect(await page.locator('.workbench-bar__views [aria-selected="true"]').textContent()).toBe('Compare view');

    // The engine's readers read both files (no step back to the parser).
    expect(warnings.filter((w) => w.includes('[compare]'))).toEqual([]);
    expect(await changeList(page, 'base')).toEqual(['brown']);
    expect(await changeList(page, 'comparison')).toEqual(['red', 'here']);
    expect(await page.getByTestId('compare-base-changes').textContent()).toBe('Deletions (1)');
    expect(await page.getByTestId('compare-comparison-changes').textContent()).toBe('Additions (2)');

    // The highlight of "brown" sits on the word on the original's page.
    const highlight = page.getByTestId('compare-highlight-base');
    expect(await highlight.count()).toBe(1);
    expect(await page.getByTestId('compare-highlight-comparison').count()).toBe(2);
    const sheet = page.locator('[data-testid="compare-pane-base"] .compare-page__sheet').first();
    await sheet.locator('img').waitFor({ timeout: 30_000 });
    const [box, sheetBox] = [await highlight.boundingBox(), await sheet.boundingBox()];
    const wordLeft = (LINE_X + original.lineWidth('The quick ')) / PAGE.width;
    const wordRight = (LINE_X + original.lineWidth('The quick brown')) / PAGE.width;
    const centre = (box!.x + box!.width / 2 - sheetBox!.x) / sheetBox!.width;
    expect(centre).toBeGreaterThan(wordLeft);
    expect(centre).toBeLessThan(wordRight);
    const middleY = (box!.y + box!.height / 2 - sheetBox!.y) / sheetBox!.height;
    expect(middleY).toBeGreaterThan(1 - (250 + SIZE) / PAGE.height);
    expect(middleY).toBeLessThan(1 - 250 / PAGE.height + 0.02);

    // The summary file names both documents and counts the changes.
    const [download] = await Promise.all([page.waitForEvent('download'), page.getByTestId('compare-download').click()]);
    expect(download.suggestedFilename()).toMatch(/^compare-summary-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d-\d{3}Z\.json$/);
    const saved = path.join(app.workDir(), 'summary.json');
    await download.saveAs(saved);
    const summary = JSON.parse(await readFile(saved, 'utf8'));
    expect(summary).toMatchObject({ base: { name: 'original.pdf' }, comparison: { name: 'edited.pdf' }, totals: { added: 2, removed: 1 } });
    expect(summary.changes).toEqual([
      { base: { text: 'brown', page: 1, paragraph: 1 }, comparison: { text: 'red', page: 1, paragraph: 1 } },
      { base: null, comparison: { text: 'here', page: 1, paragraph: 2 } },
    ]);

    // The view's bar buttons in their order; reset is off at zoom 1. Zoomed in and unlinked, Down moves both panes.
    const bar = (id: string) => page.locator(`[data-button-id="${id}"]`);
    expect(await page.locator('[data-section="top"] [data-button-id^="compare-"]').evaluateAll((els) => els.map((e) => e.getAttribute('data-button-id')))).toEqual([
      'compare-toggle-layout',
      'compare-zoom-out',
      'compare-zoom-in',
      'compare-reset-view',
      'compare-toggle-scroll-link',
    ]);
    expect(await bar('compare-reset-view').isDisabled()).toBe(true);
    for (let i = 0; i < 30; i++) await bar('compare-zoom-in').click();
    expect(await bar('compare-reset-view').isDisabled()).toBe(false);
    await bar('compare-toggle-scroll-link').click();
    expect(await bar('compare-toggle-scroll-link').getAttribute('aria-label')).toBe('Link scroll');
    const tops = () => page.locator('.compare-pane__scroll').evaluateAll((els) => els.map((e) => e.scrollTop));
    expect(await tops()).toEqual([0, 0]);
    await page.locator('body').press('ArrowDown');
    await expect.poll(tops).toEqual([80, 80]);
    await bar('compare-reset-view').click();
    await expect.poll(() => bar('compare-reset-view').isDisabled()).toBe(true);

    // Pixel mode: the square's old place is marked in the removed colour, its new place in the added colour.
    await page.getByRole('radio', { name: 'Pixels' }).click();
    await choose(page, 'before.pdf', 'after.pdf');
    await page.getByTestId('compare-run').click();
    await page.getByTestId('compare-pixel-view').waitFor({ timeout: 60_000 });
    expect(await page.getByTestId('compare-pixel-summary').textContent()).toContain('1/1 pages changed');
    const diff = page.getByTestId('compare-pixel-diff');
    await diff.waitFor();
    // The squares' centres: x 80 and 280 of 400, y 220 of 300 from the top.
    const [old, moved, text] = await imageColours(diff, [[80 / 400, 220 / 300], [280 / 400, 220 / 300], [0.5, 0.5]]);
    const near = (rgbValue: number[], target: number[]) => rgbValue.slice(0, 3).every((v, i) => Math.abs(v - target[i]) < 40);
    expect(near(old, [255, 59, 48])).toBe(true);
    expect(near(moved, [52, 199, 89])).toBe(true);
    expect(near(text, [255, 255, 255])).toBe(true);
    expect(errors).toEqual([]);
  });

  it('with 400 pages: the rendering notice counts pages, a jump ahead is not rendered yet, and a pinch zooms one side', async () => {
    const book = async (word: string) => {
      const doc = await PDFDocument.create();
      const font = await doc.embedFont(StandardFonts.Helvetica);
      for (let i = 1; i <= 400; i++) doc.addPage([120, 80]).drawText(`Leaf ${i} ${i === 1 ? word : 'same'}`, { x: 10, y: 40, size: 10, font });
      return Buffer.from(await doc.save());
    };
    const { page, errors } = await openWorkbenchWithFiles(app, [
      { name: 'book-a.pdf', buffer: await book('alpha') },
      { name: 'book-b.pdf', buffer: await book('beta') },
    ]);
    await openCompare(page, 'book-b.pdf');
    await choose(page, 'book-a.pdf', 'book-b.pdf');
    await page.getByTestId('compare-run').click();
    await page.getByTestId('compare-text-view').waitFor({ timeout: 60_000 });
    // Page 399 is far beyond the first batches of images.
    await page.getByTestId('compare-page-jump').fill('399');
    await page.getByText('Page not rendered yet', { exact: true }).waitFor({ timeout: 10_000 });
    const notice = page.locator('.toast-item', { hasText: "At least one of these PDFs are very large, scrolling won't be smooth until the rendering is complete" });
    await notice.waitFor({ timeout: 30_000 });
    await notice.getByRole('button', { name: 'Toggle details' }).click();
    expect(await notice.locator('.toast-body').textContent()).toMatch(/^\d+\/400 • \d+\/400 pages rendered$/);
    expect(await notice.locator('.toast-progress-bar').count()).toBe(1);

    // Two fingers moving from 100 px to 200 px apart zoom the original by 1 + (2 − 1) × 0.6; the edited side stays.
    const widths = () => Promise.all(['base', 'comparison'].map(async (side) => (await page.locator(`[data-testid="compare-pane-${side}"] .compare-page`).first().boundingBox())!.width));
    const [baseBefore, comparisonBefore] = await widths();
    await page.locator('[data-testid="compare-pane-base"] .compare-pane__scroll').evaluate((el) => {
      const touch = (identifier: number, clientX: number) => new Touch({ identifier, target: el, clientX, clientY: 200 });
      const send = (type: string, touches: Touch[]) => el.dispatchEvent(new TouchEvent(type, { touches, bubbles: true, cancelable: true }));
      send('touchstart', [touch(1, 100), touch(2, 200)]);
      send('touchmove', [touch(1, 50), touch(2, 250)]);
      send('touchend', []);
    });
    await expect.poll(async () => (await widths())[0] / baseBefore, { timeout: 5_000 }).toBeCloseTo(1.6, 1);
    expect((await widths())[1]).toBeCloseTo(comparisonBefore, 0);
    expect(errors).toEqual([]);
    await page.close();
  }, 180_000);

  it('two mostly unrelated long documents raise the dissimilarity notice, whose Stop ends the comparison', async () => {
    // About 16,000 words each, one word in ten shared: too few words for the up-front similarity check, enough
    // differences for the notice while the comparison runs.
    const words = async (prefix: string) => {
      const doc = await PDFDocument.create();
      const font = await doc.embedFont(StandardFonts.Helvetica);
      let n = 0;
      for (let p = 0; p < 20; p++) {
        const page = doc.addPage([612, 792]);
        for (let line = 0; line < 80; line++) {
          const text = [`same${(p * 80 + line).toString(36)}`, ...Array.from({ length: 9 }, () => `${prefix}${(n++).toString(36)}`)].join(' ');
          page.drawText(text, { x: 20, y: 770 - line * 9.5, size: 6, font });
        }
      }
      return Buffer.from(await doc.save());
    };
    const { page, errors } = await openWorkbenchWithFiles(app, [
      { name: 'letters.pdf', buffer: await words('qx') },
      { name: 'invoices.pdf', buffer: await words('zv') },
    ]);
    await openCompare(page, 'invoices.pdf');
    await choose(page, 'letters.pdf', 'invoices.pdf');
    await page.getByTestId('compare-run').click();
    const notice = page.locator('.toast-item', { hasText: 'These PDFs look highly different' });
    await notice.waitFor({ timeout: 120_000 });
    // Pressed at once: the run may end on its own soon after the notice, sooner than a click waits for the toast to
    // settle on a busy machine.
    await notice.getByRole('button', { name: 'Stop comparison' }).dispatchEvent('click');
    // The run ends, the notice closes, the choice is cleared and no result view opens.
    await notice.waitFor({ state: 'detached', timeout: 10_000 });
    await expect.poll(() => page.getByTestId('compare-run').textContent(), { timeout: 10_000 }).toBe('Compare');
    expect(await page.getByTestId('compare-original-select').inputValue()).toBe('');
    expect(await page.getByTestId('compare-edited-select').inputValue()).toBe('');
    expect(await page.getByTestId('compare-text-view').count()).toBe(0);
    expect(errors).toEqual([]);
    await page.close();
  }, 180_000);

  it('offers the recent files of the library that are not open, and opens the one chosen', async () => {
    const memo = await pdf(['Meeting on Monday at nine.']);
    const revised = await pdf(['Meeting on Tuesday at nine.']);
    // Both files go into this browser's library from the Files page; only the first is opened.
    const { page, errors } = await openAppPage(app, '/files?view=recent', { viewport: { width: 1400, height: 900 } });
    await page.getByTestId('files-page').waitFor();
    const upload = page.waitForEvent('filechooser');
    await page.locator('.files-toolbar').getByRole('button', { name: 'Upload' }).click();
    await (await upload).setFiles([
      { name: 'memo.pdf', buffer: memo.buffer, mimeType: 'application/pdf' },
      { name: 'memo revised.pdf', buffer: revised.buffer, mimeType: 'application/pdf' },
    ]);
    await page.locator('[data-testid="files-entry"]', { hasText: 'memo.pdf' }).dblclick();
    await page.getByTestId('viewer-host').waitFor({ timeout: 30_000 });

    await page.getByTestId('tool-search').first().fill('Compare');
    await page.locator('[data-testid="tool-entry"][data-tool-id="compare"] a').first().click();
    const select = page.getByTestId('compare-edited-select');
    const recentGroup = page.locator('[data-testid="compare-original-select"] optgroup[label="Recent files"]');
    await recentGroup.locator('option', { hasText: 'memo revised.pdf' }).waitFor({ state: 'attached', timeout: 30_000 });
    expect(await recentGroup.locator('option', { hasText: /^memo\.pdf$/ }).count()).toBe(0);

    await page.getByTestId('compare-original-select').selectOption({ label: 'memo.pdf' });
    await select.selectOption({ label: 'memo revised.pdf' });
    await expect.poll(() => page.getByTestId('compare-edited-name').textContent(), { timeout: 30_000 }).toBe('memo revised.pdf');
    await page.getByTestId('compare-run').click();
    await page.getByTestId('compare-text-view').waitFor({ timeout: 30_000 });
    await expect.poll(() => changeList(page, 'comparison'), { timeout: 30_000 }).toEqual(['Tuesday']);
    // The chosen file is open now, in the workbench's files.
    await page.getByTestId('compare-edited-remove').click();
    expect(await page.locator('[data-testid="compare-edited-select"] optgroup[label="Active Files"] option', { hasText: 'memo revised.pdf' }).count()).toBe(1);
    expect(errors).toEqual([]);
  });
});
