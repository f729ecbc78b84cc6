import { readFileSync } from 'node:fs';
import { afterEach, describe, expect, it } from 'vitest';
import { useEngineBinaryServer } from '../../documents/engine/testing/engineBinaryServer';
import { EditorDocument } from '../model/editorDocument';
import { EditorStore } from '../store/editorStore';
import { StandardFonts } from 'pdf-lib';
import { exportBytes } from '../save/pdfiumSave';
import { pdfText, textPiecesPdf, useScratchDir } from '../testing/editorFixtures';
import { typeIntoRun } from './wrapTyping';
import { CHECKED_GLYPHS, fontUses, fontsList, fontsSummary } from './fontsList';

// The editor screen's work on real files: the Document tab's fonts (a subset font with the letters and
// digits it lacks, a standard font that lacks none) and typing that wraps in Wrap mode.

useEngineBinaryServer();
const scratch = useScratchDir('editor-screen-');
const stores: EditorStore[] = [];
afterEach(() => stores.splice(0).forEach((s) => s.dispose()));

async function opened(bytes: Uint8Array): Promise<EditorStore> {
  const store = new EditorStore();
  stores.push(store);
  store.setDocument(await EditorDocument.open(bytes));
  store.ensureAllPages();
  return store;
}

async function listed(bytes: Uint8Array) {
  const store = await opened(bytes);
  return fontsList(await fontUses(store.document!, store.getState().pages.flatMap((p) => p.runs)));
}

describe('fonts of a document', () => {
  it('lists a subset font with every letter and digit its map lacks', async () => {
    // The fixture's DejaVu Serif subset draws "Quartz glyph" and "Box" only.
    const fonts = await listed(new Uint8Array(readFileSync('src/text-editor/testing/subset-font.pdf')));
    const has = new Set('QuartzglyphBox');
    expect(fonts).toEqual([{ name: 'DejaVuSerif', status: 'subset', pages: [1], missing: CHECKED_GLYPHS.filter((ch) => !has.has(ch)) }]);
    expect(fontsSummary(fonts)).toEqual({ kind: 'gaps', count: 1 });
  });

  it('lists a standard font as complete', async () => {
    const fonts = await listed(await textPiecesPdf([{ text: 'Hello', x: 20, y: 100 }]));
    expect(fonts).toEqual([{ name: 'Helvetica', status: 'standard', pages: [1], missing: [] }]);
    expect(fontsSummary(fonts)).toEqual({ kind: 'all' });
  });
});

describe('typing in Wrap mode', () => {
  // Courier 12 is 7.2 pt a letter: 60 pt holds "one two" (50.4 pt) but not "one two three".
  const courierLine = () => textPiecesPdf([{ text: 'one two', x: 20, y: 300, font: StandardFonts.Courier }]);
  const texts = (store: EditorStore) => store.getState().pages[0].runs.map((r) => r.text);

  it.each([
    ['wraps a line typed past the width, in the typing\'s undo step', 60, 'one two\nthree'],
    ['leaves a line that still fits', 200, null],
    ['never wraps in Grow mode', null, null],
  ])('%s', async (_, width, wrapped) => {
    const store = await opened(await courierLine());
    const id = store.getState().pages[0].runs[0].id;
    expect(typeIntoRun(store, 0, id, 'one two three', width)).toBe(wrapped);
    expect(texts(store)).toEqual([wrapped ?? 'one two three']);
    // Saved, the lines read back as laid out.
    const lines = pdfText(scratch(), await exportBytes(store.document!))[0].split('\n').map((l) => l.trim());
    expect(lines).toEqual((wrapped ?? 'one two three').split('\n'));
    store.undo();
    expect(texts(store)).toEqual(['one two']);
  });
});
