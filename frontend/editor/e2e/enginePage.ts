import { build } from 'vite';
import { mkdtemp, mkdir, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { PDFDocument, StandardFonts, rgb } from 'pdf-lib';
import { pdfjsAssets } from '../scripts/pdfjsAssets';

/** Builds the engine test page into a fresh folder (removed by `remove`). */
export async function buildEnginePage(): Promise<{ outDir: string; remove(): Promise<void> }> {
  const outDir = await mkdtemp(path.join(tmpdir(), 'ludrin-engine-page-'));
  await build({
    root: fileURLToPath(new URL('./engine-page', import.meta.url)),
    configFile: false,
    logLevel: 'warn',
    base: './',
    plugins: [pdfjsAssets()],
    build: { outDir, emptyOutDir: true, target: 'es2022' },
  });
  return { outDir, remove: () => rm(outDir, { recursive: true, force: true }) };
}

/** A document of `count` Letter pages, each with a heading, text lines and a few shapes. */
export async function textPdf(count: number): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  const bold = await doc.embedFont(StandardFonts.HelveticaBold);
  for (let i = 0; i < count; i += 1) {
    const page = doc.addPage([612, 792]);
    page.drawText(`Chapter ${i + 1}`, { x: 72, y: 720, size: 28, font: bold });
    for (let line = 0; line < 30; line += 1) {
      page.drawText(`Line ${line + 1} of page ${i + 1}: the quick brown fox jumps over the lazy dog.`, {
        x: 72,
        y: 680 - line * 20,
        size: 11,
        font,
      });
    }
    page.drawRectangle({ x: 400, y: 60, width: 140, height: 40, color: rgb(0.2, 0.4, 0.8), opacity: 0.6 });
    page.drawCircle({ x: 120, y: 80, size: 25, borderColor: rgb(0.8, 0.1, 0.1), borderWidth: 3 });
  }
  return doc.save();
}

/** Writes a file into the built page's folder and answers its path there. */
export async function putFixture(outDir: string, name: string, bytes: Uint8Array): Promise<string> {
  await mkdir(path.join(outDir, 'fixtures'), { recursive: true });
  const file = path.join(outDir, 'fixtures', name);
  await writeFile(file, bytes);
  return file;
}
