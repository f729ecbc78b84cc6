import { PDFDocument, StandardFonts } from 'pdf-lib';
import { expect, it } from 'vitest';
import { openWorkbenchWithFiles, useSignedInApp } from '../e2e/harness';

// The text editor on a 100-page text-heavy document in Debian's Chromium, through the real app: the time from
// choosing the tool until the first page is drawn with its text editable, and the time to save after one edit
// until the workbench holds the new version.

async function textHeavyPdf(pages: number): Promise<Buffer> {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  for (let p = 1; p <= pages; p++) {
    const page = doc.addPage([612, 792]);
    for (let line = 0; line < 45; line++) {
      page.drawText(`Page ${p} line ${line + 1}: the quick brown fox jumps over the lazy dog, again and again.`, { x: 48, y: 740 - line * 15, size: 10, font });
    }
  }
  return Buffer.from(await doc.save());
}

const app = useSignedInApp();

it('opens a 100-page document in the text editor and saves after one edit', async () => {
  const { page } = await openWorkbenchWithFiles(app, [{ name: 'long.pdf', buffer: await textHeavyPdf(100) }]);
  const entry = page.locator('[data-testid="tool-entry"][data-tool-id="pdfTextEditor"] a');
  if ((await entry.count()) === 0) await page.getByRole('button', { name: 'View all tools' }).click();
  const t0 = Date.now();
  await entry.first().click();
  await page.locator('[data-testid="text-editor-page"][data-page="1"][data-rendered="true"]').waitFor({ timeout: 120_000 });
  const first = page.locator('[data-testid="text-editor-run"]').first();
  await first.waitFor();
  const opened = Date.now() - t0;

  await first.click();
  await first.click();
  await page.getByTestId('text-editor-run-input').fill('Edited line');
  await page.getByTestId('text-editor-run-input').press('Escape');
  const t1 = Date.now();
  await page.getByTestId('text-editor-save').click();
  await expect.poll(() => page.getByTestId('text-editor-file-name').textContent(), { timeout: 120_000, interval: 20 }).toBe('long_edited.pdf');
  const saved = Date.now() - t1;
  console.log(`Text editor, 100 text-heavy pages: first editable page ${opened} ms, save after one edit ${saved} ms`);
});
