// Redaction, annotation and document information through the workbench against the real processing server: a word
// marked in the viewer and one found by the server leave the saved file (checked with pdftotext), a box drawn over part
// of an image and a drawing overwrites the image data under it (pdfimages, pdftoppm) and cuts the drawing (pdftoppm with
// the box's paint taken away), edited metadata is
// read back from the new version, a table of contents built in its editor is written into the file, a styled
// annotation and an image stamp are saved and all annotations cleared (checked with pdftoppm), the information report is shown and downloaded, and a document's
// script is shown as text. An automatic redaction also names the places outside the page text it cut the word from.
import { describe, expect, it } from 'vitest';
import { spawnSync } from 'node:child_process';
import { readFile, writeFile } from 'node:fs/promises';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { PDFArray, PDFDict, PDFDocument, PDFHexString, PDFName, PDFString, StandardFonts, rgb } from 'pdf-lib';
import { openWorkbenchWithFiles, useAppWithProcessingServer } from './harness';
import { findOrBuildServerJar } from './processingServer';
import { png } from './pageImage';
import { newestVersion, pageBox } from './viewerPage';

const PAGE = { width: 595, height: 842 };
const LINE = 'Public intro Secret plan ends here';

async function textPdf(): Promise<{ buffer: Buffer; secretX: number }> {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  doc.addPage([PAGE.width, PAGE.height]).drawText(LINE, { x: 72, y: 700, size: 24, font });
  doc.setTitle('Old title');
  doc.setAuthor('Old author');
  const before = font.widthOfTextAtSize('Public intro ', 24);
  const word = font.widthOfTextAtSize('Secret', 24);
  return { buffer: Buffer.from(await doc.save()), secretX: 72 + before + word / 2 };
}


function poppler(dir: string, command: string, pdf: Buffer, name: string): Promise<string> {
  const file = path.join(dir, name);
  return writeFile(file, pdf).then(() => {
    const run = spawnSync(command, command === 'pdftotext' ? [file, '-'] : [file], { encoding: 'utf8' });
    if (run.status !== 0) throw new Error(`${command} failed: ${run.stderr}`);
    return run.stdout;
  });
}

/** The colour of page 1 of `pdf` at a point (72 dpi, from the top left), drawn by pdftoppm. */
async function pixelAt(dir: string, pdf: Buffer, x: number, y: number): Promise<[number, number, number]> {
  const file = path.join(dir, 'pixel.pdf');
  await writeFile(file, pdf);
  const run = spawnSync('pdftoppm', ['-r', '72', '-f', '1', '-l', '1', file], { maxBuffer: 64 << 20, timeout: 30_000 });
  if (run.status !== 0) throw new Error(`pdftoppm failed: ${run.stderr}`);
  const ppm = run.stdout as Buffer;
  // P6 header: magic, width, height, maximum value, each followed by white space.
  const header = ppm.toString('latin1', 0, 64).match(/^P6\s+(\d+)\s+(\d+)\s+(\d+)\s/)!;
  const width = Number(header[1]);
  const at = header[0].length + (Math.round(y) * width + Math.round(x)) * 3;
  return [ppm[at], ppm[at + 1], ppm[at + 2]];
}


const RED = [200, 30, 30];
const IMAGE = { x: 100, y: 400, size: 200, pixels: 100 };
const DRAWING = { x: 350, y: 400, size: 100 };
/** The manual box, in page points: over the right half of the image's middle and the drawing's top left corner. */
const BOX = { x0: 200, y0: 450, x1: 400, y1: 550 };

/** A page with a uniformly red 100×100 RGB image drawn at 200×200 points and a blue filled square beside it. */
async function imagePdf(): Promise<Buffer> {
  const doc = await PDFDocument.create();
  const page = doc.addPage([PAGE.width, PAGE.height]);
  const raw = Buffer.alloc(IMAGE.pixels * IMAGE.pixels * 3);
  for (let i = 0; i < raw.length; i += 3) raw.set(RED, i);
  const image = doc.context.register(doc.context.flateStream(raw, {
    Type: 'XObject', Subtype: 'Image', Width: IMAGE.pixels, Height: IMAGE.pixels, ColorSpace: 'DeviceRGB', BitsPerComponent: 8,
  }));
  page.node.setXObject(PDFName.of('Im1'), image);
  const draw = `q ${IMAGE.size} 0 0 ${IMAGE.size} ${IMAGE.x} ${IMAGE.y} cm /Im1 Do Q`;
  page.drawRectangle({ x: DRAWING.x, y: DRAWING.y, width: DRAWING.size, height: DRAWING.size, color: rgb(0, 0, 1) });
  // A small drawing wholly inside the box, in a colour used nowhere else.
  page.drawRectangle({ x: 360, y: 510, width: 30, height: 30, color: rgb(0, 1, 0) });
  // Magenta strokes partly under the box: a thick line across it and an ellipse's outline dipping into it.
  page.drawLine({ start: { x: 150, y: 520 }, end: { x: 470, y: 520 }, thickness: 8, color: rgb(1, 0, 1) });
  page.drawEllipse({ x: 230, y: 620, xScale: 40, yScale: 90, borderColor: rgb(1, 0, 1), borderWidth: 6 });
  const content = doc.context.register(doc.context.stream(draw));
  page.node.addContentStream(content);
  // A note whose square reaches into the box, and one far from it.
  const note = (rect: number[], text: string) =>
    doc.context.register(doc.context.obj({ Type: 'Annot', Subtype: 'Square', Rect: rect, C: [0, 0, 0], Contents: PDFHexString.fromText(text) }));
  page.node.set(PDFName.of('Annots'), doc.context.obj([note([380, 530, 440, 580], 'Hidden note'), note([40, 40, 80, 80], 'Public note')]));
  return Buffer.from(await doc.save());
}

/** The first image of page 1 as pdfimages writes it: width, height and RGB pixels. */
function firstImage(dir: string, pdf: string): { width: number; height: number; rgb: Buffer } {
  const prefix = path.join(dir, 'img');
  const run = spawnSync('pdfimages', ['-f', '1', '-l', '1', pdf, prefix], { timeout: 30_000 });
  if (run.status !== 0) throw new Error(`pdfimages failed: ${run.stderr}`);
  return readPpm(readFileSync(`${prefix}-000.ppm`));
}

function readPpm(ppm: Buffer): { width: number; height: number; rgb: Buffer } {
  const header = ppm.toString('latin1', 0, 64).match(/^P6\s+(\d+)\s+(\d+)\s+(\d+)\s/)!;
  return { width: Number(header[1]), height: Number(header[2]), rgb: ppm.subarray(header[0].length) };
}

function render(pdf: string): { width: number; height: number; rgb: Buffer } {
  const run = spawnSync('pdftoppm', ['-r', '72', '-f', '1', '-l', '1', pdf], { maxBuffer: 64 << 20, timeout: 30_000 });
  if (run.status !== 0) throw new Error(`pdftoppm failed: ${run.stderr}`);
  return readPpm(run.stdout as Buffer);
}

/** The file as `qpdf --qdf --object-streams=disable` writes it: every stream decompressed, as Latin-1 text. */
function decompressed(pdf: string): string {
  const run = spawnSync('qpdf', ['--qdf', '--object-streams=disable', pdf, '-'], { maxBuffer: 64 << 20, timeout: 30_000 });
  if (run.status !== 0 && run.status !== 3) throw new Error(`qpdf failed: ${run.stderr}`);
  return (run.stdout as Buffer).toString('latin1');
}

const at = (img: { width: number; rgb: Buffer }, x: number, y: number) => {
  const i = (Math.round(y) * img.width + Math.round(x)) * 3;
  return [img.rgb[i], img.rgb[i + 1], img.rgb[i + 2]];
};

/** A page that carries a document-level script. */
async function scriptPdf(): Promise<Buffer> {
  const doc = await PDFDocument.create();
  doc.addPage([PAGE.width, PAGE.height]);
  const script = 'function greet(name) {\n  var msg = "hi }";\n  return msg + name;\n}';
  const action = doc.context.register(doc.context.obj({ S: 'JavaScript', JS: PDFHexString.fromText(script) }));
  const tree = doc.context.register(doc.context.obj({ Names: [PDFHexString.fromText('greeting'), action] }));
  doc.catalog.set(PDFName.of('Names'), doc.context.obj({ JavaScript: tree }));
  return Buffer.from(await doc.save());
}

/** A page with "plan" in its text, a note's text and a bookmark's title. */
async function planEverywherePdf(): Promise<Buffer> {
  const doc = await PDFDocument.create();
  const page = doc.addPage([PAGE.width, PAGE.height]);
  page.drawText('Our plan for spring', { x: 72, y: 700, size: 24, font: await doc.embedFont(StandardFonts.Helvetica) });
  const note = doc.context.obj({ Type: 'Annot', Subtype: 'Text', Rect: [40, 40, 60, 60], Contents: PDFString.of('Review the plan') });
  page.node.set(PDFName.of('Annots'), doc.context.obj([doc.context.register(note)]));
  const outlines = doc.context.register(doc.context.obj({ Type: 'Outlines', Count: 1 }));
  const item = doc.context.register(doc.context.obj({ Title: PDFString.of('The plan'), Parent: outlines, Dest: [page.ref, PDFName.of('Fit')] }));
  const root = doc.context.lookup(outlines, PDFDict);
  root.set(PDFName.of('First'), item);
  root.set(PDFName.of('Last'), item);
  doc.catalog.set(PDFName.of('Outlines'), outlines);
  return Buffer.from(await doc.save());
}

/** Opens a tool found through the tool search. */
async function openTool(page: Page, id: string, query: string) {
  await page.getByTestId('tool-search').first().fill(query);
  await page.locator(`[data-testid="tool-entry"][data-tool-id="${id}"] a`).first().click();
  await page.locator(`[data-testid="tool-panel"][data-tool-id="${id}"]`).waitFor();
}

const jar = await findOrBuildServerJar();

describe.skipIf(!jar)('redaction and metadata against the processing server', () => {
  const app = useAppWithProcessingServer(jar!, 'ludrin-redact-');

  it('a word marked in the viewer is gone from the saved version, and a word found by the server too', async () => {
    const { buffer, secretX } = await textPdf();
    const { page, errors } = await openWorkbenchWithFiles(app, [{ name: 'plan.pdf', buffer }]);
    await page.locator('[data-testid="viewer-host"][data-loaded="true"]').waitFor({ timeout: 30_000 });
    const pageEl = page.locator('[data-page-index="0"]');
    await pageEl.waitFor({ timeout: 30_000 });
    await expect.poll(async () => (await pageEl.boundingBox())?.width ?? 0).toBeGreaterThan(100);
    const box = (await pageEl.boundingBox())!;
    const scale = box.width / PAGE.width;
    // A context-menu press selects the word under the pointer; the selection menu marks it for redaction.
    await page.mouse.click(box.x + secretX * scale, box.y + (PAGE.height - 708) * scale, { button: 'right' });
    await page.getByTestId('text-selection-menu').getByRole('button', { name: 'Redact' }).click();

    await page.locator('[data-testid="tool-panel"][data-tool-id="redact"]').waitFor();
    await page.getByTestId('redact-manual').waitFor({ timeout: 10_000 });
    await expect.poll(() => page.getByTestId('redact-apply-all').textContent(), { timeout: 10_000 }).toContain('(1)');
    // The two buttons say what each does, above them.
    const hint = page.getByTestId('redact-apply-save-hint');
    expect(await hint.textContent()).toBe('Apply Redactions blacks out the marked content; Save Changes then keeps the result as a new version of the file.');
    expect((await hint.boundingBox())!.y).toBeLessThan((await page.getByTestId('redact-apply-all').boundingBox())!.y);
    await page.getByTestId('redact-save').click();
    await expect.poll(() => newestVersion(page, 'plan'), { timeout: 30_000 }).not.toBeNull();
    const saved = Buffer.from((await newestVersion(page, 'plan'))!, 'base64');
    const text = await poppler(app.workDir(), 'pdftotext', saved, 'manual.pdf');
    expect(text).toContain('Public intro');
    expect(text).toContain('plan ends here');
    expect(text).not.toContain('Secret');
    // Nor anywhere in the file, its streams decompressed.
    expect(decompressed(path.join(app.workDir(), 'manual.pdf'))).not.toMatch(/secret/i);

    // The server's automatic mode takes a listed word out of the new version.
    await page.getByTestId('redact-mode-automatic').click();
    await page.getByTestId('redact-word-input').fill('  plan ');
    await page.getByTestId('redact-word-input').press('Enter');
    await page.getByTestId('redact-word-input').fill('plan');
    await page.getByTestId('redact-word-add').click();
    await expect.poll(() => page.getByTestId('redact-words').locator('li').count()).toBe(1);
    await page.locator('[data-testid="redact-run"]:not([disabled])').click();
    await page.locator('[data-testid="tool-review"]').waitFor({ timeout: 60_000 });
    await expect.poll(() => newestVersion(page, 'plan', 3), { timeout: 30_000 }).not.toBeNull();
    const auto = await poppler(app.workDir(), 'pdftotext', Buffer.from((await newestVersion(page, 'plan', 3))!, 'base64'), 'auto.pdf');
    expect(auto).not.toContain('plan');
    expect(auto).not.toContain('Secret');
    expect(auto).toContain('ends here');
    // The word was only in the page text: the results name no other place.
    expect(await page.getByTestId('redact-elsewhere').count()).toBe(0);

    // A second file handed over while Redact is open becomes the file on screen and the one Redact acts on.
    const memo = await PDFDocument.create();
    memo.addPage([PAGE.width, PAGE.height]).drawText('Memo plan for later', { x: 72, y: 700, size: 24, font: await memo.embedFont(StandardFonts.Helvetica) });
    await page.locator('[data-testid="file-sidebar"] [data-action="add"]').click();
    const chooser = page.waitForEvent('filechooser');
    await page.getByTestId('file-chooser').getByRole('button', { name: 'From your computer' }).click();
    await (await chooser).setFiles([{ name: 'memo.pdf', mimeType: 'application/pdf', buffer: Buffer.from(await memo.save()) }]);
    await page.getByRole('button', { name: /^Add \d+ files?$/ }).click();
    const panel = page.locator('[data-testid="tool-panel"][data-tool-id="redact"]');
    await expect.poll(() => panel.textContent(), { timeout: 30_000 }).toContain('Only applying to: memo.pdf');
    await page.locator('[data-testid="redact-run"]:not([disabled])').click();
    await expect.poll(() => newestVersion(page, 'memo'), { timeout: 60_000 }).not.toBeNull();
    const memoText = await poppler(app.workDir(), 'pdftotext', Buffer.from((await newestVersion(page, 'memo'))!, 'base64'), 'memo.pdf');
    expect(memoText).toContain('Memo');
    expect(memoText).not.toContain('plan');
    // The first file kept its last version.
    expect(await newestVersion(page, 'plan', 4)).toBeNull();
    expect(errors.join("\n")).toBe("");
    await page.close();
  });

  it('an automatic redaction tells which places outside the page text lost the word too', async () => {
    const { page, errors } = await openWorkbenchWithFiles(app, [{ name: 'everywhere.pdf', buffer: await planEverywherePdf() }]);
    await openTool(page, 'redact', 'redact');
    await page.getByTestId('redact-mode-automatic').click();
    await page.getByTestId('redact-word-input').fill('plan');
    await page.getByTestId('redact-word-add').click();
    await page.locator('[data-testid="redact-run"]:not([disabled])').click();
    await page.locator('[data-testid="tool-review"]').waitFor({ timeout: 60_000 });
    await expect.poll(() => page.getByTestId('redact-elsewhere').textContent(), { timeout: 30_000 }).toBe('Also removed from: annotations, bookmarks');
    await expect.poll(() => newestVersion(page, 'everywhere'), { timeout: 30_000 }).not.toBeNull();
    await writeFile(path.join(app.workDir(), 'everywhere.pdf'), Buffer.from((await newestVersion(page, 'everywhere'))!, 'base64'));
    // The note and the bookmark are plain literal strings in the fixture, so a left-over word would show here.
    expect(decompressed(path.join(app.workDir(), 'everywhere.pdf'))).not.toMatch(/plan/i);
    expect(errors.join('\n')).toBe('');
    await page.close();
  });

  it('a box drawn over part of an image and drawings overwrites the image data under it, keeps the uncovered pixels, cuts the drawings, removes the note it reaches, and shows nothing of either under it', async () => {
    const { page, errors } = await openWorkbenchWithFiles(app, [{ name: 'picture.pdf', buffer: await imagePdf() }]);
    await page.locator('[data-testid="viewer-host"][data-loaded="true"]').waitFor({ timeout: 30_000 });
    await page.locator('[data-page-index="0"]').waitFor({ timeout: 30_000 });
    await openTool(page, 'redact', 'redact');
    await page.getByTestId('redact-mode-manual').click();
    await page.getByTestId('redact-manual').waitFor({ timeout: 10_000 });
    const draw = page.getByRole('button', { name: 'Draw area' });
    await expect.poll(() => draw.isEnabled(), { timeout: 15_000 }).toBe(true);
    await draw.click();
    const box = await pageBox(page, PAGE.width);
    const sx = (x: number) => box.x + x * box.scale;
    const sy = (y: number) => box.y + (PAGE.height - y) * box.scale;
    // Drawn pixels on screen in a patch across the box's top edge where the page is blank (between the image and the
    // drawing): the box being drawn, then the pending mark, is outlined there.
    const darkOnEdge = async () => {
      const shot = await page.screenshot({ clip: { x: sx(325) - 5, y: sy(BOX.y1) - 6, width: 10, height: 12 } });
      // The browser decodes the screenshot.
      return page.evaluate(async (base64) => {
        const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${base64}`)).blob());
        const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        const context = canvas.getContext('2d')!;
        context.drawImage(bitmap, 0, 0);
        const { data } = context.getImageData(0, 0, bitmap.width, bitmap.height);
        let dark = 0;
        for (let i = 0; i < data.length; i += 4) if (Math.min(data[i], data[i + 1], data[i + 2]) < 160) dark++;
        return dark;
      }, shot.toString('base64'));
    };
    await page.mouse.move(sx(BOX.x0), sy(BOX.y1));
    await page.mouse.down();
    await page.mouse.move(sx((BOX.x0 + BOX.x1) / 2), sy((BOX.y0 + BOX.y1) / 2), { steps: 5 });
    await page.mouse.move(sx(BOX.x1), sy(BOX.y0), { steps: 5 });
    await expect.poll(darkOnEdge, { timeout: 5_000 }).toBeGreaterThan(4);
    await page.mouse.up();
    await expect.poll(() => page.getByTestId('redact-apply-all').textContent(), { timeout: 10_000 }).toContain('(1)');
    await expect.poll(darkOnEdge, { timeout: 5_000 }).toBeGreaterThan(4);
    await page.getByTestId('redact-apply-all').click();
    await page.getByTestId('redact-save').click();
    await expect.poll(() => newestVersion(page, 'picture'), { timeout: 30_000 }).not.toBeNull();
    const file = path.join(app.workDir(), 'picture-out.pdf');
    await writeFile(file, Buffer.from((await newestVersion(page, 'picture'))!, 'base64'));

    // In the image stream: the pixels under the box are no longer the original red, the others are untouched.
    const img = firstImage(app.workDir(), file);
    const px = (x: number) => ((x - IMAGE.x) / IMAGE.size) * img.width;
    const py = (y: number) => ((IMAGE.y + IMAGE.size - y) / IMAGE.size) * img.height;
    for (const [x, y] of [[210, 540], [250, 500], [295, 460]]) expect(at(img, px(x), py(y)), `image under the box at ${x},${y}`).not.toEqual(RED);
    for (const [x, y] of [[105, 595], [150, 500], [190, 460], [250, 590], [250, 410]]) expect(at(img, px(x), py(y)), `image outside the box at ${x},${y}`).toEqual(RED);
    // In the render: nothing red or blue under the box; red and blue outside it.
    const shot = render(file);
    const rx = (x: number) => (x / PAGE.width) * shot.width;
    const ry = (y: number) => ((PAGE.height - y) / PAGE.height) * shot.height;
    const isRed = ([r, g, b]: number[]) => r > 150 && g < 80 && b < 80;
    const isBlue = ([r, g, b]: number[]) => b > 150 && r < 80 && g < 80;
    for (const [x, y] of [[250, 500], [375, 475]]) {
      const c = at(shot, rx(x), ry(y));
      expect(isRed(c) || isBlue(c), `render under the box at ${x},${y}: ${c}`).toBe(false);
    }
    expect(isRed(at(shot, rx(150), ry(500)))).toBe(true);
    expect(isBlue(at(shot, rx(420), ry(420)))).toBe(true);
    expect(spawnSync('qpdf', ['--check', file]).status).toBe(0);
    // The drawing wholly inside the box is gone from the content, not only covered.
    const content = decompressed(file);
    expect(content).not.toMatch(/\b0 1 0 rg\b/);
    expect(content).toMatch(/\b0 0 1 rg\b/);
    // Nothing under the box is only covered: with the box's own black paint turned white (the same length, so the
    // file stays whole), the render still shows neither the image's red nor the drawing's blue there, both outside.
    const bare = path.join(app.workDir(), 'picture-bare.pdf');
    await writeFile(bare, Buffer.from(content.replace(/\b0 0 0 rg\b/g, '1 1 1 rg'), 'latin1'));
    const bareShot = render(bare);
    const isMagenta = ([r, g, b]: number[]) => r > 150 && b > 150 && g < 80;
    for (const [x, y] of [[250, 500], [375, 475], [395, 455], [355, 545], [300, 520], [230, 532]]) {
      const c = at(bareShot, rx(x), ry(y));
      expect(isRed(c) || isBlue(c) || isMagenta(c), `bare render under the box at ${x},${y}: ${c}`).toBe(false);
    }
    expect(isRed(at(bareShot, rx(150), ry(500)))).toBe(true);
    expect(isBlue(at(bareShot, rx(420), ry(420)))).toBe(true);
    expect(isBlue(at(bareShot, rx(375), ry(425)))).toBe(true);
    // The note the box reaches is gone from the file, the other one stays.
    const saved = await PDFDocument.load(readFileSync(file));
    const notes = (saved.getPage(0).node.lookup(PDFName.of('Annots'), PDFArray)?.asArray() ?? [])
      .map((ref) => saved.context.lookup(ref, PDFDict).lookup(PDFName.of('Contents')))
      .map((text) => (text instanceof PDFHexString || text instanceof PDFString ? text.decodeText() : ''));
    expect(notes).toEqual(['Public note']);
    // The strokes outside the box (and outside the image drawn over them) stay where they were.
    for (const [x, y] of [[440, 520], [230, 710], [190, 650]]) {
      expect(isMagenta(at(bareShot, rx(x), ry(y))), `bare render of a stroke outside the box at ${x},${y}`).toBe(true);
    }
    expect(errors.join("\n")).toBe("");
    await page.close();
  });

  it('the metadata fields show the document information, and edited values are read back from the new version', async () => {
    const { buffer } = await textPdf();
    const { page, errors } = await openWorkbenchWithFiles(app, [{ name: 'info.pdf', buffer }]);
    await page.locator('[data-testid="viewer-host"][data-loaded="true"]').waitFor({ timeout: 30_000 });
    await openTool(page, 'changeMetadata', 'metadata');
    await page.locator('[data-testid="metadata-step-deleteAll"]').waitFor();
    await page.getByRole('button', { name: 'Standard Fields' }).click();
    const title = page.getByTestId('metadata-title');
    await expect.poll(() => title.inputValue(), { timeout: 15_000 }).toBe('Old title');
    expect(await page.getByTestId('metadata-author').inputValue()).toBe('Old author');
    await title.fill('Quarterly plan');
    await page.getByTestId('metadata-author').fill('Ada Example');
    await page.locator('[data-testid="changeMetadata-run"]:not([disabled])').click();
    await page.locator('[data-testid="tool-review"]').waitFor({ timeout: 60_000 });
    await expect.poll(() => newestVersion(page, 'info'), { timeout: 30_000 }).not.toBeNull();
    const info = await poppler(app.workDir(), 'pdfinfo', Buffer.from((await newestVersion(page, 'info'))!, 'base64'), 'info.pdf');
    expect(info).toMatch(/Title:\s+Quarterly plan/);
    expect(info).toMatch(/Author:\s+Ada Example/);
    expect(errors.join("\n")).toBe("");
    await page.close();
  });

  it('a table of contents built in the editor is written into the new version', async () => {
    const doc = await PDFDocument.create();
    for (let i = 0; i < 3; i++) doc.addPage([PAGE.width, PAGE.height]);
    const { page, errors } = await openWorkbenchWithFiles(app, [{ name: 'outline.pdf', buffer: Buffer.from(await doc.save()) }]);
    await page.locator('[data-testid="viewer-host"][data-loaded="true"]').waitFor({ timeout: 30_000 });
    await openTool(page, 'editTableOfContents', 'table of contents');
    await page.getByTestId('toc-editor').getByText('No bookmarks yet').waitFor();
    await page.getByTestId('toc-add-top').click();
    await page.getByTestId('toc-title').first().fill('Chapter one');
    await page.getByTestId('toc-page').first().fill('2');
    await page.getByTestId('toc-add-child').first().click();
    await page.getByTestId('toc-title').nth(1).fill('Section a');
    await page.getByTestId('toc-page').nth(1).fill('3');
    await page.getByTestId('toc-title').first().click();

    // The tree goes to the clipboard as JSON and comes back from it, in the panel and in the outline workspace.
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
    const panel = page.locator('[data-testid="tool-panel"][data-tool-id="editTableOfContents"]');
    await panel.getByTestId('toc-copy').click();
    await expect.poll(() => page.evaluate(() => navigator.clipboard.readText())).toContain('Chapter one');
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    expect(JSON.parse(copied)).toEqual([{ title: 'Chapter one', pageNumber: 2, children: [{ title: 'Section a', pageNumber: 3, children: [] }] }]);
    await page.evaluate(() => navigator.clipboard.writeText('[{"title":"Scratch","pageNumber":1,"children":[]}]'));
    await panel.getByTestId('toc-paste').click();
    await expect.poll(() => panel.getByTestId('toc-title').evaluateAll((els) => els.map((e) => (e as HTMLInputElement).value))).toEqual(['Scratch']);
    const outlineTab = page.locator('.workbench-bar__views [data-view="custom:editTableOfContents"]');
    expect((await outlineTab.textContent())?.trim()).toBe('Outline workspace');
    await outlineTab.click();
    const workspace = page.getByTestId('toc-workspace');
    await workspace.waitFor();
    expect(await workspace.getByTestId('toc-title').evaluateAll((els) => els.map((e) => (e as HTMLInputElement).value))).toEqual(['Scratch']);
    await page.evaluate((text) => navigator.clipboard.writeText(text), copied);
    await workspace.getByTestId('toc-paste').click();
    await expect.poll(() => panel.getByTestId('toc-title').evaluateAll((els) => els.map((e) => (e as HTMLInputElement).value))).toEqual(['Chapter one', 'Section a']);
    expect(await workspace.getByTestId('toc-title').count()).toBe(2);
    await page.locator('.workbench-bar__views [data-view="viewer"]').click();
    await page.locator('[data-testid="editTableOfContents-run"]:not([disabled])').click();
    await page.locator('[data-testid="tool-review"]').waitFor({ timeout: 60_000 });
    await expect.poll(() => newestVersion(page, 'outline'), { timeout: 30_000 }).not.toBeNull();
    const form = new FormData();
    form.append('file', new Blob([Buffer.from((await newestVersion(page, 'outline'))!, 'base64')], { type: 'application/pdf' }), 'o.pdf');
    const read = await fetch(`${app.processing().url}/api/v1/general/extract-bookmarks`, { method: 'POST', body: form });
    expect(await read.json()).toEqual([{ title: 'Chapter one', pageNumber: 2, children: [{ title: 'Section a', pageNumber: 3, children: [] }] }]);
    expect(errors.join("\n")).toBe("");
    await page.close();
  });

  it('a square styled in the annotation panel and restyled once selected is saved into a new version', async () => {
    const doc = await PDFDocument.create();
    doc.addPage([PAGE.width, PAGE.height]);
    const { page, errors } = await openWorkbenchWithFiles(app, [{ name: 'shapes.pdf', buffer: Buffer.from(await doc.save()) }]);
    await page.locator('[data-testid="viewer-host"][data-loaded="true"]').waitFor({ timeout: 30_000 });
    const pageEl = page.locator('[data-page-index="0"]');
    await pageEl.waitFor({ timeout: 30_000 });
    await openTool(page, 'annotate', 'annotate');
    const panel = page.getByTestId('annotation-panel');
    await panel.locator('[data-tool-id="square"]').click();
    await expect.poll(() => panel.locator('[data-tool-id="square"]').getAttribute('aria-pressed')).toBe('true');
    // Colours are chosen in the colour picker: its swatches, or any hex colour.
    await panel.getByTestId('annotation-color').click();
    const picker = page.getByRole('dialog', { name: 'Choose colour' });
    await picker.waitFor();
    expect(await picker.getByTestId('color-picker-swatch').evaluateAll((els) => els.map((e) => e.getAttribute('data-color')))).toEqual([
      '#000000', '#0066cc', '#cc0000', '#cc6600', '#009900', '#6600cc',
    ]);
    await picker.locator('[data-testid="color-picker-swatch"][data-color="#009900"]').click();
    expect(await picker.locator('[data-color="#009900"]').getAttribute('aria-pressed')).toBe('true');
    await picker.getByRole('button', { name: 'Done' }).click();
    await picker.waitFor({ state: 'detached' });
    await expect.poll(async () => (await pageEl.boundingBox())?.width ?? 0).toBeGreaterThan(100);
    const box = (await pageEl.boundingBox())!;
    const scale = box.width / PAGE.width;
    await page.mouse.click(box.x + 300 * scale, box.y + 400 * scale);
    // The new square is selected: the panel returns to select and shows the square's stroke and fill.
    const settings = panel.getByTestId('annotation-settings');
    await expect.poll(() => settings.getAttribute('data-shown-tool'), { timeout: 10_000 }).toBe('square');
    expect(await panel.locator('[data-tool-id="select"]').getAttribute('aria-pressed')).toBe('true');
    expect(await panel.getByTestId('annotation-color').getAttribute('data-color')).toBe('#009900');
    await panel.getByTestId('annotation-fill').click();
    await page.getByTestId('color-picker-input').fill('#ff0000');
    await page.getByTestId('color-picker-done').click();
    expect(await panel.getByTestId('annotation-fill').getAttribute('data-color')).toBe('#ff0000');
    await panel.getByTestId('annotation-save').click();
    await expect.poll(() => newestVersion(page, 'shapes'), { timeout: 30_000 }).not.toBeNull();
    const saved = Buffer.from((await newestVersion(page, 'shapes'))!, 'base64');
    const out = await PDFDocument.load(saved);
    const annots = out.getPage(0).node.lookup(PDFName.of('Annots'), PDFArray);
    const square = annots.asArray().map((ref) => out.context.lookup(ref, PDFDict)).find((a) => String(a.get(PDFName.of('Subtype'))) === '/Square')!;
    expect(square).toBeDefined();
    const colour = (key: string) => (square.lookup(PDFName.of(key), PDFArray).asArray() as unknown as Array<{ asNumber(): number }>).map((n) => Math.round(n.asNumber() * 255));
    expect(colour('C')).toEqual([0, 153, 0]);
    expect(colour('IC')).toEqual([255, 0, 0]);
    // Half-opaque red over white inside the square, as poppler draws the saved page.
    const [r, g, b] = await pixelAt(app.workDir(), saved, 330, 420);
    expect(r).toBeGreaterThan(200);
    expect(g).toBeLessThan(180);
    expect(Math.abs(g - b)).toBeLessThan(30);
    expect(errors.join("\n")).toBe("");
    await page.close();
  });

  it('an image stamp placed from the annotation panel is saved with its picture; Clear all takes every annotation away', async () => {
    const doc = await PDFDocument.create();
    doc.addPage([PAGE.width, PAGE.height]);
    const { page, errors } = await openWorkbenchWithFiles(app, [{ name: 'stamped.pdf', buffer: Buffer.from(await doc.save()) }]);
    await page.locator('[data-testid="viewer-host"][data-loaded="true"]').waitFor({ timeout: 30_000 });
    const pageEl = page.locator('[data-page-index="0"]');
    await pageEl.waitFor({ timeout: 30_000 });
    await openTool(page, 'annotate', 'annotate');
    const panel = page.getByTestId('annotation-panel');
    await panel.locator('[data-tool-id="stamp"]').click();
    const BLUE: [number, number, number] = [20, 40, 200];
    await panel.getByTestId('stamp-image-input').setInputFiles({ name: 'seal.png', mimeType: 'image/png', buffer: png(80, 60, () => BLUE) });
    await panel.locator('[data-testid="annotation-stamp-settings"] .annot-preview img').waitFor();
    await expect.poll(() => panel.locator('[data-tool-id="stamp"]').getAttribute('aria-pressed'), { timeout: 10_000 }).toBe('true');
    await expect.poll(async () => (await pageEl.boundingBox())?.width ?? 0).toBeGreaterThan(100);
    // The page settles where the opened panel leaves it room before the click places the stamp.
    let last = '';
    await expect.poll(async () => {
      const now = JSON.stringify(await pageEl.boundingBox());
      const still = now === last;
      last = now;
      return still;
    }, { timeout: 10_000, interval: 250 }).toBe(true);
    const box = (await pageEl.boundingBox())!;
    const scale = box.width / PAGE.width;
    await page.mouse.click(box.x + 300 * scale, box.y + 400 * scale);
    await panel.getByTestId('annotation-save').click();
    await expect.poll(() => newestVersion(page, 'stamped'), { timeout: 30_000 }).not.toBeNull();
    const stamped = Buffer.from((await newestVersion(page, 'stamped'))!, 'base64');
    const subtypes = (pdf: PDFDocument) =>
      (pdf.getPage(0).node.lookup(PDFName.of('Annots')) as PDFArray | undefined)?.asArray().map((ref) => String(pdf.context.lookup(ref, PDFDict).get(PDFName.of('Subtype')))) ?? [];
    expect(subtypes(await PDFDocument.load(stamped))).toEqual(['/Stamp']);
    await writeFile(path.join(app.workDir(), 'stamped.pdf'), stamped);
    expect(spawnSync('qpdf', ['--check', path.join(app.workDir(), 'stamped.pdf')], { encoding: 'utf8' }).stdout).toContain('No syntax or stream encoding errors found');
    // Poppler draws the picture where it was placed, and leaves the page white away from it.
    const near = (a: number[], b: number[]) => a.every((v, i) => Math.abs(v - b[i]) < 25);
    expect(near(await pixelAt(app.workDir(), stamped, 300, 400), BLUE)).toBe(true);
    expect(await pixelAt(app.workDir(), stamped, 100, 100)).toEqual([255, 255, 255]);

    // Clear all asks first, then every annotation leaves the page; the saved version has none.
    await panel.getByTestId('annotation-more').click();
    await panel.getByTestId('annotation-clear-all').click();
    await page.getByTestId('annotation-clear-confirm').click();
    await page.getByText('All annotations cleared', { exact: true }).waitFor({ timeout: 10_000 });
    await panel.getByTestId('annotation-save').click();
    await expect.poll(() => newestVersion(page, 'stamped', 3), { timeout: 30_000 }).not.toBeNull();
    const cleared = Buffer.from((await newestVersion(page, 'stamped', 3))!, 'base64');
    expect(subtypes(await PDFDocument.load(cleared))).toEqual([]);
    expect(await pixelAt(app.workDir(), cleared, 300, 400)).toEqual([255, 255, 255]);
    expect(errors.join('\n')).toBe('');
    await page.close();
  });

  it('the information report shows the summary and downloads the server\'s JSON', async () => {
    const { buffer } = await textPdf();
    const { page, errors } = await openWorkbenchWithFiles(app, [{ name: 'facts.pdf', buffer }]);
    await page.locator('[data-testid="viewer-host"][data-loaded="true"]').waitFor({ timeout: 30_000 });
    await openTool(page, 'getPdfInfo', 'information');
    await page.locator('[data-testid="pdfinfo-run"]:not([disabled])').click();
    const report = page.getByTestId('pdfinfo-report');
    await report.waitFor({ timeout: 60_000 });
    await expect.poll(() => report.getByTestId('pdfinfo-overview').textContent()).toMatch(
      /^This is a 1-page PDF titled "Old title" created by Old author \(PDF version 1\.\d\)\.$/,
    );
    expect(await report.getByTestId('pdfinfo-compliance').textContent()).toBe('No Compliance Standards');
    expect(await report.getByTestId('pdfinfo-section-formFields').textContent()).toContain('None detected');
    await page.getByTestId('pdfinfo-index').getByRole('button', { name: 'Per Page Info' }).click();
    await report.getByTestId('pdfinfo-page').first().locator('summary').click();
    await expect.poll(() => report.getByTestId('pdfinfo-page').first().textContent()).toContain('Helvetica');
    const [download] = await Promise.all([page.waitForEvent('download'), page.getByTestId('pdfinfo-download').click()]);
    expect(download.suggestedFilename()).toBe('response.json');
    const json = JSON.parse(await readFile(await download.path(), 'utf8'));
    const pdfinfo = await poppler(app.workDir(), 'pdfinfo', buffer, 'facts.pdf');
    expect(pdfinfo).toMatch(new RegExp(`Pages:\\s+${json.BasicInfo['Number of pages']}\\n`));
    expect(pdfinfo).toMatch(new RegExp(`PDF version:\\s+${json.DocumentInfo['PDF version'].replace('.', '\\.')}`));
    expect(json.Metadata.Title).toBe('Old title');
    expect(errors.join("\n")).toBe("");
    await page.close();
  });

  it('a document script is shown as highlighted text with folds, search and download', async () => {
    const { page, errors } = await openWorkbenchWithFiles(app, [{ name: 'scripts.pdf', buffer: await scriptPdf() }]);
    await page.locator('[data-testid="viewer-host"][data-loaded="true"]').waitFor({ timeout: 30_000 });
    await openTool(page, 'showJS', 'javascript');
    await page.locator('[data-testid="showjs-run"]:not([disabled])').click();
    const view = page.getByTestId('jsview');
    await view.waitFor({ timeout: 60_000 });
    const code = view.getByTestId('jsview-text');
    await expect.poll(() => code.textContent()).toContain('return msg + name;');
    expect(await code.locator('.js-kw', { hasText: /^function$/ }).count()).toBeGreaterThan(0);
    expect(await code.locator('.js-str', { hasText: '"hi }"' }).count()).toBe(1);
    await view.getByTestId('jsview-search').fill('MSG');
    await expect.poll(() => view.getByTestId('jsview-count').textContent()).toBe('1/2');
    await view.getByRole('button', { name: 'Next' }).click();
    expect(await view.getByTestId('jsview-count').textContent()).toBe('2/2');
    await view.getByTestId('jsview-search').fill('');
    await view.getByTestId('jsview-fold').first().click();
    await expect.poll(() => code.textContent()).toContain('{...}');
    expect(await code.textContent()).not.toContain('return msg');
    const [download] = await Promise.all([page.waitForEvent('download'), view.getByTestId('jsview-download').click()]);
    expect(download.suggestedFilename()).toBe('scripts.js');
    expect(await readFile(await download.path(), 'utf8')).toContain('var msg = "hi }";');
    expect(await page.getByTestId('showjs-run').textContent()).toContain('Back');
    expect(errors.join("\n")).toBe("");
    await page.close();
  });
});
