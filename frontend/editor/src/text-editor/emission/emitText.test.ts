import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { afterEach, describe, expect, it } from 'vitest';
import { useEngineBinaryServer } from '../../documents/engine/testing/engineBinaryServer';
import { EditTextCommand } from '../commands/textCommands';
import { EditorDocument } from '../model/editorDocument';
import { setFallbackFontBytes } from '../model/fallbackFont';
import { exportBytes } from '../save/pdfiumSave';
import { EditorStore } from '../store/editorStore';
import { pdfText, qpdfCheck, fontPagePdf, useScratchDir } from '../testing/editorFixtures';
import { emitCharcodeEvent, getRecentCharcodeEvents, setActiveCharcodeStrategy, type CharcodeStrategy } from './charcodeEvents';
import { prewarmBackendCacheForPage } from './emitText';
import { invertToUnicode } from './fileCharcodes';

// New text in a document's own subset font: the glyphs drawn after saving are those of the font,
// compared by pixels with a word the file drew itself (rendered by pdftoppm).

useEngineBinaryServer();
const scratch = useScratchDir('editor-emit-');
const stores: EditorStore[] = [];
afterEach(() => {
  stores.splice(0).forEach((s) => s.dispose());
  setFallbackFontBytes(null);
  localStorage.clear();
});

// Two lines in a DejaVu Serif subset whose codes are numbered in order of use: "Quartz glyph", "Box".
const subsetFixture = () => new Uint8Array(readFileSync('src/text-editor/testing/subset-font.pdf'));
const noto = () => new Uint8Array(readFileSync('node_modules/@embedpdf/fonts-latin/fonts/NotoSans-Regular.ttf'));

async function openFixture(strategy: CharcodeStrategy): Promise<{ store: EditorStore; doc: EditorDocument }> {
  setActiveCharcodeStrategy(strategy);
  const store = new EditorStore();
  stores.push(store);
  const doc = await EditorDocument.open(subsetFixture());
  store.setDocument(doc);
  store.ensurePage(0);
  return { store, doc };
}

async function retype(strategy: CharcodeStrategy, from: string, to: string): Promise<Uint8Array> {
  const { store, doc } = await openFixture(strategy);
  await prewarmBackendCacheForPage(doc, doc.page(0));
  const run = store.getState().pages[0].runs.find((r) => r.text.split('\n').includes(from))!;
  store.dispatch(new EditTextCommand(0, run.id, run.text.replace(from, to)));
  expect(store.getState().error).toBeNull();
  return exportBytes(doc);
}

function fontsOf(bytes: Uint8Array): string[] {
  const file = scratch();
  writeFileSync(file, bytes);
  const table = execFileSync('pdffonts', [file], { timeout: 20_000 }).toString().split('\n').slice(2);
  return table.filter(Boolean).map((line) => line.split(/\s+/)[0].replace(/^[A-Z]{6}\+/, ''));
}

interface Word {
  text: string;
  x: number;
  y: number;
}

function words(file: string): Word[] {
  const html = execFileSync('pdftotext', ['-bbox', file, '-'], { timeout: 20_000 }).toString();
  return [...html.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)"[^>]*>([^<]*)<\/word>/g)].map((w) => ({ text: w[3], x: Number(w[1]), y: Number(w[2]) }));
}

/** Grey levels of the page rendered by pdftoppm at 144 dpi. */
function render(file: string): { width: number; grey: (x: number, y: number) => number } {
  const ppm = execFileSync('pdftoppm', ['-r', '144', '-gray', '-singlefile', file], { timeout: 20_000 });
  const header = /^P5\s+(\d+)\s+(\d+)\s+(\d+)\s/.exec(ppm.subarray(0, 64).toString('latin1'))!;
  const width = Number(header[1]);
  return { width, grey: (x, y) => ppm[header[0].length + y * width + x] };
}

/** Share of differing pixels between two same-sized boxes whose top left corners are given in points. */
function difference(file: string, a: Word, b: Word, w: number, h: number): number {
  const page = render(file);
  let differ = 0;
  const scale = 2;
  for (let y = 0; y < h * scale; y += 1) {
    for (let x = 0; x < w * scale; x += 1) {
      const pa = page.grey(Math.round(a.x * scale) + x, Math.round(a.y * scale) + y);
      const pb = page.grey(Math.round(b.x * scale) + x, Math.round(b.y * scale) + y);
      if (Math.abs(pa - pb) > 96) differ += 1;
    }
  }
  return differ / (w * h * scale * scale);
}

describe('typing in a subset font', () => {
  it.each<[CharcodeStrategy, string[]]>([
    ['backend', ['DejaVuSerif']],
    ['content-stream', ['DejaVuSerif']],
    ['helvetica', ['DejaVuSerif', 'Times-Roman']],
  ])('the %s strategy writes a word made of the subset’s letters in %j', async (strategy, fonts) => {
    const saved = await retype(strategy, 'Box', 'Quartz');
    const file = scratch();
    expect(qpdfCheck(file, saved).status).toBe(0);
    expect(pdfText(file, saved)[0]).toMatch(/Quartz glyph\s+Quartz/);
    expect(fontsOf(saved)).toEqual(fonts);
    const [original, typed] = words(file).filter((w) => w.text === 'Quartz');
    const diff = difference(file, original, typed, 68, 24);
    // The same glyphs at the same size draw the same pixels; another font draws many others.
    if (fonts.length === 1) expect(diff).toBeLessThan(0.02);
    else expect(diff).toBeGreaterThan(0.05);
  });

  it('keeps the letters the subset has and writes the one it lacks in the family’s standard font', async () => {
    const saved = await retype('backend', 'Box', 'Boxed');
    const file = scratch();
    expect(pdfText(file, saved)[0]).toContain('Boxed');
    expect(fontsOf(saved)).toEqual(['DejaVuSerif', 'Times-Roman']);
    expect(getRecentCharcodeEvents().some((e) => e.outcome === 'charcodes-ok' && e.text === 'Box')).toBe(true);
  });

  it.each<[CharcodeStrategy, string, string[]]>([
    ['backend', 'Boxz', ['DejaVuSerif']],
    ['backend', 'Boxd', ['DejaVuSerif', 'Times-Roman']],
    ['content-stream', 'Boxz', ['DejaVuSerif']],
    ['content-stream', 'Boxd', ['DejaVuSerif', 'Times-Roman']],
  ])('knows the font is a subset: with the %s strategy "%s" is drawn in %j', async (strategy, typed, fonts) => {
    // The file names the font "ABCDEF+DejaVuSerif"; the engine drops the prefix. "z" is in the subset, "d" is not.
    const { store, doc } = await openFixture(strategy);
    expect(store.getState().pages[0].runs.map((r) => [r.fontName, r.fontSubset])).toEqual(store.getState().pages[0].runs.map(() => ['DejaVuSerif', true]));
    const run = store.getState().pages[0].runs.find((r) => r.text.split('\n').includes('Box'))!;
    // Typed at once, before the font's map was asked for, as the first key of an edit is.
    store.dispatch(new EditTextCommand(0, run.id, run.text.replace('Box', typed)));
    expect(store.getState().error).toBeNull();
    const saved = await exportBytes(doc);
    const file = scratch();
    expect(qpdfCheck(file, saved).status).toBe(0);
    expect(pdfText(file, saved)[0]).toMatch(new RegExp(`Quartz glyph\\s+${typed}`));
    expect(fontsOf(saved)).toEqual(fonts);
  });

  it('writes Greek in the bundled Unicode font', async () => {
    setFallbackFontBytes(noto());
    const saved = await retype('backend', 'Box', 'Ωμέγα');
    expect(pdfText(scratch(), saved)[0]).toContain('Ωμέγα');
    expect(fontsOf(saved)).toContain('NotoSans-Regular');
  });
});

describe('typing in a symbol font', () => {
  it('writes letters a symbol font has no code for in Helvetica, where they can be read back', async () => {
    // "abgd" in the standard Symbol font draws (and reads as) αβγδ.
    const content = 'BT /F1 20 Tf 10 20 Td (abgd) Tj ET';
    const bytes = fontPagePdf(content, [200, 50], ['<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>']);
    const store = new EditorStore();
    stores.push(store);
    const doc = await EditorDocument.open(bytes);
    store.setDocument(doc);
    store.ensurePage(0);
    const run = store.getState().pages[0].runs[0];
    expect(run.text).toBe('αβγδ');
    store.dispatch(new EditTextCommand(0, run.id, 'Edited61'));
    expect(store.getState().error).toBeNull();
    const saved = await exportBytes(doc);
    expect(qpdfCheck(scratch(), saved).status).toBe(0);
    expect(pdfText(scratch(), saved)).toEqual(['Edited61']);
    expect(fontsOf(saved)).toContain('Helvetica');
  });
});

describe('character code records', () => {
  it('reads the ToUnicode map both ways a file writes it', () => {
    const cmap = invertToUnicode('2 beginbfchar\n<01> <0051>\n<02> <D835DC00>\nendbfchar\n2 beginbfrange\n<10> <12> <0061>\n<20> <21> [<0078> <00660069>]\nendbfrange');
    expect([...cmap]).toEqual([
      ['Q', 1],
      ['𝐀', 2],
      ['a', 16],
      ['b', 17],
      ['c', 18],
      ['x', 32],
    ]);
  });

  it('keeps the last 50 events', () => {
    for (let k = 0; k < 60; k += 1) {
      emitCharcodeEvent({ strategy: 'cmap', text: String(k), fontPtr: 1, resolved: 0, missing: [], note: '', outcome: 'no-font' });
    }
    const events = getRecentCharcodeEvents();
    expect(events).toHaveLength(50);
    expect(events[0].text).toBe('10');
  });
});
