// The convert tool in the running app against the real processing server: a Word document and a web page to PDF,
// a PDF to Word, and a PDF made accessible (tagged, its picture described), each downloaded and read back with the
// field's own tools.
import { describe, expect, it } from 'vitest';
import { spawnSync } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import JSZip from 'jszip';
import { PDFDocument, StandardFonts } from 'pdf-lib';
import type { Page } from 'playwright-core';
import { saveDownload, useAppWithProcessingServer } from './harness';
import { findOrBuildServerJar } from './processingServer';
import { fileURLToPath } from 'node:url';

const OUTLOOK_MESSAGE_SCRIPT = fileURLToPath(new URL('../../../tests/stand-ins/outlook-message/make-message.pl', import.meta.url));

/** A one-paragraph Word document. */
async function docx(text: string): Promise<Buffer> {
  const zip = new JSZip();
  zip.file(
    '[Content_Types].xml',
    '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
      '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>' +
      '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
  );
  zip.file(
    '_rels/.rels',
    '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
      '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>',
  );
  zip.file(
    'word/document.xml',
    '<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">' +
      `<w:body><w:p><w:r><w:t>${text}</w:t></w:r></w:p></w:body></w:document>`,
  );
  return zip.generateAsync({ type: 'nodebuffer' });
}

const sidebarNames = (page: Page) =>
  page.$$eval('[data-testid="file-sidebar-item"] .file-sidebar__name', (items) => items.map((i) => i.textContent ?? ''));

async function addFile(page: Page, file: { name: string; mimeType: string; buffer: Buffer }) {
  const landing = page.getByTestId('workbench-landing');
  const chooser = page.waitForEvent('filechooser');
  if (await landing.isVisible()) await page.getByRole('button', { name: 'Upload from computer', exact: true }).click();
  else await page.locator('[data-rail-item="open"]').click();
  await (await chooser).setFiles([file]);
  await expect.poll(() => sidebarNames(page), { timeout: 30_000 }).toContain(file.name);
}

/** The text of a PDF as poppler reads it. */
function pdftotext(file: string): string {
  const run = spawnSync('pdftotext', [file, '-'], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`pdftotext failed: ${run.stderr}`);
  return run.stdout;
}

const from = (page: Page) => page.getByRole('combobox', { name: 'Convert from' });
const to = (page: Page) => page.getByRole('combobox', { name: 'Convert to' });

const jar = await findOrBuildServerJar();

describe.skipIf(!jar)('converting files in the running app', () => {
  const app = useAppWithProcessingServer(jar!, 'ludrin-convert-');

  /** A new page on the entry page's landing view, collecting its script errors. */
  async function openLanding(): Promise<{ page: Page; errors: string[] }> {
    const page = await app.browser().context.newPage();
    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(app.server().url + '/');
    await page.getByTestId('workbench-landing').waitFor();
    return { page, errors };
  }

  /** Runs the open convert panel and saves the one result it offers for download. */
  async function runAndDownload(page: Page, expectedName: string): Promise<string> {
    const run = page.locator('[data-testid="convert-run"]:not([disabled])');
    await run.waitFor({ timeout: 30_000 });
    await run.click();
    await page.locator('[data-testid="tool-review"] [data-testid="tool-download"]').waitFor({ timeout: 150_000 });
    expect(await page.textContent('[data-testid="tool-review-name"]')).toBe(expectedName);
    const saved = path.join(app.workDir(), expectedName);
    const download = await saveDownload(page, () => page.click('[data-testid="tool-download"]'), saved);
    expect(download.suggestedFilename()).toBe(expectedName);
    return saved;
  }

  it('a Word document and a web page become PDFs, and a PDF becomes a Word document', async () => {
    const { page, errors } = await openLanding();

    // DOCX → PDF: the formats are guessed from the file; the result joins the library under its input's name.
    await addFile(page, {
      name: 'memo.v2.docx',
      mimeType: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
      buffer: await docx('Minutes of the planning meeting'),
    });
    await page.locator('[data-testid="tool-entry"][data-tool-id="convert"] a').click();
    await page.locator('[data-testid="tool-panel"][data-tool-id="convert"]').waitFor();
    await expect.poll(() => from(page).inputValue()).toBe('DOCX');
    await expect.poll(() => to(page).inputValue()).toBe('PDF');
    const memoPdf = await runAndDownload(page, 'memo.v2.pdf');
    expect(pdftotext(memoPdf)).toContain('Minutes of the planning meeting');
    await expect.poll(() => sidebarNames(page), { timeout: 30_000 }).toContain('memo.v2.pdf');

    // HTML → PDF, with its remote picture left out (the browser itself reaches nothing but loopback either).
    await page.getByTestId('back-to-tools').click().catch(() => {});
    await addFile(page, {
      name: 'notice.html',
      mimeType: 'text/html',
      buffer: Buffer.from('<html><body><h1>Office closed on Friday</h1><img src="http://example.invalid/x.png"></body></html>'),
    });
    await page.locator('[data-testid="tool-entry"][data-tool-id="convert"] a').click();
    await expect.poll(() => from(page).inputValue(), { timeout: 30_000 }).toBe('HTML');
    const noticePdf = await runAndDownload(page, 'notice.pdf');
    expect(pdftotext(noticePdf)).toContain('Office closed on Friday');

    // PDF → Word: the target chosen in the picker; the DOCX holds the text.
    const pdf = await readFile(memoPdf);
    await page.getByTestId('back-to-tools').click().catch(() => {});
    await addFile(page, { name: 'report.final.pdf', mimeType: 'application/pdf', buffer: pdf });
    // With several files open the workbench shows them all; in the viewer the tool runs on the file shown.
    await page.getByRole('tab', { name: 'Viewer', exact: true }).click();
    await page.locator('[data-testid="tool-entry"][data-tool-id="convert"] a').click();
    await expect.poll(() => from(page).inputValue(), { timeout: 30_000 }).toBe('PDF');
    await to(page).click();
    await page.getByRole('option', { name: 'DOCX', exact: true }).click();
    await expect.poll(() => to(page).inputValue()).toBe('DOCX');
    // The Word result takes its input's place (its text is checked by the server's own tests). The workbench then
    // leaves the viewer, which cannot show it, for the file editor; the review stays with the result to download.
    await runAndDownload(page, 'report.final.docx');
    await expect.poll(() => sidebarNames(page), { timeout: 30_000 }).toContain('report.final.docx');

    expect(errors).toEqual([]);
    expect(app.browser().offline).toEqual([]);
    await page.close();
  }, 420_000);

  it('an Outlook message becomes a PDF with its attachment embedded', async () => {
    const { page, errors } = await openLanding();
    const msg = path.join(app.workDir(), 'made.msg');
    const made = spawnSync('perl', [OUTLOOK_MESSAGE_SCRIPT, msg, 'Site visit', 'The plan is attached.', 'plan.csv', 'room,time'], { encoding: 'utf8' });
    expect(made.status, made.stderr).toBe(0);
    await addFile(page, { name: 'visit.msg', mimeType: 'application/vnd.ms-outlook', buffer: await readFile(msg) });
    await page.locator('[data-testid="tool-entry"][data-tool-id="convert"] a').click();
    await expect.poll(() => from(page).inputValue(), { timeout: 30_000 }).toBe('MSG (Outlook)');
    const saved = await runAndDownload(page, 'visit.pdf');
    expect(spawnSync('qpdf', ['--check', saved], { encoding: 'utf8' }).stdout).toContain('No syntax or stream encoding errors found');
    const text = pdftotext(saved);
    for (const want of ['Site visit', 'ann@example.org', 'The plan is attached.']) expect(text).toContain(want);
    expect(spawnSync('pdfdetach', ['-list', saved], { encoding: 'utf8' }).stdout).toContain('plan.csv');
    expect(errors).toEqual([]);
    await page.close();
  }, 240_000);

  it('a PDF becomes accessible: its picture described in the panel, every text in the structure', async () => {
    const { page, errors } = await openLanding();
    const doc = await PDFDocument.create();
    const sheet = doc.addPage([595, 842]);
    const font = await doc.embedFont(StandardFonts.Helvetica);
    sheet.drawText('Spring brochure', { x: 72, y: 760, size: 24, font });
    sheet.drawText('Our garden opens in April.', { x: 72, y: 720, size: 11, font });
    // a 2 x 2 red PNG
    const png = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGP4z8AARAwQCgAf7gP9i18U1AAAAABJRU5ErkJggg==', 'base64');
    sheet.drawImage(await doc.embedPng(png), { x: 72, y: 560, width: 120, height: 120 });
    await addFile(page, { name: 'brochure.pdf', mimeType: 'application/pdf', buffer: Buffer.from(await doc.save()) });
    await page.locator('[data-testid="tool-entry"][data-tool-id="convert"] a').click();
    await expect.poll(() => from(page).inputValue(), { timeout: 30_000 }).toBe('PDF');

    // The accessible archive levels are offered now that the server tags documents.
    await to(page).click();
    await page.getByRole('option', { name: 'PDF/A', exact: true }).click();
    await page.getByRole('radio', { name: 'PDF/A-2a (accessible)' }).waitFor();

    await to(page).click();
    await page.getByRole('option', { name: 'PDF/UA', exact: true }).click();
    await page.getByTestId('pdfua-find-images').click();
    const description = page.getByRole('textbox', { name: 'Page 1 image' });
    await description.fill('A red square');
    // A PDF result takes its input's place among the files; the review offers it for download.
    await page.locator('[data-testid="convert-run"]:not([disabled])').click();
    await page.locator('[data-testid="tool-review"] [data-testid="tool-download"]').waitFor({ timeout: 150_000 });
    const saved = path.join(app.workDir(), 'brochure-ua.pdf');
    const download = await saveDownload(page, () => page.click('[data-testid="tool-download"]'), saved);
    expect(download.suggestedFilename()).toBe('brochure.pdf');

    expect(spawnSync('qpdf', ['--check', saved], { encoding: 'utf8' }).stdout).toContain('No syntax or stream encoding errors found');
    const poppler = spawnSync('pdftotext', [saved, '/dev/null'], { encoding: 'utf8' });
    expect(poppler.stderr).not.toContain('Syntax Error');
    expect(spawnSync('pdfinfo', [saved], { encoding: 'utf8' }).stdout).toMatch(/Tagged:\s+yes/);
    const structure = spawnSync('pdfinfo', ['-struct-text', saved], { encoding: 'utf8' }).stdout;
    expect(structure).toContain('Spring brochure');
    expect(structure).toContain('Our garden opens in April.');
    expect(structure).toMatch(/H1[\s\S]*P[\s\S]*Figure/);
    const plain = spawnSync('qpdf', ['--qdf', '--object-streams=disable', saved, '-'], { encoding: 'latin1', maxBuffer: 1 << 26 }).stdout;
    expect(plain).toContain('/Alt (A red square)');
    expect(plain).toContain('<pdfuaid:part>1</pdfuaid:part>');
    expect(errors).toEqual([]);
    await page.close();
  }, 240_000);
});
