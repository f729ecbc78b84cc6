// @vitest-environment node
// Extraction of real PDFs with the engine's text layer and with pdf.js, checked against poppler's pdftotext and
// against each other.
import { describe, expect, it, vi } from 'vitest';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { degrees, PDFDocument, StandardFonts } from 'pdf-lib';
import { pdfDocumentService } from '../../documents/engine/pdfDocumentService';
import { createEngineInstance, type PdfiumModule } from '../../documents/engine/pdfiumModule';
import { extractDocument, extractWithParser } from './documentWords';
import { engineTextReaders, type EngineTextRequest } from './engineTextPool';
import { EngineOpenError, joinShares, packShare, readShareWithEngine, unpackShare } from './engineText';
import { isMarker, tokenize, type ExtractedDocument } from './textExtraction';

const root = path.dirname(createRequire(import.meta.url).resolve('pdfjs-dist/package.json'));
pdfDocumentService.configure({ workerSrc: pathToFileURL(path.join(root, 'legacy/build/pdf.worker.mjs')).href, assetBase: `${root}/` });
const hasPoppler = spawnSync('pdftotext', ['-v']).status === 0;
// An engine instance as a reader worker makes it: from the compiled binary, without the fallback fonts.
let engine: Promise<PdfiumModule> | null = null;
const getEngine = () =>
  (engine ??= WebAssembly.compile(readFileSync(createRequire(import.meta.url).resolve('@embedpdf/pdfium/pdfium.wasm'))).then((binary) =>
    createEngineInstance({ binary, url: '', fallbackFonts: false }),
  ));

/** The engine's reading of a document in `parts` shares, joined as the readers' results are. */
async function readWithEngine(bytes: Uint8Array, parts = 3): Promise<ExtractedDocument> {
  const m = await getEngine();
  return joinShares(Array.from({ length: parts }, (_, part) => unpackShare(packShare(readShareWithEngine(m, bytes, part, parts).doc))));
}
const readers: [string, (bytes: Uint8Array) => Promise<ExtractedDocument>][] = [
  ['the parser', (bytes) => extractDocument(bytes.slice())],
  ['the engine', (bytes) => readWithEngine(bytes)],
];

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
  it.each(readers)('%s reads the same words as pdftotext, in order, with boxes on their pages', async (_, read) => {
    const bytes = await pdf([
      ['The quick brown fox (aged 7) jumps;', "it's over the lazy dog, isn't it?"],
      [],
      ['Price: 42.50 EUR - final offer!'],
    ]);
    const dir = mkdtempSync(path.join(tmpdir(), 'compare-extract-'));
    try {
      writeFileSync(path.join(dir, 'a.pdf'), bytes);
      const reference = spawnSync('pdftotext', [path.join(dir, 'a.pdf'), '-'], { encoding: 'utf8' }).stdout;
      const doc = await read(bytes);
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

  it('reads with the engine what the parser reads: words, paragraphs, sizes and boxes, on turned pages too', async () => {
    const doc = await PDFDocument.create();
    const font = await doc.embedFont(StandardFonts.Helvetica);
    // Each page turned for showing, its lines drawn turned alike so that they read upright on the screen.
    const [W, H] = [420, 300];
    for (const [rotation, size] of [[0, 12], [90, 9], [180, 12], [270, 16]]) {
      const page = doc.addPage([W, H]);
      page.setRotation(degrees(rotation));
      const at = (dx: number, dy: number) =>
        rotation === 90 ? { x: dy, y: dx } : rotation === 180 ? { x: W - dx, y: dy } : rotation === 270 ? { x: W - dy, y: H - dx } : { x: dx, y: H - dy };
      const line = (text: string, dx: number, dy: number) => page.drawText(text, { ...at(dx, dy), size, font, rotate: degrees(rotation) });
      line(`Turned ${rotation} degrees, at size ${size}:`, 40, 60);
      line('the second line (with 3 words).', 40, 60 + 2 * size);
      line('Far below, a paragraph of its own.', 60, 240);
    }
    const bytes = await doc.save();
    const [engine, parser] = [await readWithEngine(bytes, 2), await extractDocument(bytes.slice())];
    expect(engine.tokens).toEqual(parser.tokens);
    expect(engine.paragraphs).toEqual(parser.paragraphs);
    expect(engine.metadata.map((m) => [m.page, m.paragraph, m.bbox === null])).toEqual(parser.metadata.map((m) => [m.page, m.paragraph, m.bbox === null]));
    for (const [i, size] of engine.pageSizes.entries()) {
      expect(size.width).toBeCloseTo(parser.pageSizes[i].width, 3);
      expect(size.height).toBeCloseTo(parser.pageSizes[i].height, 3);
    }
    // The same place on the page. Without a canvas here the parser spreads a line's width evenly over its
    // characters, so along the line the two agree within a few characters' width; across it, closely.
    const centre = (box: { left: number; top: number; width: number; height: number }) => [box.left + box.width / 2, box.top + box.height / 2];
    engine.metadata.forEach(({ bbox }, i) => {
      const other = parser.metadata[i].bbox;
      if (!bbox || !other) return;
      const [a, b] = [centre(bbox), centre(other)];
      expect(Math.abs(a[0] - b[0])).toBeLessThan(0.04);
      expect(Math.abs(a[1] - b[1])).toBeLessThan(0.01);
      expect(bbox.height / other.height).toBeGreaterThan(0.7);
      expect(bbox.height / other.height).toBeLessThan(1.4);
    });
  });

  it('has the engine refuse a file that is no PDF, so that the parser is asked', async () => {
    const m = await getEngine();
    expect(() => readShareWithEngine(m, new TextEncoder().encode('no pdf here'), 0, 1)).toThrow(EngineOpenError);
  });

  const failing = (id: number) => ({ type: 'failed', id, message: 'not a PDF', broken: false });
  const wordless = (id: number) => ({ type: 'share', id, share: packShare({ tokens: [], metadata: [], pageSizes: [{ width: 5, height: 5 }], paragraphs: [] }) });
  it.each([
    ['cannot open the file', failing, 'parser'],
    ['finds no words in it', wordless, 'parser'],
    ['finds no words in a file the parser cannot open', wordless, 'engine'],
  ] as const)('reads a file with the parser where the engine %s', async (_, answer, expected) => {
    // Readers that answer every request alike, in place of the engine's workers.
    class Reader {
      onmessage: ((event: MessageEvent) => void) | null = null;
      onerror = null;
      postMessage(request: EngineTextRequest) {
        if (request.type === 'read') queueMicrotask(() => this.onmessage?.({ data: answer(request.id) } as MessageEvent));
      }
      terminate() {}
    }
    vi.stubGlobal('Worker', Reader);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    try {
      if (expected === 'parser') {
        const bytes = await pdf([['Read by the parser alone.']]);
        expect(await extractDocument(bytes.slice())).toEqual(await extractWithParser(bytes.slice()));
      } else {
        // The comparison then reports a file without text, as for a scan.
        const doc = await extractDocument(new TextEncoder().encode('%PDF-1.7 nothing the parser reads'));
        expect(doc).toEqual({ tokens: [], metadata: [], pageSizes: [{ width: 5, height: 5 }], paragraphs: [] });
      }
      expect(engineTextReaders()?.running).toBeGreaterThan(0);
    } finally {
      engineTextReaders()?.end();
      vi.unstubAllGlobals();
    }
  });
});
