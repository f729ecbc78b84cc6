import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { PDFDocument, PDFName, StandardFonts, type PDFDict, type PDFArray } from 'pdf-lib';
import { openWorkbenchWithFiles, useSignedInApp } from './harness';

const PAGE = { width: 595, height: 842 };

/** One A4 page with a line of text at 72 pt from the left, its baseline 700 pt from the bottom. */
async function textPdf(lines: string[]): Promise<Buffer> {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  const page = doc.addPage([PAGE.width, PAGE.height]);
  lines.forEach((line, i) => page.drawText(line, { x: 72, y: 700 - i * 40, size: 24, font }));
  return Buffer.from(await doc.save());
}

/** The page element's box and the pixels per point it is drawn at. */
async function pageBox(page: Page, index = 0) {
  const box = (await page.locator(`[data-page-index="${index}"]`).boundingBox())!;
  return { ...box, scale: box.width / PAGE.width };
}

/** The stored bytes of the newest version of the workbench file (the one derived from the original). */
function newestVersion(page: Page): Promise<string | null> {
  return page.evaluate(
    () =>
      new Promise<string | null>((resolve) => {
        const open = indexedDB.open('vantorel-pdf-files');
        open.onerror = () => resolve(null);
        open.onsuccess = () => {
          const db = open.result;
          const all = db.transaction('files', 'readonly').objectStore('files').getAll();
          all.onsuccess = async () => {
            const records = (all.result as Array<{ versionNumber: number; isLeaf: boolean; data: Blob | ArrayBuffer }>).filter((r) => r.versionNumber > 1 && r.isLeaf);
            db.close();
            if (records.length === 0) return resolve(null);
            const data = records[0].data;
            const bytes = new Uint8Array(data instanceof Blob ? await data.arrayBuffer() : data);
            let text = '';
            for (const b of bytes) text += String.fromCharCode(b);
            resolve(btoa(text));
          };
          all.onerror = () => resolve(null);
        };
      }),
  );
}

/** The subtypes of the annotations on page 1 of `bytes`, after qpdf found the file sound. */
async function checkedAnnotationTypes(bytes: Buffer): Promise<string[]> {
  const dir = mkdtempSync(path.join(tmpdir(), 'ludrin-annots-'));
  try {
    const file = path.join(dir, 'out.pdf');
    writeFileSync(file, bytes);
    execFileSync('qpdf', ['--check', file], { timeout: 30_000 });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
  const doc = await PDFDocument.load(bytes);
  const annots = doc.getPage(0).node.lookup(PDFName.of('Annots')) as PDFArray | undefined;
  if (!annots) return [];
  return annots.asArray().map((ref) => String((doc.context.lookup(ref) as PDFDict).get(PDFName.of('Subtype'))));
}

describe('viewer overlays', () => {
  const app = useSignedInApp();

  it('a highlight from the selection menu and a pen stroke survive undo and redo and are saved into the file', async () => {
    const { page, errors } = await openWorkbenchWithFiles(app, [{ name: 'words.pdf', buffer: await textPdf(['Highlight this sentence please']) }]);
    await page.locator('[data-testid="viewer-host"][data-loaded="true"]').waitFor({ timeout: 30_000 });
    await page.locator('[data-page-index="0"]').waitFor({ timeout: 30_000 });

    // Select the line of text by dragging across it; the menu above the selection highlights it.
    let box = await pageBox(page);
    const y = box.y + (PAGE.height - 708) * box.scale;
    await page.mouse.move(box.x + 74 * box.scale, y);
    await page.mouse.down();
    await page.mouse.move(box.x + 200 * box.scale, y, { steps: 5 });
    await page.mouse.move(box.x + 380 * box.scale, y, { steps: 5 });
    await page.mouse.up();
    await page.getByTestId('text-selection-menu').getByRole('button', { name: 'Highlight' }).click();

    // The annotate tool takes over: its strip arms the pen, and a stroke is drawn below the text.
    const strip = page.getByTestId('annotation-tool-strip');
    await strip.waitFor({ timeout: 15_000 });
    await strip.locator('[data-tool-id="ink"]').click();
    await expect.poll(() => strip.locator('[data-tool-id="ink"]').getAttribute('aria-pressed')).toBe('true');
    box = await pageBox(page);
    const inkY = box.y + (PAGE.height - 500) * box.scale;
    await page.mouse.move(box.x + 100 * box.scale, inkY);
    await page.mouse.down();
    for (let i = 1; i <= 10; i++) await page.mouse.move(box.x + (100 + i * 20) * box.scale, inkY + (i % 2) * 20 * box.scale);
    await page.mouse.up();

    // Undo takes the stroke back, redo brings it again.
    const undo = page.getByTestId('annotation-undo');
    const redo = page.getByTestId('annotation-redo');
    await expect.poll(() => undo.isEnabled(), { timeout: 10_000 }).toBe(true);
    // The pen commits its strokes after a short pause.
    await page.waitForTimeout(1200);
    await undo.click();
    await expect.poll(() => redo.isEnabled()).toBe(true);
    await redo.click();
    await expect.poll(() => redo.isEnabled()).toBe(false);

    await page.getByTestId('annotation-apply').click();
    await expect.poll(() => newestVersion(page), { timeout: 30_000 }).not.toBeNull();
    const types = await checkedAnnotationTypes(Buffer.from((await newestVersion(page))!, 'base64'));
    expect(types.sort()).toEqual(['/Highlight', '/Ink']);
    expect(errors).toEqual([]);
    await page.close();
  });
});
