// Redaction and document information through the workbench against the real processing server: a word marked in
// the viewer and one found by the server leave the saved file (checked with pdftotext), and edited metadata is read
// back from the new version, and a table of contents built in its editor is written into the file.
import { describe, expect, it } from 'vitest';
import { spawnSync } from 'node:child_process';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import type { Page } from 'playwright-core';
import { PDFDocument, StandardFonts } from 'pdf-lib';
import { openWorkbenchWithFiles, useAppWithProcessingServer } from './harness';
import { findOrBuildServerJar } from './processingServer';
import { newestVersion } from './viewerPage';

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
    await page.getByTestId('redact-save').click();
    await expect.poll(() => newestVersion(page, 'plan'), { timeout: 30_000 }).not.toBeNull();
    const saved = Buffer.from((await newestVersion(page, 'plan'))!, 'base64');
    const text = await poppler(app.workDir(), 'pdftotext', saved, 'manual.pdf');
    expect(text).toContain('Public intro');
    expect(text).toContain('plan ends here');
    expect(text).not.toContain('Secret');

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
});
