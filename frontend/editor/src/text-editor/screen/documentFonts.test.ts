import { readFileSync } from 'node:fs';
import { afterEach, describe, expect, it } from 'vitest';
import { useEngineBinaryServer } from '../../documents/engine/testing/engineBinaryServer';
import { EditorDocument } from '../model/editorDocument';
import { EditorStore } from '../store/editorStore';
import { textPiecesPdf } from '../testing/editorFixtures';
import { CHECKED_GLYPHS, fontUses, fontsList, fontsSummary } from './fontsList';

// The Document tab's fonts read from real files: a subset font with the letters and digits it lacks,
// and a standard font that lacks none.

useEngineBinaryServer();
const stores: EditorStore[] = [];
afterEach(() => stores.splice(0).forEach((s) => s.dispose()));

async function listed(bytes: Uint8Array) {
  const store = new EditorStore();
  stores.push(store);
  const doc = await EditorDocument.open(bytes);
  store.setDocument(doc);
  store.ensureAllPages();
  return fontsList(await fontUses(doc, store.getState().pages.flatMap((p) => p.runs)));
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
