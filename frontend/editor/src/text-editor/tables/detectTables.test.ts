import { afterEach, describe, expect, it } from 'vitest';
import { useEngineBinaryServer } from '../../documents/engine/testing/engineBinaryServer';
import { EditorDocument } from '../model/editorDocument';
import { EditorStore } from '../store/editorStore';
import { drawingPdf, gridLines, textPiecesPdf, type TextPiece } from '../testing/editorFixtures';
import { detectTables } from './detectTables';

// Tables recognised among the runs the editor reads from real pages.

useEngineBinaryServer();
const stores: EditorStore[] = [];
afterEach(() => stores.splice(0).forEach((s) => s.dispose()));

async function tablesOf(pieces: TextPiece[]) {
  const store = new EditorStore();
  stores.push(store);
  store.setDocument(await EditorDocument.open(await textPiecesPdf(pieces)));
  store.ensurePage(0);
  return detectTables(store.getState().pages[0].runs, 0);
}


const grid = (rows: string[][], x0 = 40, y0 = 320, dx = 160, dy = 22): TextPiece[] =>
  rows.flatMap((row, r) => row.map((text, c) => ({ text, x: x0 + c * dx, y: y0 - r * dy, size: 12 })));

describe('table recognition', () => {
  it('recognises text in three rows and two columns, without lines, as a 3 x 2 table', async () => {
    const tables = await tablesOf(grid([['Item', 'Price'], ['Apples', '3.20'], ['Pears', '4.10']]));
    expect(tables).toHaveLength(1);
    expect(tables[0]).toMatchObject({ id: 'p0-table-0', rows: 3, cols: 2, ruled: false });
    expect(tables[0].confidence).toBe(1);
    expect(tables[0].colEdges[1]).toBeGreaterThan(100);
    expect(tables[0].colEdges[1]).toBeLessThan(200);
  });

  it.each([
    ['a single column of lines', grid([['Alpha'], ['Beta'], ['Gamma']])],
    ['one line of two words far apart', grid([['Left', 'Right']])],
  ])('finds no table in %s', async (_name, pieces) => {
    expect(await tablesOf(pieces)).toEqual([]);
  });

  it('keeps two tables apart when a wide gap separates their rows', async () => {
    const pieces = [...grid([['A1', 'B1'], ['A2', 'B2']], 40, 340), ...grid([['C1', 'D1'], ['C2', 'D2']], 40, 160)];
    const tables = await tablesOf(pieces);
    expect(tables.map((t) => [t.rows, t.cols])).toEqual([
      [2, 2],
      [2, 2],
    ]);
  });

  it('takes a lined table\'s edges from its lines, and a missing line segment makes a spanning cell', async () => {
    const text: TextPiece[] = [
      { text: 'Quarterly summary', x: 46, y: 323 },
      { text: 'Total', x: 286, y: 323 },
      ...['Apples', '3.20', '12', 'Pears', '4.10', '7'].map((t, k) => ({ text: t, x: 46 + (k % 3) * 120, y: 299 - Math.floor(k / 3) * 24 })),
    ];
    const store = new EditorStore();
    stores.push(store);
    // The line between the first two columns is left out in the top row.
    store.setDocument(await EditorDocument.open(await drawingPdf(text, gridLines((col, row) => col === 1 && row === 0))));
    store.ensurePage(0);
    const [table] = store.getState().pages[0].tables;
    expect(table).toMatchObject({ rows: 3, cols: 3, ruled: true, pageRuled: true });
    expect(table.colEdges.map(Math.round)).toEqual([40, 160, 280, 400]);
    expect(table.rowEdges.map(Math.round)).toEqual([340, 316, 292, 268]);
    const top = table.cells.filter((c) => c.row === 0);
    expect(top.map((c) => [c.col, c.colSpan])).toEqual([
      [0, 2],
      [2, 1],
    ]);
    expect(table.cells).toHaveLength(8);
    // The line under the first cell of the middle row left out: that cell spans two rows.
    store.setDocument(await EditorDocument.open(await drawingPdf(text, gridLines(undefined, (row, col) => row === 2 && col === 0))));
    store.ensurePage(0);
    const [spanning] = store.getState().pages[0].tables;
    expect(spanning.cells.filter((c) => c.col === 0).map((c) => [c.row, c.rowSpan])).toEqual([
      [0, 1],
      [1, 2],
    ]);
    // Without the lines the same text is still a table, but not a ruled one.
    const plain = await tablesOf(text);
    expect(plain[0]).toMatchObject({ ruled: false, pageRuled: false });
  });
});
