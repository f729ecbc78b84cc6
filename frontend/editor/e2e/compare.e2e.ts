// Comparing two PDFs in the running app: a word comparison lists and highlights exactly the changed words and
// offers its summary, and a pixel comparison marks a square that moved.
import { describe, expect, it } from 'vitest';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { PDFDocument, StandardFonts, rgb } from 'pdf-lib';
import { openAppPage, openWorkbenchWithFiles, useAppWithProcessingServer } from './harness';
import { findOrBuildServerJar } from './processingServer';
import { imageColours } from './pageImage';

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
    await page.getByTestId('tool-search').first().fill('Compare');
    await page.locator('[data-testid="tool-entry"][data-tool-id="compare"] a').first().click();
    await page.locator('[data-testid="tool-panel"][data-tool-id="compare"]').waitFor();
    await page.locator('[data-testid="compare-original-select"] option', { hasText: 'after.pdf' }).waitFor({ state: 'attached', timeout: 30_000 });

    // The same file twice cannot be compared.
    await choose(page, 'original.pdf', 'original.pdf');
    expect(await page.getByTestId('compare-run').isDisabled()).toBe(true);

    await choose(page, 'original.pdf', 'edited.pdf');
    await page.getByTestId('compare-run').click();
    await page.getByTestId('compare-text-view').waitFor({ timeout: 30_000 });
    await expect.poll(() => page.getByTestId('compare-status').textContent()).toMatch(/^Comparison ready \(\d+ ms\)$/);
    expect(await page.locator('.workbench-bar__views [aria-selected="true"]').textContent()).toBe('Compare view');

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
    expect(await bar('compare-reset-view').isDisabled()).toBe(true);

    // Pixel mode: the square's old place is marked in the removed colour, its new place in the added colour.
    await page.getByRole('radio', { name: 'Pixels' }).click();
    await choose(page, 'before.pdf', 'after.pdf');
    await page.getByTestId('compare-run').click();
    await page.getByTestId('compare-pixel-view').waitFor({ timeout: 60_000 });
    expect(await page.getByTestId('compare-pixel-summary').textContent()).toContain('1/1 pages changed');
    const diff = page.getByTestId('compare-pixel-diff');
    await diff.waitFor();
    // The squares' centres: x 80 and 280 of 400, y 220 of 300 from the top.
    const [old, moved, text] = (await imageColours(diff, [[80 / 400, 220 / 300], [280 / 400, 220 / 300], [0.5, 0.5]])).colours;
    const near = (rgbValue: number[], target: number[]) => rgbValue.slice(0, 3).every((v, i) => Math.abs(v - target[i]) < 40);
    expect(near(old, [255, 59, 48])).toBe(true);
    expect(near(moved, [52, 199, 89])).toBe(true);
    expect(near(text, [255, 255, 255])).toBe(true);
    expect(errors).toEqual([]);
  });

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
