// @vitest-environment node
// Extraction of real PDFs with pdf.js, checked against poppler's pdftotext.
import { describe, expect, it } from 'vitest';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { PDFDocument, StandardFonts } from 'pdf-lib';
import { pdfDocumentService } from '../../documents/engine/pdfDocumentService';
import { extractDocument, isMarker, tokenize } from './textExtraction';

const root = path.dirname(createRequire(import.meta.url).resolve('pdfjs-dist/package.json'));
pdfDocumentService.configure({ workerSrc: pathToFileURL(path.join(root, 'legacy/build/pdf.worker.mjs')).href, assetBase: `${root}/` });
const hasPoppler = spawnSync('pdftotext', ['-v']).status === 0;

async function pdf(pages: string[][]): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  for (const lines of pages) {
    const page = doc.addPage([400, 300]);
    lines.forEach((line, i) => page.drawText(line, { x: 30, y: 260 - i * 20, size: 12, font }));
  }
  return doc.save();
}

describe.skipIf(!hasPoppler)('text extraction of a PDF', () => {
  it('reads the same words as pdftotext, in order, with boxes on their pages', async () => {
    const bytes = await pdf([
      ['The quick brown fox (aged 7) jumps;', "it's over the lazy dog, isn't it?"],
      [],
      ['Price: 42.50 EUR - final offer!'],
    ]);
    const dir = mkdtempSync(path.join(tmpdir(), 'compare-extract-'));
    try {
      writeFileSync(path.join(dir, 'a.pdf'), bytes);
      const reference = spawnSync('pdftotext', [path.join(dir, 'a.pdf'), '-'], { encoding: 'utf8' }).stdout;
      const doc = await extractDocument(bytes.slice());
      expect(doc.tokens.filter((t) => !isMarker(t))).toEqual(tokenize(reference).map((t) => t.text));
      expect(doc.pageSizes).toEqual([{ width: 400, height: 300 }, { width: 400, height: 300 }, { width: 400, height: 300 }]);
      // The empty middle page has no tokens; every word has a box inside the upper part of its page.
      expect(new Set(doc.metadata.map((m) => m.page))).toEqual(new Set([1, 3]));
      for (const m of doc.metadata) {
        if (m.bbox === null) continue;
        expect(m.bbox.left).toBeGreaterThan(0.05);
        expect(m.bbox.top).toBeLessThan(0.3);
        expect(m.bbox.left + m.bbox.width).toBeLessThanOrEqual(1);
      }
      expect(doc.paragraphs.map((p) => [p.page, p.text])).toEqual([
        [1, 'The quick brown fox ( aged 7) jumps;'],
        // An apostrophe and a full stop are tokens of their own; what follows them is a word with its blank.
        [1, "it' s over the lazy dog, isn' t it?"],
        [3, 'Price: 42. 50 EUR - final offer!'],
      ]);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it('reads the same on one parser thread as on several, and leaves no document open', async () => {
    const bytes = await pdf(Array.from({ length: 9 }, (_, p) => [`Page ${p + 1} begins here.`, `Second line of page ${p + 1}, \u201Cquoted\u201D fine.`]));
    const one = await extractDocument(bytes.slice(), undefined, 1);
    const three = await extractDocument(bytes.slice(), undefined, 3);
    expect(three).toEqual(one);
    expect(one.pageSizes).toHaveLength(9);
    expect(one.paragraphs[16]).toEqual({ page: 9, paragraph: 1, text: 'Page 9 begins here.' });
    expect(pdfDocumentService.getWorkerStats().active).toBe(0);
    await expect(extractDocument(new TextEncoder().encode('no pdf here'), undefined, 3)).rejects.toThrow();
    expect(pdfDocumentService.getWorkerStats().active).toBe(0);
  });
});
