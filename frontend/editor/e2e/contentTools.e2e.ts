// OCR, line-art compression, add-password and certificate-signature removal run from the interface against the real processing server: the workbench's entry page and
// provider tree, the tools' panels, and the documents they give back checked with poppler and qpdf.
import { describe, expect, it } from 'vitest';
import { spawnSync } from 'node:child_process';
import { readFile, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { deflateSync } from 'node:zlib';
import type { Page } from 'playwright-core';
import { saveDownload, useAppWithProcessingServer } from './harness';
import { findOrBuildServerJar } from './processingServer';
import { pdfFromObjects, textPagePdf } from './rawPdf';

const WORDS = 'HELLO RIVOR 42';

const textPdf = (text: string): Buffer => textPagePdf(text, 20, 40, '0 0 400 120');

/** A one-page scan: the text drawn by pdftoppm into a grey picture, wrapped as the page's only content. */
async function scannedPdf(dir: string, text: string): Promise<Buffer> {
  const source = path.join(dir, 'source.pdf');
  await writeFile(source, textPdf(text));
  const run = spawnSync('pdftoppm', ['-r', '200', '-gray', '-singlefile', source, path.join(dir, 'scan')]);
  if (run.status !== 0) throw new Error(`pdftoppm failed: ${run.stderr}`);
  const pgm = await readFile(path.join(dir, 'scan.pgm'));
  const header = /^P5\s+(\d+)\s+(\d+)\s+255\s/.exec(pgm.subarray(0, 64).toString('latin1'));
  if (!header) throw new Error('not a PGM picture');
  const [, width, height] = header;
  const pixels = deflateSync(pgm.subarray(header[0].length));
  const ops = 'q 400 0 0 120 0 0 cm /Im0 Do Q';
  return pdfFromObjects([
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 120] /Contents 4 0 R /Resources << /XObject << /Im0 5 0 R >> >> >>',
    `<< /Length ${ops.length} >>\nstream\n${ops}\nendstream`,
    `<< /Type /XObject /Subtype /Image /Width ${width} /Height ${height} /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode /Length ${pixels.length} >>\nstream\n${pixels.toString('latin1')}\nendstream`,
  ]);
}

function tool(dir: string, command: string, args: string[]): { status: number | null; out: string } {
  const run = spawnSync(command, args, { cwd: dir, encoding: 'utf8' });
  return { status: run.status, out: `${run.stdout}${run.stderr}` };
}

async function openTool(page: Page, id: string) {
  const entry = page.locator(`[data-testid="tool-entry"][data-tool-id="${id}"] a`);
  if ((await entry.count()) === 0) await page.getByRole('button', { name: 'View all tools' }).click();
  await entry.first().click();
  await page.locator(`[data-testid="tool-panel"][data-tool-id="${id}"]`).waitFor();
}

async function runAndDownload(page: Page, id: string, saveAs: string): Promise<string> {
  await page.locator(`[data-testid="${id}-run"]:not([disabled])`).click();
  await page.locator('[data-testid="tool-review"] [data-testid="tool-download"]').waitFor({ timeout: 90_000 });
  await saveDownload(page, () => page.click('[data-testid="tool-download"]'), saveAs);
  return saveAs;
}

const jar = await findOrBuildServerJar();
const ocrInstalled = spawnSync('ocrmypdf', ['--version']).status === 0;

describe.skipIf(!jar)('content and security tools against the processing server', () => {
  const app = useAppWithProcessingServer(jar!, 'ludrin-content-');

  const openWith = async (name: string, buffer: Buffer) => {
    const page = await app.browser().context.newPage();
    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(app.server().url + '/');
    await page.getByTestId('workbench-landing').waitFor();
    const chooser = page.waitForEvent('filechooser');
    await page.getByRole('button', { name: 'Upload from computer', exact: true }).click();
    await (await chooser).setFiles([{ name, buffer, mimeType: 'application/pdf' }]);
    await page.getByTestId('viewer-host').waitFor({ timeout: 30_000 });
    return { page, errors };
  };

  it.skipIf(!ocrInstalled)('OCR: the server offers English, the interface picks it, and the scan comes back searchable', async () => {
    const scan = await scannedPdf(app.workDir(), WORDS);
    const { page, errors } = await openWith('scan.pdf', scan);
    await openTool(page, 'ocr');
    // The language list comes from the server; English matches the interface language and is chosen once.
    const english = page.locator('[data-testid="ocr-languages"] input[data-code="eng"]');
    await english.waitFor();
    await expect.poll(() => english.isChecked()).toBe(true);
    expect(await page.locator('[data-testid="ocr-languages"] input[data-code="osd"]').count()).toBe(0);
    await page.getByRole('radio', { name: 'Force (re-OCR all, replace text)' }).click();

    const saved = await runAndDownload(page, 'ocr', path.join(app.workDir(), 'ocr.pdf'));
    const text = tool(app.workDir(), 'pdftotext', [saved, '-']);
    expect(text.status).toBe(0);
    expect(text.out).toContain(WORDS);
    expect(errors).toEqual([]);
    expect(app.browser().offline).toEqual([]);
    await page.close();
  });

  it('compress with line art: the scan comes back as a one-bit picture, smaller and sound', async () => {
    const scan = await scannedPdf(app.workDir(), WORDS);
    const { page, errors } = await openWith('scan.pdf', scan);
    await openTool(page, 'compress');
    await page.getByTestId('compress-line-art').check({ force: true });
    await page.getByText('Edge detection strength').waitFor();
    const saved = await runAndDownload(page, 'compress', path.join(app.workDir(), 'line-art.pdf'));
    expect(tool(app.workDir(), 'qpdf', ['--check', saved]).status).toBe(0);
    const listed = tool(app.workDir(), 'pdfimages', ['-list', saved]);
    expect(listed.status).toBe(0);
    const rows = listed.out.split('\n').filter((l) => / image /.test(l));
    expect(rows).toHaveLength(1);
    expect(rows[0]).toMatch(/\bgray\s+1\s+1\s+ccitt\b/);
    expect((await readFile(saved)).length).toBeLessThan(scan.length);
    // the words are still drawn: the page is black where they stand and white around them
    const drawn = tool(app.workDir(), 'pdftoppm', ['-r', '30', '-gray', '-singlefile', saved, path.join(app.workDir(), 'art')]);
    expect(drawn.status).toBe(0);
    const pgm = await readFile(path.join(app.workDir(), 'art.pgm'));
    const header = /^P5\s+\d+\s+\d+\s+255\s/.exec(pgm.subarray(0, 64).toString('latin1'))!;
    const pixels = pgm.subarray(header[0].length);
    const black = pixels.filter((v) => v < 100).length;
    expect(black).toBeGreaterThan(0);
    expect(black).toBeLessThan(pixels.length / 4);
    expect(errors).toEqual([]);
    await page.close();
  });

  it('the API tool opens the reference page of the server, which lists every tool with its fields', async () => {
    const { page, errors } = await openWith('plain.pdf', textPdf('Anything'));
    await page.getByTestId('tool-search').first().fill('API');
    const entry = page.locator('[data-testid="tool-entry"][data-tool-id="devApi"] a');
    await entry.waitFor();
    const [reference] = await Promise.all([page.context().waitForEvent('page'), entry.click()]);
    await reference.waitForLoadState();
    expect(reference.url()).toBe(`${app.processing().url}/swagger-ui/index.html`);
    const compress = reference.locator('section[data-path="/api/v1/misc/compress-pdf"]');
    await compress.waitFor();
    expect(await compress.locator('h2').textContent()).toContain('POST /api/v1/misc/compress-pdf');
    expect(await compress.locator('tr[data-field="lineArtThreshold"] td').allTextContents()).toEqual(['lineArtThreshold', 'integer', '']);
    expect(await compress.locator('tr[data-field="fileInput"] td').allTextContents()).toEqual(['fileInput', 'binary', 'yes']);
    expect(await reference.locator('section[data-path="/api/v1/convert/pdf/pdfa"]').count()).toBe(1);
    expect(errors).toEqual([]);
    await reference.close();
    await page.close();
  });

  it('watermark in Chinese with radicals the fallback font lacks: a font of a TrueType collection is embedded and the text reads back', async () => {
    const words = '\u673a\u5bc6\u2e80\u31c0';
    const { page, errors } = await openWith('plain.pdf', textPdf('Internal'));
    await openTool(page, 'watermark');
    await page.getByTestId('watermark-type').getByRole('radio', { name: 'Text' }).click();
    await page.getByTestId('watermark-text').fill(words);
    await page.locator('label.tool-setting', { hasText: 'Alphabet' }).locator('input.kra-select__input').click();
    await page.getByRole('option', { name: 'Chinese' }).click();
    const saved = await runAndDownload(page, 'watermark', path.join(app.workDir(), 'watermarked.pdf'));
    expect(tool(app.workDir(), 'qpdf', ['--check', saved]).status).toBe(0);
    const fonts = tool(app.workDir(), 'pdffonts', [saved]).out.split('\n').filter((l) => l.includes('UMingCN'));
    expect(fonts).toHaveLength(1);
    expect(fonts[0]).toMatch(/\+UMingCN\b.*\byes\s+yes\s+yes\b/);
    expect(tool(app.workDir(), 'pdftotext', [saved, '-']).out).toContain(words);
    expect(errors).toEqual([]);
    await page.close();
  });

  it('add-password: the file needs the password afterwards and keeps the chosen restriction', async () => {
    const { page, errors } = await openWith('plain.pdf', textPdf('Secret plans'));
    await openTool(page, 'addPassword');
    // 40-bit keys are not offered; AES-256 is the default.
    expect(await page.getByRole('radio', { name: /40/ }).count()).toBe(0);
    expect(await page.getByRole('radio', { name: 'AES 256-bit (recommended)' }).getAttribute('aria-checked')).toBe('true');
    await page.getByTestId('addPassword-password').fill('open-sesame');
    await page.locator('[data-testid="permission-flags"] input[data-flag="preventPrinting"]').check({ force: true });

    const saved = await runAndDownload(page, 'addPassword', path.join(app.workDir(), 'locked.pdf'));
    expect(tool(app.workDir(), 'qpdf', ['--requires-password', saved]).status).toBe(0);
    const shown = tool(app.workDir(), 'qpdf', ['--show-encryption', '--password=open-sesame', saved]).out;
    expect(shown).toContain('AESv3');
    expect(shown).toContain('print low resolution: not allowed');
    expect(tool(app.workDir(), 'pdftotext', ['-upw', 'open-sesame', saved, '-']).out).toContain('Secret plans');
    expect(errors).toEqual([]);
    await page.close();
  });

  it('remove certificate signatures: its run button and review read as the tool names them, and the file comes back whole', async () => {
    const { page, errors } = await openWith('signed.pdf', textPdf('Keep these words'));
    await page.getByTestId('tool-search').first().fill('certificate sign');
    await openTool(page, 'removeCertSign');
    expect((await page.getByTestId('removeCertSign-run').textContent())?.trim()).toBe('Remove Signature');
    const saved = await runAndDownload(page, 'removeCertSign', path.join(app.workDir(), 'unsigned.pdf'));
    expect(await page.getByTestId('tool-review').textContent()).toContain('Certificate Removal Results');
    expect(tool(app.workDir(), 'qpdf', ['--check', saved]).status).toBe(0);
    expect(tool(app.workDir(), 'pdftotext', [saved, '-']).out).toContain('Keep these words');
    expect(errors).toEqual([]);
    await page.close();
  });
});
