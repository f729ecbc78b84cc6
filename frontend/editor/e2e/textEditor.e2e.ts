// The text editor in the running app: a workbench file opened in the editor, one line retyped, a word replaced
// through the find bar, a new text box resized in the inspector and copied and pasted, an image added, the zoom stepped by the wheel and
// fitted to the width, a cell of a recognised table retyped, the table taken on as an editable table and its last
// row deleted, saved as the file's next version and downloaded;
// poppler reads the edits back and qpdf finds the file sound. A second file shows the Document tab's fonts, a guide
// drawn from a ruler and removed, spell checking in the chosen language, a dropped PDF opened after the discard question,
// and the phone's sheets. A table added on an empty page is typed in and grows by a row. Three runs are aligned,
// distributed and upper-cased in single undo steps and written in italic and in a device font. A header drawn by a
// form XObject two pages share is retyped on one page only, paragraph lines are aligned, shapes are moved and
// deleted, and annotation boxes say why they cannot be edited.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { PDFDocument, StandardFonts } from 'pdf-lib';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { pixelAt, rawPdf, wordBoxes } from '../src/text-editor/testing/editorFixtures';
import { openWorkbenchWithFiles, saveDownload, useSignedInApp } from './harness';
import { newestVersion } from './viewerPage';

async function reportPdf(): Promise<Buffer> {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  const first = doc.addPage([612, 792]);
  first.drawText('Quarterly report draft', { x: 72, y: 700, size: 24, font });
  first.drawText('Prepared by the finance team', { x: 72, y: 660, size: 14, font });
  const second = doc.addPage([612, 792]);
  second.drawText('Second page stays as it was', { x: 72, y: 700, size: 14, font });
  [['Item', 'Price'], ['Apples', '3.20'], ['Pears', '4.10']].forEach((row, r) =>
    row.forEach((cell, c) => second.drawText(cell, { x: 72 + c * 200, y: 600 - r * 24, size: 12, font })),
  );
  return Buffer.from(await doc.save());
}

let workDir: string;
beforeAll(async () => {
  workDir = await mkdtemp(path.join(tmpdir(), 'text-editor-e2e-'));
});
afterAll(async () => {
  if (workDir) await rm(workDir, { recursive: true, force: true });
});

const run = (page: Page, text: string) => page.locator(`[data-testid="text-editor-run"][data-text="${text}"]`);

/** Chooses the editor tool and waits for its first page. */
async function openEditor(page: Page): Promise<void> {
  const entry = page.locator('[data-testid="tool-entry"][data-tool-id="pdfTextEditor"] a');
  if ((await entry.count()) === 0) await page.getByRole('button', { name: 'View all tools' }).click();
  await entry.first().click();
  await page.getByTestId('text-editor').waitFor({ timeout: 30_000 });
  await page.locator('[data-testid="text-editor-page"][data-page="1"][data-rendered="true"]').waitFor({ timeout: 30_000 });
}

describe('text editor in Chromium', () => {
  const app = useSignedInApp();

  it('edits a line and replaces a word of a workbench file, saves it as the next version and downloads what poppler reads back', async () => {
    const { page, errors } = await openWorkbenchWithFiles(app, [{ name: 'Report.PDF', buffer: await reportPdf() }]);
    await openEditor(page);

    // OCR is offered in the toolbar (run by the server's OCR tool when the server has it).
    await page.getByTestId('text-editor-run-ocr').waitFor();

    // Zoom: the command key with the wheel zooms in, and the page can be fitted to the stage's width.
    const zoomLabel = page.getByTestId('text-editor-zoom');
    await page.getByTestId('text-editor-stage').hover();
    await page.keyboard.down('Control');
    await page.mouse.wheel(0, -100);
    await page.keyboard.up('Control');
    await expect.poll(async () => parseInt((await zoomLabel.textContent()) ?? '', 10)).toBeGreaterThan(100);
    const wheeled = await zoomLabel.textContent();
    await page.getByTestId('text-editor-fit-width').click();
    await expect.poll(() => zoomLabel.textContent()).not.toBe(wheeled);
    await page.getByRole('button', { name: '100%' }).click();
    await expect.poll(() => zoomLabel.textContent()).toBe('100%');
    // F1 lists the shortcuts; Escape closes the list.
    await page.getByTestId('text-editor').focus();
    await page.keyboard.press('F1');
    await page.getByTestId('text-editor-shortcuts').getByText('Paste the clipboard text as a new text box').waitFor();
    await page.keyboard.press('Escape');
    await page.getByTestId('text-editor-shortcuts').waitFor({ state: 'detached' });

    await run(page, 'Quarterly report draft').click();
    await run(page, 'Quarterly report draft').click();
    const input = page.getByTestId('text-editor-run-input');
    await input.waitFor();
    await input.fill('Quarterly report final');
    await input.press('Escape');
    await run(page, 'Quarterly report final').waitFor();
    await expect.poll(() => page.getByTestId('text-editor-file-name').textContent()).toContain('(unsaved)');

    await page.getByTestId('text-editor-find-toggle').click();
    const find = page.getByTestId('text-editor-find');
    await find.getByPlaceholder('Find').fill('FINANCE');
    await expect.poll(() => page.getByTestId('text-editor-find-count').textContent()).toBe('1 of 1');
    await find.getByPlaceholder('Replace with').fill('audit');
    await find.getByRole('button', { name: 'Replace all' }).click();
    await expect.poll(() => page.getByTestId('text-editor-replaced').textContent()).toBe('1 replaced');
    await run(page, 'Prepared by the audit team').waitFor();

    // Add text: the next click on the page places "New text" there, open for typing: what is typed replaces it.
    await page.getByTestId('text-editor-add-text').click();
    const first = page.locator('[data-testid="text-editor-page"][data-page="1"]');
    await first.click({ position: { x: 100, y: 400 } });
    await page.keyboard.type('Budget note');
    await page.keyboard.press('Escape');
    await run(page, 'Budget note').waitFor();
    // A plain drag on the box moves it with the pointer (it does not open it for typing).
    const placedText = (await run(page, 'Budget note').boundingBox())!;
    await page.mouse.move(placedText.x + placedText.width / 2, placedText.y + placedText.height / 2);
    await page.mouse.down();
    await page.mouse.move(placedText.x + placedText.width / 2 + 60, placedText.y + placedText.height / 2 + 40, { steps: 5 });
    await page.mouse.up();
    await expect
      .poll(async () => {
        const b = (await run(page, 'Budget note').boundingBox())!;
        return Math.max(Math.abs(b.x - placedText.x - 60), Math.abs(b.y - placedText.y - 40));
      })
      .toBeLessThan(2);
    expect(await page.getByTestId('text-editor-run-input').count()).toBe(0);
    // The moved run is selected; in the inspector a larger font size is one undoable step.
    const before = (await run(page, 'Budget note').boundingBox())!.height;
    const size = page.getByTestId('text-editor-font-size');
    await size.fill('24');
    await size.press('Enter');
    await expect.poll(async () => (await run(page, 'Budget note').boundingBox())!.height).toBeGreaterThan(before * 1.5);
    // Copy and paste of the selected run (with the focus back on the editor): a second run with its text, below it.
    await page.getByTestId('text-editor').focus();
    await page.keyboard.press('Control+c');
    await page.keyboard.press('Control+v');
    await expect.poll(() => run(page, 'Budget note').count()).toBe(2);
    // Add image: a PNG goes in the middle of the page; a file that is no image is refused with a message.
    const png = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==', 'base64');
    const imageInput = page.getByTestId('text-editor-image-input');
    await imageInput.setInputFiles({ name: 'notes.txt', mimeType: 'image/png', buffer: Buffer.from('not an image') });
    await expect.poll(() => page.getByTestId('text-editor-error').textContent()).toBe('Could not decode the selected image.');
    await imageInput.setInputFiles({ name: 'dot.png', mimeType: 'image/png', buffer: png });
    await page.getByTestId('text-editor-error').waitFor({ state: 'detached' });
    // Dragged by its top right corner, the image moves with the pointer.
    const image = page.locator('[data-testid="text-editor-page"][data-page="1"] [data-testid="text-editor-image"]');
    await image.scrollIntoViewIfNeeded();
    const placed = (await image.boundingBox())!;
    await page.mouse.move(placed.x + placed.width - 4, placed.y + 4);
    await page.mouse.down();
    await page.mouse.move(placed.x + placed.width + 26, placed.y + 24, { steps: 4 });
    await page.mouse.up();
    await expect
      .poll(async () => {
        const b = (await image.boundingBox())!;
        return Math.max(Math.abs(b.x - placed.x - 30), Math.abs(b.y - placed.y - 20));
      })
      .toBeLessThan(1.5);

    // The price list on page 2 is recognised as a table; a click on it selects its text, and a cell is retyped.
    const table = page.locator('[data-testid="text-editor-page"][data-page="2"] [data-testid="text-editor-table"]');
    await table.scrollIntoViewIfNeeded();
    await table.click({ position: { x: 3, y: 3 } });
    await expect.poll(() => page.locator('[data-testid="text-editor-page"][data-page="2"] .pte-run-selected').count()).toBeGreaterThanOrEqual(2);
    const price = page.locator('[data-testid="text-editor-page"][data-page="2"] [data-testid="text-editor-run"][data-text*="3.20"]');
    await price.dblclick();
    const cell = page.getByTestId('text-editor-run-input');
    await cell.fill((await cell.inputValue()).replace('3.20', '3.50'));
    await cell.press('Escape');
    await page.locator('[data-testid="text-editor-run"][data-text*="3.50"]').waitFor();
    // With the whole table selected, it is taken on as an editable table and its last row is deleted.
    await table.click({ position: { x: 3, y: 3 } });
    await page.getByTestId('text-editor-table-adopt').click();
    await page.locator('[data-testid="text-editor-table"][data-editing="true"]').waitFor();
    await page.getByTestId('text-editor-table-delete-row').click();
    await expect.poll(() => page.locator('[data-testid="text-editor-page"][data-page="2"] [data-testid="text-editor-run"][data-text*="Pears"]').count()).toBe(0);

    await page.getByTestId('text-editor-save').click();
    await expect.poll(() => page.getByTestId('text-editor-file-name').textContent()).toBe('Report_edited.pdf');
    expect(await page.getByTestId('text-editor-error').count()).toBe(0);

    const saved = path.join(workDir, 'edited-text.pdf');
    const download = await saveDownload(page, () => page.getByRole('button', { name: 'Download', exact: true }).click(), saved);
    // Nothing changed since the save: the download is the saved version itself, under its own name, and no
    // further version is made.
    expect(download.suggestedFilename()).toBe('Report_edited.pdf');
    expect(readFileSync(saved).toString('base64')).toBe(await newestVersion(page, 'Report_edited', 2));
    expect(await newestVersion(page, 'Report', 3)).toBeNull();
    execFileSync('qpdf', ['--check', saved], { timeout: 20_000 });
    const images = execFileSync('pdfimages', ['-list', saved], { timeout: 20_000 }).toString().trim().split('\n').slice(2);
    // Page 1 holds one image of 1 x 1 pixels (with its transparency as a soft mask).
    expect(images.map((line) => line.trim().split(/\s+/).slice(0, 5)).filter((row) => row[2] === 'image')).toEqual([['1', '0', 'image', '1', '1']]);
    const pages = execFileSync('pdftotext', [saved, '-'], { timeout: 20_000 }).toString().split('\f');
    expect(pages[0]).toContain('Quarterly report final');
    expect(pages[0]).not.toContain('draft');
    expect(pages[0]).toContain('Prepared by the audit team');
    expect(pages[0]).toContain('Budget note');
    expect(pages[1]).toContain('Second page stays as it was');
    expect(pages[1]).toMatch(/Apples\s+3\.50/);
    expect(pages[1]).not.toContain('3.20');
    expect(pages[1]).not.toMatch(/Pears|4\.10/);
    expect(errors).toEqual([]);
  }, 120_000);

  it('lists the fonts, draws guides from the rulers, checks spelling, opens a dropped PDF after asking, and fits a phone', async () => {
    const subset = await readFile(new URL('../src/text-editor/testing/subset-font.pdf', import.meta.url));
    const { page, errors } = await openWorkbenchWithFiles(app, [{ name: 'Subset.pdf', buffer: subset }]);
    await openEditor(page);

    // The Document tab: the subset font with the letters it lacks, and the settings.
    await page.getByTestId('text-editor-side').getByRole('button', { name: 'Document', exact: true }).click();
    const font = page.locator('[data-testid="text-editor-font"][data-name="DejaVuSerif"]');
    await expect.poll(() => font.getAttribute('data-status')).toBe('subset');
    expect(await font.getByTestId('text-editor-font-missing').textContent()).toMatch(/^Missing: [A-Z]*[a-z]*[0-9]+$/);
    expect(await page.getByTestId('text-editor-fonts-summary').textContent()).toContain('1 with gaps');
    expect(await page.getByTestId('text-editor-count-pages').textContent()).toBe('1');

    // A guide dragged out of the top ruler lies across the page; dragged back onto the ruler it goes.
    await page.getByText('Rulers and guides').click();
    const ruler = (await page.getByTestId('text-editor-ruler-h').boundingBox())!;
    await page.mouse.move(ruler.x + 60, ruler.y + 7);
    await page.mouse.down();
    await page.mouse.move(ruler.x + 60, ruler.y + 90, { steps: 4 });
    await page.mouse.up();
    const guide = page.getByTestId('text-editor-guide');
    await expect.poll(() => guide.getAttribute('data-axis')).toBe('y');
    expect(await guide.getAttribute('title')).toMatch(/^Alignment guide at [\d.]+ pt - drag onto a ruler to remove$/);
    const line = (await guide.boundingBox())!;
    await page.mouse.move(line.x + 100, line.y + 3);
    await page.mouse.down();
    await page.mouse.move(line.x + 100, ruler.y + 5, { steps: 4 });
    await page.mouse.up();
    await expect.poll(() => guide.count()).toBe(0);

    // A guide from the side ruler; the selected run dragged by its border to 3 px short of it snaps onto it.
    const side = (await page.getByTestId('text-editor-ruler-v').boundingBox())!;
    const sheet = (await page.locator('[data-testid="text-editor-page"][data-page="1"]').boundingBox())!;
    await page.mouse.move(side.x + 7, side.y + 40);
    await page.mouse.down();
    await page.mouse.move(sheet.x + 150, side.y + 40, { steps: 4 });
    await page.mouse.up();
    const upright = page.locator('[data-testid="text-editor-guide"][data-axis="x"]');
    const guideX = (await upright.boundingBox())!.x + 3;
    const text = page.locator('[data-testid="text-editor-run"]').first();
    await text.click();
    const left = (await text.boundingBox())!.x;
    const border = (await page.getByTestId('text-editor-run-move').boundingBox())!;
    await page.mouse.move(border.x + 3, border.y + border.height / 2);
    await page.mouse.down();
    await page.mouse.move(border.x + 3 + guideX - 3 - left, border.y + border.height / 2, { steps: 4 });
    await page.mouse.up();
    await expect.poll(async () => Math.abs((await text.boundingBox())!.x - guideX)).toBeLessThan(1.5);
    // Dragged with Ctrl by its body, away and then back to 3 px short of the guide: it snaps again, and
    // undo takes back that one drag only.
    const ctrlDrag = async (by: number) => {
      const at = (await text.boundingBox())!;
      await page.keyboard.down('Control');
      await page.mouse.move(at.x + at.width / 2, at.y + at.height / 2);
      await page.mouse.down();
      await page.mouse.move(at.x + at.width / 2 + by, at.y + at.height / 2, { steps: 4 });
      await page.mouse.up();
      await page.keyboard.up('Control');
    };
    await ctrlDrag(40);
    await expect.poll(async () => Math.abs((await text.boundingBox())!.x - guideX - 40)).toBeLessThan(1.5);
    await ctrlDrag(-37);
    await expect.poll(async () => Math.abs((await text.boundingBox())!.x - guideX)).toBeLessThan(1.5);
    await page.getByTestId('text-editor').focus();
    await page.keyboard.press('Control+z');
    await expect.poll(async () => Math.abs((await text.boundingBox())!.x - guideX - 40)).toBeLessThan(1.5);

    // Spell checking in German applies to the text box being edited, and the choice is kept.
    await page.getByTestId('text-editor-side').getByRole('button', { name: 'Document', exact: true }).click();
    await page.getByText('Check spelling as you type').click();
    await page.getByTestId('text-editor-spellcheck-language').selectOption('de');
    await page.locator('[data-testid="text-editor-run"]').first().dblclick();
    const input = page.getByTestId('text-editor-run-input');
    expect([await input.getAttribute('spellcheck'), await input.getAttribute('lang')]).toEqual(['true', 'de']);
    expect(await page.evaluate(() => localStorage.getItem('vantorel.pdfTextEditor.spellcheck'))).toBe('{"enabled":true,"lang":"de"}');
    await input.press('End');
    await input.pressSequentially('x');
    await input.press('Escape');
    await expect.poll(() => page.getByTestId('text-editor-file-name').textContent()).toContain('(unsaved)');

    // A PDF dropped on the stage: the unsaved edit is not thrown away without asking; then it opens.
    const dropped = (await reportPdf()).toString('base64');
    await page.getByTestId('text-editor-stage').evaluate((stage, b64) => {
      const data = new DataTransfer();
      data.items.add(new File([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], 'Dropped.pdf', { type: 'application/pdf' }));
      stage.dispatchEvent(new DragEvent('dragenter', { bubbles: true, cancelable: true, dataTransfer: data }));
      (window as unknown as { __drop: DataTransfer }).__drop = data;
    }, dropped);
    await page.getByTestId('text-editor-drop').getByText('Drop a PDF to open').waitFor();
    await page.getByTestId('text-editor-stage').evaluate((stage) => {
      const data = (window as unknown as { __drop: DataTransfer }).__drop;
      for (const type of ['dragover', 'drop']) stage.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: data }));
    });
    await page.getByText('Discard unsaved changes?').waitFor();
    await page.getByRole('button', { name: 'Discard and open' }).click();
    await run(page, 'Quarterly report draft').waitFor({ timeout: 30_000 });
    expect(await page.getByTestId('text-editor-file-name').textContent()).toBe('Dropped.pdf');

    // On a phone the tools sit in sheets and an actions menu; adding text asks for a tap on the page.
    await page.setViewportSize({ width: 390, height: 780 });
    await page.getByTestId('text-editor-sheet-actions').click();
    const actions = page.getByTestId('text-editor-actions');
    for (const name of ['Text', 'Table', 'Image', 'Find', 'Document', 'Lock', 'Delete', 'Done', 'Save', 'Save and download']) {
      await actions.getByRole('button', { name, exact: true }).waitFor();
    }
    await actions.getByRole('button', { name: 'Text', exact: true }).click();
    await page.getByText('Tap the page where the text should go').waitFor();
    await page.getByTestId('text-editor-sheet-document').click();
    await page.getByTestId('text-editor-sheet').getByText('Text grouping').waitFor();
    expect(errors).toEqual([]);
  }, 120_000);

  it('adds a table, types in its cells, adds a row and saves what poppler reads back', async () => {
    const doc = await PDFDocument.create();
    doc.addPage([612, 792]).drawText('Price list', { x: 72, y: 720, size: 18, font: await doc.embedFont(StandardFonts.Helvetica) });
    const { page, errors } = await openWorkbenchWithFiles(app, [{ name: 'Prices.pdf', buffer: Buffer.from(await doc.save()) }]);
    const entry = page.locator('[data-testid="tool-entry"][data-tool-id="pdfTextEditor"] a');
    if ((await entry.count()) === 0) await page.getByRole('button', { name: 'View all tools' }).click();
    await entry.first().click();
    const sheet = page.locator('[data-testid="text-editor-page"][data-page="1"][data-rendered="true"]');
    await sheet.waitFor({ timeout: 30_000 });

    // Add table: the next click places a 3 x 3 table there, open for typing.
    await page.getByTestId('text-editor-add-table').click();
    await sheet.click({ position: { x: 100, y: 150 } });
    const editing = page.locator('[data-testid="text-editor-table"][data-editing="true"]');
    await editing.waitFor();
    const cells = page.getByTestId('text-editor-table-cell');
    await expect.poll(() => cells.count()).toBe(9);
    const type = async (row: number, col: number, text: string, enter = true) => {
      await page.locator(`[data-testid="text-editor-table-cell"][data-row="${row}"][data-col="${col}"]`).click();
      await page.getByTestId('text-editor-table-cell-input').fill(text);
      if (!enter) return;
      await page.getByTestId('text-editor-table-cell-input').press('Enter');
      await run(page, text).waitFor();
    };
    await type(0, 0, 'Fruit');
    await type(0, 1, 'Price');
    // Choosing the next cell keeps what was typed in the last one.
    await type(1, 0, 'Apples', false);
    await type(1, 1, '3.20');
    await run(page, 'Apples').waitFor();
    // A row added below the last one takes the next line of the list.
    await page.getByTestId('text-editor-table-add-row').click();
    await expect.poll(() => cells.count()).toBe(12 - 4);
    await type(3, 0, 'Plums');
    // Dragging the first column's right boundary widens it; the second column's text moves along.
    const priceX = async () => (await run(page, 'Price').boundingBox())!.x;
    const before = await priceX();
    const boundary = (await page.locator('[data-testid="text-editor-table-handle"][data-handle="col-0"]').boundingBox())!;
    await page.mouse.move(boundary.x + boundary.width / 2, boundary.y + 10);
    await page.mouse.down();
    await page.mouse.move(boundary.x + boundary.width / 2 + 30, boundary.y + 10, { steps: 3 });
    await page.mouse.move(boundary.x + boundary.width / 2 + 60, boundary.y + 10, { steps: 3 });
    await page.mouse.up();
    await expect.poll(async () => (await priceX()) - before).toBeGreaterThan(50);
    await page.getByTestId('text-editor-table-done').click();
    await editing.waitFor({ state: 'detached' });

    await page.getByTestId('text-editor-save').click();
    await expect.poll(() => page.getByTestId('text-editor-file-name').textContent()).toBe('Prices_edited.pdf');
    const saved = path.join(workDir, 'table-edited.pdf');
    await saveDownload(page, () => page.getByRole('button', { name: 'Download', exact: true }).click(), saved);
    execFileSync('qpdf', ['--check', saved], { timeout: 20_000 });
    const text = execFileSync('pdftotext', ['-layout', saved, '-'], { timeout: 20_000 }).toString();
    const lines = text.split('\n').map((l) => l.trim().replace(/\s+/g, ' ')).filter(Boolean);
    expect(lines).toEqual(['Price list', 'Fruit Price', 'Apples 3.20', 'Plums']);
    expect(errors).toEqual([]);
  }, 90_000);

  it('aligns, distributes and upper-cases three runs in single steps, and writes them in italic and in a device font', async () => {
    const doc = await PDFDocument.create();
    const font = await doc.embedFont(StandardFonts.Helvetica);
    const sheet = doc.addPage([612, 792]);
    sheet.drawText('alpha one', { x: 72, y: 700, size: 14, font });
    sheet.drawText('beta two', { x: 180, y: 560, size: 14, font });
    sheet.drawText('gamma three', { x: 300, y: 300, size: 14, font });
    // The device's fonts, as the browser's local font access hands them over: one italic TrueType face.
    const face = readFileSync('node_modules/@embedpdf/fonts-latin/fonts/NotoSans-Italic.ttf').toString('base64');
    const { page, errors } = await openWorkbenchWithFiles(app, [{ name: 'Sheet.pdf', buffer: Buffer.from(await doc.save()) }], (p) =>
      p.addInitScript((b64: string) => {
        const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
        const face = { family: 'Test Sans', fullName: 'Test Sans Italic', style: 'Italic', postscriptName: 'TestSans-Italic', blob: async () => new Blob([bytes]) };
        (window as unknown as { queryLocalFonts: () => Promise<unknown[]> }).queryLocalFonts = async () => [face];
      }, face),
    );
    const entry = page.locator('[data-testid="tool-entry"][data-tool-id="pdfTextEditor"] a');
    if ((await entry.count()) === 0) await page.getByRole('button', { name: 'View all tools' }).click();
    await entry.first().click();
    await page.locator('[data-testid="text-editor-page"][data-page="1"][data-rendered="true"]').waitFor({ timeout: 30_000 });

    const words = ['alpha one', 'beta two', 'gamma three'];
    const boxes = () => Promise.all(words.map(async (w) => (await run(page, w).boundingBox())!));
    // A rectangle dragged over the empty page takes the first two runs; Shift-click adds the third.
    const sheetBox = (await page.locator('[data-testid="text-editor-page"][data-page="1"]').boundingBox())!;
    await page.mouse.move(sheetBox.x + 50, sheetBox.y + 100);
    await page.mouse.down();
    await page.mouse.move(sheetBox.x + 600, sheetBox.y + 400, { steps: 4 });
    await page.mouse.up();
    await expect.poll(() => page.locator('.pte-run-selected').count()).toBe(2);
    await run(page, words[2]).click({ modifiers: ['Shift'] });
    await page.getByTestId('text-editor-align-left').click();
    await expect.poll(async () => new Set((await boxes()).map((b) => Math.round(b.x))).size).toBe(1);
    // Distributed vertically: the middle run sits with equal gaps between the outer two.
    await page.getByTestId('text-editor-distribute-vertical').click();
    await expect
      .poll(async () => {
        const [a, b, c] = await boxes();
        return Math.round(b.y - (a.y + a.height) - (c.y - (b.y + b.height)));
      })
      .toBe(0);
    await page.getByTestId('text-editor-change-case').selectOption('upper');
    await run(page, 'GAMMA THREE').waitFor();
    // One undo takes back the case of all three runs, one redo brings it back.
    await page.getByTestId('text-editor').focus();
    await page.keyboard.press('Control+z');
    await run(page, 'alpha one').waitFor();
    expect(await run(page, 'BETA TWO').count()).toBe(0);
    await page.keyboard.press('Control+y');
    await run(page, 'BETA TWO').waitFor();
    // The command key with D duplicates the selected run.
    await page.keyboard.press('Escape');
    await run(page, 'ALPHA ONE').click();
    await page.keyboard.press('Control+d');
    await expect.poll(() => run(page, 'ALPHA ONE').count()).toBe(2);
    // Copied, then pasted as plain text with Shift: a third run with the text.
    await page.keyboard.press('Control+c');
    await page.keyboard.press('Control+Shift+v');
    await expect.poll(() => run(page, 'ALPHA ONE').count()).toBe(3);

    // The device's italic face for one run: read from the device, embedded in the file.
    await run(page, 'GAMMA THREE').click();
    await page.getByTestId('text-editor-device-fonts').click();
    await page.getByTestId('text-editor-font-family').selectOption('dev:Test Sans');
    await expect.poll(() => page.getByTestId('text-editor-font-family').inputValue()).toBe('dev:Test Sans');
    // Italic for a run in the document's Helvetica: the standard family's oblique cut.
    await page.getByTestId('text-editor').focus();
    await page.keyboard.press('Escape');
    await run(page, 'BETA TWO').click();
    await page.getByTestId('text-editor-italic').click();
    await expect.poll(() => page.getByTestId('text-editor-italic').getAttribute('aria-pressed')).toBe('true');
    await page.getByTestId('text-editor').focus();
    await page.keyboard.press('F1');
    await page.getByTestId('text-editor-shortcuts').getByText('Duplicate the selected object').waitFor();
    await page.keyboard.press('Escape');

    const saved = path.join(workDir, 'arranged.pdf');
    await saveDownload(page, () => page.getByRole('button', { name: 'Download', exact: true }).click(), saved);
    execFileSync('qpdf', ['--check', saved], { timeout: 20_000 });
    const text = execFileSync('pdftotext', [saved, '-'], { timeout: 20_000 }).toString();
    for (const w of ['ALPHA ONE', 'BETA TWO', 'GAMMA THREE']) expect(text).toContain(w);
    const fonts = execFileSync('pdffonts', [saved], { timeout: 20_000 }).toString();
    expect(fonts).toMatch(/NotoSans-Italic\s.*\byes\b/);
    expect(fonts).toContain('Helvetica-Oblique');
    expect(errors).toEqual([]);
  }, 90_000);

  it('writes an edit of text that two pages share to its page only, aligns paragraph lines, moves and deletes shapes, and shows what cannot be edited', async () => {
    const { page, errors } = await openWorkbenchWithFiles(app, [{ name: 'Shared.pdf', buffer: Buffer.from(sharedDrawingPdf()) }]);
    await openEditor(page);
    await page.getByRole('button', { name: '100%' }).click();
    const first = page.locator('[data-testid="text-editor-page"][data-page="1"]');
    // The free-text annotation and the form field are boxes that say why they are not editable.
    await expect.poll(() => first.locator('[data-testid="text-editor-annotation"][data-kind="freetext"]').getAttribute('title')).toBe("Annotation text - not page text, so it can't be edited here");
    await expect.poll(() => first.locator('[data-testid="text-editor-annotation"][data-kind="widget"]').getAttribute('title')).toBe("Form field - not page text, so it can't be edited here");

    // The header is drawn by a form XObject both pages use: retyped on page 1.
    await first.locator('[data-testid="text-editor-run"][data-text="Shared header"]').dblclick();
    const input = page.getByTestId('text-editor-run-input');
    await input.fill('Shared footer');
    await input.press('Escape');
    await run(page, 'Shared footer').waitFor();

    // The paragraph's lines, right-aligned in one step.
    await first.locator('[data-testid="text-editor-run"][data-text^="first line"]').click();
    await page.getByTestId('text-editor-align-lines-right').click();

    // The blue shape is dragged 60 pt to the right; the red one is deleted from the inspector.
    const shapes = first.locator('[data-testid="text-editor-shape"]');
    await expect.poll(() => shapes.count()).toBe(2);
    const blue = shapes.nth(1);
    const box = (await blue.boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2 + 60, box.y + box.height / 2, { steps: 5 });
    await page.mouse.up();
    await expect.poll(async () => (await blue.boundingBox())!.x - box.x).toBeGreaterThan(55);
    await shapes.nth(0).click();
    await page.getByTestId('text-editor-shape-delete').click();
    await expect.poll(() => shapes.count()).toBe(1);

    const saved = path.join(workDir, 'shared.pdf');
    await saveDownload(page, () => page.getByRole('button', { name: 'Download', exact: true }).click(), saved);
    const bytes = new Uint8Array(await readFile(saved));
    const pages = execFileSync('pdftotext', [saved, '-'], { timeout: 20_000 }).toString().split('\f');
    expect(pages[0]).toContain('Shared footer');
    expect(pages[0]).not.toContain('Shared header');
    expect(pages[1]).toContain('Shared header');
    const words = wordBoxes(path.join(workDir, 'words.pdf'), bytes).filter((w) => w.page === 1);
    const right = (word: string) => words.filter((w) => w.word === word).map((w) => w.xMax);
    expect(Math.abs(right('second')[0] - Math.max(...right('line')))).toBeLessThan(1);
    expect(Math.abs(right('line')[0] - right('line')[1])).toBeLessThan(1);
    const pixel = (x: number, y: number) => pixelAt(path.join(workDir, 'pixels.pdf'), bytes, 1, x, y);
    expect(pixel(100, 280)).toEqual([255, 255, 255]);
    expect(pixel(420, 280)).toEqual([255, 255, 255]);
    expect(pixel(530, 280)).toEqual([0, 0, 255]);
    expect(errors).toEqual([]);
  }, 90_000);
});

/**
 * Two 612 x 400 pages drawing one form XObject ("Shared header"); page 1 also has a paragraph of three Courier
 * lines with ragged left edges, a red and a blue rectangle, a free-text annotation and a text field.
 */
function sharedDrawingPdf(): Uint8Array {
  const form = 'BT /F1 18 Tf 72 350 Td (Shared header) Tj ET\n';
  const one =
    'q /Fm0 Do Q\n' +
    [['first line', 72, 300], ['second', 80, 286], ['third line', 76, 272]].map(([t, x, y]) => `BT /F2 12 Tf ${x} ${y} Td (${t}) Tj ET`).join('\n') +
    '\n1 0 0 rg 72 100 60 40 re f\n0 0 1 rg 400 100 100 40 re f\n';
  const two = 'q /Fm0 Do Q\nBT /F1 12 Tf 72 300 Td (Second page body) Tj ET\n';
  const resources = '/Resources << /Font << /F1 7 0 R /F2 8 0 R >> /XObject << /Fm0 6 0 R >> >>';
  return rawPdf([
    '<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R] >> >>',
    '<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>',
    `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 400] /Contents 5 0 R ${resources} /Annots [9 0 R 10 0 R] >>`,
    `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 400] /Contents 11 0 R ${resources} >>`,
    `<< /Length ${one.length} >>\nstream\n${one}endstream`,
    `<< /Type /XObject /Subtype /Form /BBox [0 0 612 400] /Resources << /Font << /F1 7 0 R >> >> /Length ${form.length} >>\nstream\n${form}endstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
    '<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>',
    '<< /Type /Annot /Subtype /FreeText /Rect [400 300 550 340] /Contents (Note) /DA (/Helv 12 Tf 0 g) /P 3 0 R >>',
    '<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [400 200 550 230] /P 3 0 R >>',
    `<< /Length ${two.length} >>\nstream\n${two}endstream`,
  ]);
}

