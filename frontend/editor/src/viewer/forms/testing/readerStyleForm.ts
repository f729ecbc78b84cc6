// Test helpers (Node only): a combo box written as other programs write them, and how poppler draws a box of a page.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { PDFName, PDFString, type PDFDocument, type PDFPage } from 'pdf-lib';

export interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

/**
 * Adds a combo box "colour" (Red, Green, Blue) to `page` as other programs write forms: /Helv in the form's resources,
 * the reader asked to draw the fields, and no appearance of its own.
 */
export function addReaderStyleCombo(doc: PDFDocument, page: PDFPage, box: Box): void {
  const form = doc.getForm();
  const colour = form.createDropdown('colour');
  colour.addOptions(['Red', 'Green', 'Blue']);
  colour.addToPage(page, box);
  const helv = doc.context.register(doc.context.obj({ Type: 'Font', Subtype: 'Type1', BaseFont: 'Helvetica' }));
  form.acroForm.dict.set(PDFName.of('DR'), doc.context.obj({ Font: { Helv: helv } }));
  form.acroForm.dict.set(PDFName.of('NeedAppearances'), doc.context.obj(true));
  colour.acroField.dict.set(PDFName.of('DA'), PDFString.of('/Helv 0 Tf 0 g'));
  for (const widget of colour.acroField.getWidgets()) {
    widget.dict.delete(PDFName.of('AP'));
    widget.dict.delete(PDFName.of('DA'));
  }
}

/** Dark pixels inside `box` (PDF points, 2 pt in from its edges) of page 1 as poppler draws it, and what poppler said. */
export function inkInBox(pdf: Uint8Array, pageHeight: number, box: Box): { dark: number; stderr: string } {
  const dir = mkdtempSync(path.join(tmpdir(), 'ludrin-ink-'));
  try {
    writeFileSync(path.join(dir, 'f.pdf'), pdf);
    const run = spawnSync('pdftoppm', ['-r', '72', '-gray', '-f', '1', '-l', '1', path.join(dir, 'f.pdf')], { maxBuffer: 16 << 20, timeout: 30_000 });
    const pgm = run.stdout as Buffer;
    const header = /^P5\s+(\d+)\s+(\d+)\s+(\d+)\s/.exec(pgm.toString('latin1', 0, 40));
    if (!header) return { dark: 0, stderr: run.stderr.toString() };
    const width = Number(header[1]);
    const pixels = pgm.subarray(header[0].length);
    let dark = 0;
    const top = Math.round(pageHeight - box.y - box.height);
    for (let row = top + 2; row < top + box.height - 2; row += 1)
      for (let x = Math.round(box.x) + 2; x < box.x + box.width - 2; x += 1) if (pixels[row * width + x] < 128) dark += 1;
    return { dark, stderr: run.stderr.toString() };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
