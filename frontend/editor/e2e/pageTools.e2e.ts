// The page tools in the running app against the real processing server: merge after sorting by name, split by
// page numbers, crop and a multi-page layout; each result checked as a file (pages, sizes, text) and as a version.
// A scanned batch is split at its divider sheets (a QR code and nothing else).
import { describe, expect, it } from 'vitest';
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { PDFDocument, StandardFonts } from 'pdf-lib';
import type { Page } from 'playwright-core';
import { openWorkbenchWithFiles, saveDownload, useAppWithProcessingServer } from './harness';
import { findOrBuildServerJar } from './processingServer';
import { taggedPdf } from './rawPdf';

/** A4 pages: null is a divider sheet (a QR code alone), other entries a page of text. */
async function dividedBatch(pages: (string | null)[]): Promise<Buffer> {
  const qr = spawnSync('qrencode', ['-s', '8', '-o', '-', 'next document']);
  const doc = await PDFDocument.create();
  const code = await doc.embedPng(qr.stdout);
  const font = await doc.embedFont(StandardFonts.Helvetica);
  for (const text of pages) {
    const page = doc.addPage([595, 842]);
    if (text === null) page.drawImage(code, { x: 197, y: 321, width: 200, height: 200 });
    else for (let y = 780; y > 300; y -= 20) page.drawText(`${text} the quick brown fox jumps over the lazy dog`, { x: 60, y, size: 12, font });
  }
  return Buffer.from(await doc.save());
}

interface Row {
  id: string;
  name: string;
  open: boolean;
  version: number;
  history: string;
}

const rows = (page: Page): Promise<Row[]> =>
  page.$$eval('[data-testid="file-sidebar-item"]', (items) =>
    items.map((li) => ({
      id: li.getAttribute('data-file-id') ?? '',
      name: li.querySelector('.file-sidebar__name')?.textContent ?? '',
      open: li.hasAttribute('data-open'),
      version: Number(li.getAttribute('data-version')),
      history: li.getAttribute('data-history') ?? '',
    })),
  );

async function waitForRows(page: Page, check: (list: Row[]) => boolean): Promise<Row[]> {
  let list: Row[] = [];
  const deadline = Date.now() + 30_000;
  while (!check((list = await rows(page)))) {
    if (Date.now() > deadline) throw new Error(`the file list never matched: ${JSON.stringify(list)}`);
    await page.waitForTimeout(150);
  }
  return list;
}

const jar = await findOrBuildServerJar();

describe.skipIf(!jar)('page tools in the running app', () => {
  const app = useAppWithProcessingServer(jar!, 'ludrin-page-tools-');

  /** The result shown in the review, downloaded and looked at with poppler. */
  async function download(page: Page, name: string): Promise<{ pages: number; size: string; text: string }> {
    const saved = path.join(app.workDir(), name);
    await saveDownload(page, () => page.click('[data-testid="tool-download"]'), saved);
    const info = spawnSync('pdfinfo', [saved], { encoding: 'utf8' }).stdout;
    const text = spawnSync('pdftotext', ['-layout', saved, '-'], { encoding: 'utf8' }).stdout;
    expect(spawnSync('qpdf', ['--check', saved]).status).toBe(0);
    return {
      pages: Number(/Pages:\s+(\d+)/.exec(info)?.[1]),
      size: /Page size:\s+([\d.]+ x [\d.]+)/.exec(info)?.[1] ?? '',
      text: text.replace(/\s+/g, ' ').trim(),
    };
  }

  async function openTool(page: Page, id: string, name: string) {
    const back = page.getByRole('button', { name: 'Back to all tools' });
    if (await back.isVisible()) await back.click();
    await page.getByTestId('tool-search').first().fill(name);
    await page.locator(`[data-testid="tool-entry"][data-tool-id="${id}"] a`).first().click();
    await page.locator(`[data-testid="tool-panel"][data-tool-id="${id}"]`).waitFor();
  }

  async function run(page: Page, id: string) {
    const button = page.locator(`[data-testid="${id}-run"]:not([disabled])`);
    await button.waitFor({ timeout: 30_000 });
    await button.click();
    await page.locator('[data-testid="tool-review"] [data-testid="tool-undo"]').waitFor({ timeout: 60_000 });
  }

  async function view(page: Page, name: string) {
    await page.locator('[data-testid="file-sidebar-item"]', { hasText: name }).locator('.file-sidebar__open').click();
    await waitForRows(page, (list) => list.some((r) => r.name === name && r.open));
  }

  it('merges files sorted by name, splits the result, crops a part and lays pages out several to a sheet', async () => {
    const page = await app.browser().context.newPage();
    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(app.server().url + '/');
    await page.getByTestId('workbench-landing').waitFor();
    const chooser = page.waitForEvent('filechooser');
    await page.getByRole('button', { name: 'Upload from computer', exact: true }).click();
    await (await chooser).setFiles([
      { name: 'report10.pdf', mimeType: 'application/pdf', buffer: taggedPdf('Ten', 2) },
      { name: 'report2.pdf', mimeType: 'application/pdf', buffer: taggedPdf('Two', 1) },
    ]);
    await waitForRows(page, (list) => list.length === 2);

    // Merge: several files are chosen in the file editor; "Sort" by file name puts report2 first.
    await page.locator('.workbench-bar__views [data-view="fileEditor"]').click();
    await openTool(page, 'merge', 'Merge');
    await page.getByTestId('merge-sort-asc').click();
    await run(page, 'merge');
    const merged = await download(page, 'merged.pdf');
    expect(merged.pages).toBe(3);
    expect(merged.text).toMatch(/Two page 1.*Ten page 1.*Ten page 2/);
    // A new file of its own; the two inputs leave the workbench and stay in the library.
    const afterMerge = await waitForRows(page, (list) => list.some((r) => r.name === 'merged_report2.pdf'));
    const mergedRow = afterMerge.find((r) => r.name === 'merged_report2.pdf')!;
    expect(mergedRow).toMatchObject({ version: 1, history: '' });

    // Split after page 1 of the merged file: the archive becomes two files of their own.
    await view(page, mergedRow.name);
    await openTool(page, 'split', 'Split');
    await page.locator('[data-testid="split-method"] [role="radio"]', { hasText: 'By page numbers' }).click();
    await page.getByTestId('split-pages').fill('1');
    await run(page, 'split');
    const afterSplit = await waitForRows(page, (list) => list.filter((r) => r.name.startsWith('merged_report2_')).length === 2);
    const parts = afterSplit.filter((r) => r.name.startsWith('merged_report2_')).map((r) => r.name).sort();
    expect(parts).toEqual(['merged_report2_1.pdf', 'merged_report2_2.pdf']);

    // Crop the second part to a 300 x 200 point area: a new version of that file.
    await view(page, 'merged_report2_2.pdf');
    const before = (await rows(page)).find((r) => r.name === 'merged_report2_2.pdf')!;
    await openTool(page, 'crop', 'Crop');
    await page.getByTestId('crop-area').waitFor();
    await page.getByTestId('crop-width').fill('300');
    await page.getByTestId('crop-height').fill('200');
    await run(page, 'crop');
    const cropped = await download(page, 'cropped.pdf');
    expect(cropped).toMatchObject({ pages: 2, size: '300 x 200' });
    const afterCrop = await waitForRows(page, (list) => list.some((r) => r.name === 'merged_report2_2.pdf' && r.history.endsWith('crop')));
    const croppedRow = afterCrop.find((r) => r.name === 'merged_report2_2.pdf')!;
    expect(croppedRow.version).toBe(before.version + 1);
    expect(croppedRow.id).not.toBe(before.id);

    // Two pages to a sheet: the two cropped pages share one A4 sheet, side by side.
    await openTool(page, 'pageLayout', 'Multi-Page Layout');
    await page.locator('[data-testid="layout-per-sheet"] [role="radio"]', { hasText: '2' }).click();
    await run(page, 'pageLayout');
    const laidOut = await download(page, 'layout.pdf');
    expect(laidOut.pages).toBe(1);
    expect(laidOut.size).toBe('595.28 x 841.89');
    const afterLayout = await waitForRows(page, (list) => list.some((r) => r.name === 'merged_report2_2.pdf' && r.history.endsWith('crop,pageLayout')));
    expect(afterLayout.find((r) => r.name === 'merged_report2_2.pdf')!.version).toBe(croppedRow.version + 1);

    expect(errors).toEqual([]);
    expect(app.browser().offline).toEqual([]);
    await page.close();
  });

  it.skipIf(!existsSync('/usr/bin/qrencode') || !existsSync('/usr/bin/zbarimg'))('splits a scanned batch at its divider sheets', async () => {
    const { page, errors } = await openWorkbenchWithFiles(app, [{ name: 'batch.pdf', buffer: await dividedBatch(['Alpha', null, 'Beta', 'Beta too', null, 'Gamma']) }]);
    await waitForRows(page, (list) => list.some((r) => r.name === 'batch.pdf' && r.open));
    await openTool(page, 'split', 'Split');
    await page.locator('[data-testid="split-method"] [role="radio"]', { hasText: 'By divider pages' }).click();
    await run(page, 'split');
    const parts = await waitForRows(page, (list) => list.filter((r) => r.name.startsWith('batch_')).length === 3);
    expect(parts.map((r) => r.name).filter((n) => n.startsWith('batch_')).sort()).toEqual(['batch_1.pdf', 'batch_2.pdf', 'batch_3.pdf']);
    expect(errors).toEqual([]);
    await page.close();
  });
});
