// The page-side and hybrid tools and the attachment manager, driven through the real entry page, provider tree and
// processing server: colours adjusted (pixels of the rendered result), annotations removed, a sideways scan turned
// upright, and attachments added, renamed and extracted byte for byte.
import { afterAll, afterEach, beforeAll, describe, expect, inject, it } from 'vitest';
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { PDFDocument, StandardFonts, degrees } from 'pdf-lib';
import { launchBrowser, saveDownload, serveStatic, standInToken, type Browser, type StaticServer } from './harness';
import { installFakeShell } from './fakeShell';
import { findOrBuildServerJar, startProcessingServer, type ProcessingServer } from './processingServer';
import { pdfFromObjects } from './rawPdf';

const jar = await findOrBuildServerJar();

/** One page filled with one colour. */
function colourPdf([r, g, b]: [number, number, number]): Buffer {
  const ops = `${r / 255} ${g / 255} ${b / 255} rg 0 0 300 200 re f`;
  return pdfFromObjects([
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R >>',
    `<< /Length ${ops.length} >>\nstream\n${ops}\nendstream`,
  ]);
}

/** Two pages carrying three annotations (a note, a square and a link) between them. */
function annotatedPdf(): Buffer {
  return pdfFromObjects([
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [5 0 R 6 0 R] >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [7 0 R] >>',
    '<< /Type /Annot /Subtype /Text /Rect [10 10 40 40] /Contents (A note) >>',
    '<< /Type /Annot /Subtype /Square /Rect [50 50 150 150] /C [1 0 0] >>',
    '<< /Type /Annot /Subtype /Link /Rect [10 200 100 220] /Border [0 0 0] >>',
  ]);
}

/** A page of printed text, rasterised and placed on a landscape page turned a quarter clockwise, as a scanner would. */
async function sidewaysScan(dir: string): Promise<Buffer> {
  const text = await PDFDocument.create();
  const font = await text.embedFont(StandardFonts.TimesRoman);
  const page = text.addPage([595, 842]);
  for (let line = 0; line < 34; line += 1) {
    page.drawText('The committee read the minutes of the last meeting and agreed on them.', { x: 50, y: 790 - line * 22, size: 14, font });
  }
  await writeFile(path.join(dir, 'upright.pdf'), await text.save());
  const run = spawnSync('pdftoppm', ['-png', '-r', '110', '-singlefile', path.join(dir, 'upright.pdf'), path.join(dir, 'upright')]);
  if (run.status !== 0) throw new Error(`pdftoppm failed: ${run.stderr}`);
  const scan = await PDFDocument.create();
  const image = await scan.embedPng(await readFile(path.join(dir, 'upright.png')));
  const sheet = scan.addPage([842, 595]);
  // Turned a quarter clockwise: the top of the text faces the right edge.
  sheet.drawImage(image, { x: 0, y: 595, width: 595, height: 842, rotate: degrees(-90) });
  return Buffer.from(await scan.save());
}

/** The colour at the centre of the first page, rendered by poppler. */
function centrePixel(file: string): [number, number, number] {
  const run = spawnSync('pdftoppm', ['-r', '20', '-f', '1', '-l', '1', '-singlefile', file], { maxBuffer: 1 << 24 });
  if (run.status !== 0) throw new Error(`pdftoppm failed: ${run.stderr}`);
  const ppm = run.stdout as Buffer;
  const header = ppm.toString('latin1', 0, 64).match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
  if (!header) throw new Error('not a PPM image');
  const [width, height] = [Number(header[1]), Number(header[2])];
  const at = header[0].length + (Math.floor(height / 2) * width + Math.floor(width / 2)) * 3;
  return [ppm[at], ppm[at + 1], ppm[at + 2]];
}

const qpdfCheck = (file: string) => spawnSync('qpdf', ['--check', file], { encoding: 'utf8' });

describe.skipIf(!jar)('browser-side tools and attachments in the running app', () => {
  let server: StaticServer;
  let processing: ProcessingServer;
  let browser: Browser | undefined;
  let workDir: string;

  beforeAll(async () => {
    workDir = await mkdtemp(path.join(tmpdir(), 'ludrin-browser-tools-'));
    server = await serveStatic();
    processing = await startProcessingServer(jar!, server.url);
  });

  afterEach(async () => {
    await browser?.close();
    browser = undefined;
  });

  afterAll(async () => {
    await processing?.stop();
    await server?.close();
    if (workDir) await rm(workDir, { recursive: true, force: true });
  });

  /** A new browser profile (an empty workbench) with one PDF added and the named tool open. */
  async function openTool(file: { name: string; buffer: Buffer }, search: string, toolId: string): Promise<{ page: Page; errors: string[] }> {
    browser = await launchBrowser();
    const token = await standInToken(inject('trainingOrigin'));
    await installFakeShell(browser.context, { token, backendPort: Number(new URL(processing.url).port) });
    const page = await browser.context.newPage();
    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(server.url + '/');
    await page.getByTestId('workbench-landing').waitFor();
    const chooser = page.waitForEvent('filechooser');
    await page.getByRole('button', { name: 'Upload from computer', exact: true }).click();
    await (await chooser).setFiles({ ...file, mimeType: 'application/pdf' });
    await page.getByTestId('viewer-host').waitFor({ timeout: 30_000 });
    await page.getByTestId('tool-search').fill(search);
    await page.locator(`[data-testid="tool-entry"][data-tool-id="${toolId}"] a`).click();
    await page.locator(`[data-testid="tool-panel"][data-tool-id="${toolId}"]`).waitFor();
    return { page, errors };
  }

  async function runAndDownload(page: Page, runTestId: string, name: string): Promise<string> {
    await page.locator(`[data-testid="${runTestId}"]:not([disabled])`).click();
    await page.locator('[data-testid="tool-review"] [data-testid="tool-undo"]').waitFor({ timeout: 60_000 });
    const saved = path.join(workDir, name);
    await saveDownload(page, () => page.click('[data-testid="tool-download"]'), saved);
    return saved;
  }

  it('adjusts colours in the page: the rendered result has the new colour', async () => {
    const { page, errors } = await openTool({ name: 'swatch.pdf', buffer: colourPdf([200, 100, 50]) }, 'Adjust Colors', 'adjustContrast');
    const brightness = page.locator('[data-testid="adjust-contrast-brightness"] input[type="number"]');
    await brightness.fill('50');
    await brightness.blur();
    const saved = await runAndDownload(page, 'adjust-contrast-run', 'adjusted.pdf');
    expect(path.basename(saved)).toBe('adjusted.pdf');
    expect(qpdfCheck(saved).status).toBe(0);
    const [r, g, b] = centrePixel(saved);
    for (const [got, want] of [[r, 100], [g, 50], [b, 25]]) expect(Math.abs(got - want)).toBeLessThanOrEqual(3);
    const result = await PDFDocument.load(await readFile(saved));
    expect(result.getPages().map((p) => [Math.round(p.getWidth()), Math.round(p.getHeight())])).toEqual([[300, 200]]);
    expect(errors).toEqual([]);
    await page.close();
  });

  it('removes every annotation in the page, as a new version that undo takes back', async () => {
    const input = annotatedPdf();
    const annotationCounts = (doc: PDFDocument) => doc.getPages().map((p) => p.node.Annots()?.size() ?? 0);
    expect(annotationCounts(await PDFDocument.load(input))).toEqual([2, 1]);
    const { page, errors } = await openTool({ name: 'notes.pdf', buffer: input }, 'Remove Annotations', 'removeAnnotations');
    const saved = await runAndDownload(page, 'remove-annotations-run', 'clean.pdf');
    expect(qpdfCheck(saved).status).toBe(0);
    const result = await PDFDocument.load(await readFile(saved));
    expect(annotationCounts(result)).toEqual([0, 0]);
    await page.click('[data-testid="tool-undo"]');
    await page.locator('[data-testid="remove-annotations-run"]').waitFor();
    expect(errors).toEqual([]);
    await page.close();
  });

  it('extracts the pages an expression names into a new version cut by the server', async () => {
    const source = await PDFDocument.create();
    for (const width of [200, 300, 400, 500, 600]) source.addPage([width, 400]);
    const { page, errors } = await openTool({ name: 'five.pdf', buffer: Buffer.from(await source.save()) }, 'Extract Pages', 'extractPages');
    await page.getByTestId('extract-pages-input').fill('even & !4 | 5');
    const saved = await runAndDownload(page, 'extract-pages-run', 'five_extracted_pages.pdf');
    expect(qpdfCheck(saved).status).toBe(0);
    const result = await PDFDocument.load(await readFile(saved));
    expect(result.getPages().map((p) => p.getWidth())).toEqual([300, 600]);
    expect(await page.textContent('[data-testid="tool-review-name"]')).toBe('five_extracted_pages.pdf');
    expect(errors).toEqual([]);
    await page.close();
  });

  it.skipIf(!existsSync('/usr/bin/tesseract'))('turns a sideways scan upright from the server\'s report', async () => {
    const scan = await sidewaysScan(workDir);
    const { page, errors } = await openTool({ name: 'scan.pdf', buffer: scan }, 'Auto Rotate', 'autoRotate');
    const saved = await runAndDownload(page, 'auto-rotate-run', 'scan_auto_rotated.pdf');
    const result = await PDFDocument.load(await readFile(saved));
    expect(result.getPage(0).getRotation().angle).toBe(270);
    const line = page.locator('[data-testid="auto-rotate-page"]').first();
    expect(await line.getAttribute('data-turned')).toBe('true');
    expect(await line.textContent()).toContain('OCR');
    expect(await page.getByTestId('auto-rotate-summary').textContent()).toBe('1 of 1 pages rotated, 0 left as they are');
    expect(errors).toEqual([]);
    await page.close();
  });

  it('adds attachments, renames one and extracts it byte for byte', async () => {
    const { page, errors } = await openTool({ name: 'report.pdf', buffer: colourPdf([10, 120, 200]) }, 'Manage Attachments', 'addAttachments');
    const manager = page.getByTestId('attachment-manager');
    await manager.getByTestId('attachments-empty').waitFor({ timeout: 30_000 });
    const data = Buffer.from(Array.from({ length: 5000 }, (_, i) => (i * 7 + 3) % 256));
    await page.setInputFiles('[data-testid="attachments-input"]', [
      { name: 'data.bin', mimeType: 'application/octet-stream', buffer: data },
      { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('first line\n') },
    ]);
    // A name that differs only in case is refused.
    await page.setInputFiles('[data-testid="attachments-input"]', [{ name: 'NOTES.TXT', mimeType: 'text/plain', buffer: Buffer.from('x') }]);
    expect(await page.getByTestId('attachments-error').textContent()).toBe("Attachment with name 'NOTES.TXT' already exists.");
    await page.click('[data-testid="attachments-save"]:not([disabled])');
    const items = manager.locator('[data-testid="attachment-item"]');
    await expect.poll(() => items.evaluateAll((els) => els.map((e) => `${e.getAttribute('data-name')}:${e.getAttribute('data-kind')}`)), { timeout: 30_000 })
      .toEqual(['data.bin:existing', 'notes.txt:existing']);

    await manager.locator('[data-name="data.bin"] [data-testid="attachment-rename"]').click();
    const input = page.getByTestId('attachment-rename-input');
    await input.fill('measurements.bin');
    await input.press('Enter');
    await manager.locator('[data-name="measurements.bin"][data-kind="renamed"]').waitFor();
    await page.click('[data-testid="attachments-save"]:not([disabled])');
    await expect.poll(() => items.evaluateAll((els) => els.map((e) => `${e.getAttribute('data-name')}:${e.getAttribute('data-kind')}`)), { timeout: 30_000 })
      .toEqual(['measurements.bin:existing', 'notes.txt:existing']);
    // Each save is a new file of the workbench, shown in the viewer.
    await expect.poll(() => page.locator('[data-testid="file-sidebar-item"]').count(), { timeout: 30_000 }).toBe(3);

    const [download] = await Promise.all([
      page.waitForEvent('download'),
      manager.locator('[data-name="measurements.bin"] [data-testid="attachment-extract"]').click(),
    ]);
    expect(download.suggestedFilename()).toBe('measurements.bin');
    const extracted = path.join(workDir, 'measurements.bin');
    await download.saveAs(extracted);
    expect((await readFile(extracted)).equals(data)).toBe(true);
    expect(errors).toEqual([]);
    expect(browser!.offline).toEqual([]);
    await page.close();
  });

  it('saves attachments into a PDF/A-3b document that carries them as associated files', async () => {
    const { page, errors } = await openTool({ name: 'report.pdf', buffer: colourPdf([10, 120, 200]) }, 'Manage Attachments', 'addAttachments');
    const manager = page.getByTestId('attachment-manager');
    await manager.getByTestId('attachments-empty').waitFor({ timeout: 30_000 });
    await page.setInputFiles('[data-testid="attachments-input"]', [{ name: 'invoice.xml', mimeType: 'application/xml', buffer: Buffer.from('<invoice total="42"/>') }]);
    await page.getByRole('switch', { name: 'Convert to PDF/A-3b' }).check({ force: true });
    await page.click('[data-testid="attachments-save"]:not([disabled])');
    await manager.locator('[data-name="invoice.xml"][data-kind="existing"]').waitFor({ timeout: 60_000 });
    // The saved document is the workbench's new selected file: the bar's Download writes its bytes.
    await expect.poll(() => page.locator('[data-testid="file-sidebar-item"]').count(), { timeout: 30_000 }).toBe(2);
    const saved = path.join(workDir, 'archived.pdf');
    await saveDownload(page, () => page.getByTestId('workbench-bar-files').getByRole('button', { name: 'Download', exact: true }).click(), saved);

    const checked = qpdfCheck(saved);
    expect(checked.status, checked.stdout + checked.stderr).toBe(0);
    const listed = spawnSync('pdfdetach', ['-list', saved], { encoding: 'utf8' });
    expect(listed.stdout).toContain('1: invoice.xml');
    const xmp = spawnSync('pdfinfo', ['-meta', saved], { encoding: 'utf8' }).stdout;
    expect(xmp).toMatch(/pdfaid:part(>|=["'])3/);
    expect(xmp).toMatch(/pdfaid:conformance(>|=["'])B/);
    const json = JSON.parse(spawnSync('qpdf', ['--json', '--json-key=qpdf', saved], { encoding: 'utf8', maxBuffer: 1 << 26 }).stdout);
    const objects: Record<string, { value?: Record<string, unknown> }> = json.qpdf[1];
    const specs = Object.values(objects).map((o) => o.value).filter((v) => v?.['/Type'] === '/Filespec');
    expect(specs).toHaveLength(1);
    expect(specs[0]!['/AFRelationship']).toBe('/Unspecified');
    const root = Object.values(objects).map((o) => o.value).find((v) => v?.['/Type'] === '/Catalog')!;
    expect(root['/AF']).toHaveLength(1);
    expect(errors).toEqual([]);
    await page.close();
  });
});

// Keeps the colour helper honest: the fixture itself renders as the colour it was made with.
it.skipIf(!existsSync('/usr/bin/pdftoppm'))('the colour swatch renders as its own colour', async () => {
  const dir = await mkdtemp(path.join(tmpdir(), 'ludrin-swatch-'));
  try {
    const file = path.join(dir, 'swatch.pdf');
    await writeFile(file, colourPdf([200, 100, 50]));
    expect(centrePixel(file)).toEqual([200, 100, 50]);
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
});
