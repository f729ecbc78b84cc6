import { afterEach, describe, expect, it } from 'vitest';
import { useEngineBinaryServer } from '../../documents/engine/testing/engineBinaryServer';
import { EditorDocument } from '../model/editorDocument';
import { exportBytes } from '../save/pdfiumSave';
import { EditorStore } from '../store/editorStore';
import { pdfText, textPiecesPdf, useScratchDir, type TextPiece } from '../testing/editorFixtures';
import { FillTableCellCommand, ModifyTableCommand, type TableOp } from './tableCommands';

// Rows and columns of a recognised table changed and cells written, read back with pdftotext.

useEngineBinaryServer();
const scratch = useScratchDir('editor-table-');
const stores: EditorStore[] = [];
afterEach(() => stores.splice(0).forEach((s) => s.dispose()));

const ROWS = [
  ['Item', 'Price', 'Stock'],
  ['Apples', '3.20', '12'],
  ['Pears', '4.10', '7'],
];
const grid = (): TextPiece[] => ROWS.flatMap((row, r) => row.map((text, c) => ({ text, x: 40 + c * 120, y: 320 - r * 22, size: 12 })));

async function tableStore() {
  const store = new EditorStore();
  stores.push(store);
  store.setDocument(await EditorDocument.open(await textPiecesPdf(grid(), [600, 400])));
  store.ensurePage(0);
  const table = store.getState().pages[0].tables[0];
  expect(table).toMatchObject({ rows: 3, cols: 3 });
  return { store, table };
}

/** The page's lines as pdftotext lays them out, columns joined by single spaces. */
async function lines(store: EditorStore): Promise<string[]> {
  const text = pdfText(scratch(), await exportBytes(store.document!))[0];
  return text.split('\n').map((l) => l.trim().replace(/\s+/g, ' ')).filter(Boolean);
}

describe('table commands', () => {
  it.each<[TableOp, number, string[]]>([
    ['delete-row', 1, ['Item Price Stock', 'Pears 4.10 7']],
    ['delete-col', 1, ['Item Stock', 'Apples 12', 'Pears 7']],
    ['add-col', 1, ['Item Price Stock', 'Apples 3.20 12', 'Pears 4.10 7']],
  ])('%s at %i', async (op, index, expected) => {
    const { store, table } = await tableStore();
    store.dispatch(new ModifyTableCommand(0, table, op, index));
    expect(store.getState().error).toBeNull();
    expect(await lines(store)).toEqual(expected);
    const moved = store.getState().pages[0].tables[0];
    if (op === 'add-col') expect(moved.bounds.width).toBeGreaterThan(table.bounds.width + 100);
    store.undo();
    expect(await lines(store)).toEqual(['Item Price Stock', 'Apples 3.20 12', 'Pears 4.10 7']);
  });

  it('makes room for a new row and fills its cells in the columns’ places', async () => {
    const { store, table } = await tableStore();
    store.dispatch(new ModifyTableCommand(0, table, 'add-row', 2));
    const grown = store.getState().pages[0].tables[0];
    expect(grown.bounds.height).toBeGreaterThan(table.bounds.height + 15);
    // The table as it now stands: one more row's edge below.
    const withRow = { ...table, rowEdges: [...table.rowEdges, table.rowEdges[3] - 22] };
    store.dispatch(new FillTableCellCommand(0, withRow, 2, 0, 'Plums'));
    store.dispatch(new FillTableCellCommand(0, withRow, 2, 2, '30'));
    expect(await lines(store)).toEqual(['Item Price Stock', 'Apples 3.20 12', 'Plums 30', 'Pears 4.10 7']);
    const plums = store.getState().pages[0].runs.find((r) => r.text === 'Plums')!;
    expect(Math.abs(plums.bounds.x - 40)).toBeLessThan(2.5);
  });

  it('rewrites a filled cell and refuses what the table does not have', async () => {
    const { store, table } = await tableStore();
    store.dispatch(new FillTableCellCommand(0, table, 1, 1, '2.95'));
    expect(await lines(store)).toEqual(['Item Price Stock', 'Apples 2.95 12', 'Pears 4.10 7']);
    for (const command of [
      new ModifyTableCommand(0, table, 'delete-row', 3),
      new ModifyTableCommand(0, table, 'add-col', -1),
      new FillTableCellCommand(0, table, 5, 0, 'x'),
    ]) {
      store.dispatch(command);
    }
    expect(await lines(store)).toEqual(['Item Price Stock', 'Apples 2.95 12', 'Pears 4.10 7']);
  });

  it('never deletes the last column', async () => {
    const { store } = await tableStore();
    const single = { id: 't', colEdges: [0, 100], rowEdges: [400, 300], cells: [] };
    store.dispatch(new ModifyTableCommand(0, single, 'delete-col', 0));
    expect(store.getState().pages[0].dirty).toBe(false);
  });
});
