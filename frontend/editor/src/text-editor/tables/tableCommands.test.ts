import { afterEach, describe, expect, it } from 'vitest';
import { useEngineBinaryServer } from '../../documents/engine/testing/engineBinaryServer';
import { SetLockCommand } from '../commands/textCommands';
import { EditorDocument } from '../model/editorDocument';
import { exportBytes } from '../save/pdfiumSave';
import { EditorStore } from '../store/editorStore';
import { drawingPdf, gridLines, pdfText, pixelAt, qpdfCheck, scannedTablePdf, textPiecesPdf, useScratchDir, type DrawnFill, type TextPiece } from '../testing/editorFixtures';
import { FillTableCellCommand, InsertTableCommand, MaterialiseTableCommand, ModifyTableCommand, ResizeTableCommand, type TableOp, type TableResize } from './tableCommands';

// Editable tables: adopted from the page or inserted, changed row by row and column by column,
// resized and written in, read back with pdftotext and pdftoppm.

useEngineBinaryServer();
const scratch = useScratchDir('editor-table-');
const stores: EditorStore[] = [];
afterEach(() => stores.splice(0).forEach((s) => s.dispose()));

const ROWS = [
  ['Item', 'Price', 'Stock'],
  ['Apples', '3.20', '12'],
  ['Pears', '4.10', '7'],
];
const ORIGINAL = ['Item Price Stock', 'Apples 3.20 12', 'Pears 4.10 7'];
const grid = (): TextPiece[] => ROWS.flatMap((row, r) => row.map((text, c) => ({ text, x: 40 + c * 120, y: 320 - r * 22, size: 12 })));

async function open(bytes: Uint8Array) {
  const store = new EditorStore();
  stores.push(store);
  store.setDocument(await EditorDocument.open(bytes));
  store.ensurePage(0);
  return store;
}

/** A store with the 3 x 3 price list adopted as an editable table. */
async function adopted(bytes?: Uint8Array) {
  const store = await open(bytes ?? (await textPiecesPdf(grid(), [600, 400])));
  const detected = store.getState().pages[0].tables[0];
  expect(detected).toMatchObject({ rows: 3, cols: 3, adopted: false });
  const id = store.adoptTable(detected)!;
  expect(id).toBe(`${detected.id}-editable`);
  return { store, id, table: () => store.getState().pages[0].tables.find((t) => t.id === id)! };
}

/** The page's lines as pdftotext lays them out, columns joined by single spaces. */
async function lines(store: EditorStore): Promise<string[]> {
  const text = pdfText(scratch(), await exportBytes(store.document!))[0];
  return text.split('\n').map((l) => l.trim().replace(/\s+/g, ' ')).filter(Boolean);
}

describe('editable tables', () => {
  it.each<[TableOp, number, string[]]>([
    ['delete-row', 1, ['Item Price Stock', 'Pears 4.10 7']],
    ['delete-col', 1, ['Item Stock', 'Apples 12', 'Pears 7']],
    ['add-col', 1, ORIGINAL],
  ])('%s at %i, and undo', async (op, index, expected) => {
    const { store, id, table } = await adopted();
    const before = table();
    store.dispatch(new ModifyTableCommand(0, id, op, index));
    expect(store.getState().error).toBeNull();
    expect(await lines(store)).toEqual(expected);
    const after = table();
    if (op === 'add-col') expect(after.cols).toBe(4);
    if (op === 'delete-row') expect(after.bounds.height).toBeLessThan(before.bounds.height - 15);
    store.undo();
    expect(await lines(store)).toEqual(ORIGINAL);
    expect(table()).toMatchObject({ rows: 3, cols: 3, colEdges: before.colEdges, rowEdges: before.rowEdges });
    // Done, then editing the same table again: the same editable table, without another undo step.
    const steps = store.history.size();
    store.releaseTable(0, id);
    expect(table().editing).toBe(false);
    expect(store.adoptTable(table())).toBe(id);
    expect(table().editing).toBe(true);
    expect(store.history.size()).toBe(steps);
  });

  it('taking a table on (its paragraphs split into lines), or locking a run, leaves the file as it was; a change in the table does not', async () => {
    const { store, id } = await adopted();
    const doc = store.document!;
    store.dispatch(new SetLockCommand(0, store.getState().pages[0].runs[0].id, true));
    expect(await exportBytes(doc)).toBe(doc.openedBytes);
    store.dispatch(new ModifyTableCommand(0, id, 'delete-row', 1));
    expect(await exportBytes(doc)).not.toBe(doc.openedBytes);
  });

  it('makes room for a new row, fills its cells in the columns’ style and place, and never deletes the last column', async () => {
    const { store, id, table } = await adopted();
    store.dispatch(new ModifyTableCommand(0, id, 'add-row', 2));
    expect(table().rows).toBe(4);
    store.dispatch(new FillTableCellCommand(0, id, 2, 0, 'Plums'));
    store.dispatch(new FillTableCellCommand(0, id, 2, 2, '30'));
    store.dispatch(new FillTableCellCommand(0, id, 1, 1, '2.95'));
    expect(await lines(store)).toEqual(['Item Price Stock', 'Apples 2.95 12', 'Plums 30', 'Pears 4.10 7']);
    const plums = store.getState().pages[0].runs.find((r) => r.text === 'Plums')!;
    expect(Math.abs(plums.matrix.e - 40)).toBeLessThan(0.5);
    expect(plums.fontSize).toBe(12);
    // Out of range, and the last of the columns: nothing happens.
    for (const op of ['delete-col', 'delete-col', 'delete-col'] as const) store.dispatch(new ModifyTableCommand(0, id, op, 0));
    expect(table().cols).toBe(1);
    store.dispatch(new ModifyTableCommand(0, id, 'delete-col', 0));
    store.dispatch(new ModifyTableCommand(0, id, 'delete-row', 9));
    expect(table()).toMatchObject({ cols: 1, rows: 4 });
  });

  it('adopting a table whose cells hold two-line paragraphs splits them, and undo joins them again', async () => {
    const pieces: TextPiece[] = [];
    ['North', 'South', 'East'].forEach((name, r) => {
      const y = 330 - r * 40;
      pieces.push({ text: name, x: 40, y }, { text: `${name} office`, x: 220, y }, { text: 'open all week', x: 220, y: y - 14 });
    });
    const store = await open(await textPiecesPdf(pieces, [500, 400]));
    const joined = () => store.getState().pages[0].runs.filter((r) => r.text.includes('\n')).length;
    expect(joined()).toBeGreaterThan(0);
    const detected = store.getState().pages[0].tables[0];
    expect(detected.cols).toBe(2);
    const id = store.adoptTable(detected);
    expect(store.getState().error).toBeNull();
    expect(id).not.toBeNull();
    expect(joined()).toBe(0);
    expect(store.getState().pages[0].tables[0]).toMatchObject({ id, adopted: true, editing: true, rows: detected.rows, cols: 2 });
    store.undo();
    expect(joined()).toBeGreaterThan(0);
    expect(store.getState().pages[0].tables[0].adopted).toBe(false);
  });

  it('a lined table with a shaded row keeps lines and shading with its rows; resizing moves the cells', async () => {
    const text: TextPiece[] = [...['Item', 'Price', 'Stock', 'Apples', '3.20', '12', 'Pears', '4.10', '7'].map((t, k) => ({ text: t, x: 46 + (k % 3) * 120, y: 323 - Math.floor(k / 3) * 24 }))];
    const shade: DrawnFill = { x: 40, y: 292, width: 360, height: 24, color: [0.8, 0.8, 0.8] };
    const { store, id, table } = await adopted(await drawingPdf(text, gridLines(), [shade]));
    expect(table()).toMatchObject({ ruled: true, pageRuled: true });
    store.dispatch(new ModifyTableCommand(0, id, 'add-row', 3));
    expect(table().rowEdges.map(Math.round)).toEqual([340, 316, 292, 268, 244]);
    const bytes = await exportBytes(store.document!);
    expect(qpdfCheck(scratch(), bytes).status).toBe(0);
    // pdftoppm at 72 dpi on the 400 pt high page: the new bottom line at y 244 and the shaded row in place.
    const dark = (p: number[]) => p.every((v) => v < 160);
    expect(dark(pixelAt(scratch(), bytes, 1, 200, 400 - 244))).toBe(true);
    expect(pixelAt(scratch(), bytes, 1, 300, 400 - 300)).toEqual([204, 204, 204]);
    expect(pixelAt(scratch(), bytes, 1, 300, 400 - 256)[0]).toBe(255);

    const resizes: [TableResize, (t: ReturnType<typeof table>) => void][] = [
      [{ kind: 'col-size', index: 0, x: 200 }, (t) => expect(t.colEdges.map(Math.round)).toEqual([40, 200, 320, 440])],
      [{ kind: 'col-edge', index: 1, x: 300 }, (t) => expect(t.colEdges.map(Math.round)).toEqual([40, 200, 300, 440])],
      [{ kind: 'row-edge', index: 0, y: 310 }, (t) => expect(t.rowEdges.map(Math.round)).toEqual([340, 310, 292, 268, 244])],
      [{ kind: 'move', dx: -20, dy: -10 }, (t) => expect(t.bounds.x).toBeCloseTo(20)],
    ];
    for (const [resize, check] of resizes) {
      store.dispatch(new ResizeTableCommand(0, id, resize));
      check(table());
    }
    expect(await lines(store)).toEqual(ORIGINAL);
    const price = store.getState().pages[0].runs.find((r) => r.text === 'Price')!;
    expect(price.bounds.x).toBeGreaterThan(table().colEdges[1]);
    store.dispatch(new ResizeTableCommand(0, id, { kind: 'scale', width: table().bounds.width * 2, height: table().bounds.height * 2 }));
    expect(store.getState().pages[0].runs.find((r) => r.text === 'Price')!.fontSize).toBeCloseTo(24);
  });

  it('inserts an empty lined table that takes typed cells', async () => {
    const store = await open(await textPiecesPdf([{ text: 'Heading', x: 40, y: 360 }], [500, 400]));
    const insert = new InsertTableCommand(0, { x: 40, y: 300, width: 360, height: 72, rows: 3, cols: 3 });
    store.dispatch(insert);
    expect(insert.describe()).toBe('Insert 3x3 table');
    const id = insert.createdId!;
    store.dispatch(new FillTableCellCommand(0, id, 1, 1, 'Middle'));
    const bytes = await exportBytes(store.document!);
    expect(qpdfCheck(scratch(), bytes).status).toBe(0);
    expect(pdfText(scratch(), bytes)[0]).toContain('Middle');
    // Its outer line at the top (y 300) and an inner one (x 160) are drawn.
    expect(pixelAt(scratch(), bytes, 1, 100, 100)[0]).toBeLessThan(160);
    expect(pixelAt(scratch(), bytes, 1, 160, 110)[0]).toBeLessThan(160);
    const middle = store.getState().pages[0].runs.find((r) => r.text === 'Middle')!;
    expect(middle.bounds.x).toBeGreaterThan(160);
    expect(middle.bounds.y).toBeGreaterThan(252);
    expect(middle.bounds.y + middle.bounds.height).toBeLessThan(276);
  });

  it('redo brings an inserted table back with what was typed in it', async () => {
    const store = await open(await textPiecesPdf([{ text: 'Heading', x: 40, y: 360 }], [500, 400]));
    const insert = new InsertTableCommand(0, { x: 40, y: 300, width: 200, height: 40, rows: 2.4, cols: 0 });
    store.dispatch(insert);
    store.dispatch(new FillTableCellCommand(0, insert.createdId!, 1, 0, 'Kept'));
    expect(store.getState().pages[0].tables[0]).toMatchObject({ rows: 2, cols: 1 });
    store.undo();
    store.undo();
    expect(store.getState().pages[0].tables).toEqual([]);
    store.redo();
    store.redo();
    expect(store.getState().pages[0].runs.map((r) => r.text)).toContain('Kept');
    expect(store.getState().pages[0].tables[0].id).toBe(insert.createdId);
  });

  it('rebuilds a scanned table as visible text and drawn lines, and says so when the engine cannot', async () => {
    const store = await open(scannedTablePdf());
    const detected = store.getState().pages[0].tables[0];
    expect(detected).toMatchObject({ rows: 3, cols: 2, scanned: true });
    const id = store.adoptTable(detected)!;
    const module = store.document!.module as unknown as Record<string, unknown>;
    const insertAt = module.FPDFPage_InsertObjectAtIndex;
    module.FPDFPage_InsertObjectAtIndex = undefined;
    try {
      store.dispatch(new MaterialiseTableCommand(0, id));
    } finally {
      module.FPDFPage_InsertObjectAtIndex = insertAt;
    }
    expect(store.getState().error).toBe('Rebuilding scanned tables is unavailable in this PDF engine.');
    store.dispatch(new MaterialiseTableCommand(0, id, { text: { r: 0, g: 0, b: 160, a: 255 } }));
    const runs = store.getState().pages[0].runs;
    expect(runs.map((r) => [r.text, r.renderMode, r.fill.b])).toEqual(expect.arrayContaining([['Anna', 0, 160], ['120', 0, 160]]));
    const bytes = await exportBytes(store.document!);
    expect(pdfText(scratch(), bytes)[0].split('\n').map((l) => l.trim().replace(/\s+/g, ' ')).filter(Boolean)).toEqual(['Name Total', 'Anna 120', 'Ben 75']);
    // The boundary between the columns is now a drawn line over the paper-white cover.
    const table = store.getState().pages[0].tables[0];
    const inner = Math.floor(table.colEdges[1]);
    expect(Math.min(...[inner - 1, inner, inner + 1].map((x) => pixelAt(scratch(), bytes, 1, x, 300 - 200)[0]))).toBeLessThan(160);
    expect(pixelAt(scratch(), bytes, 1, inner + 4, 300 - 200)).toEqual([255, 255, 255]);
  });

  it('a span crossing an added or deleted column grows or shrinks with it, and its cell stays open in the redrawn lines', async () => {
    const text: TextPiece[] = [
      { text: 'Quarterly summary', x: 46, y: 323 },
      { text: 'Total', x: 286, y: 323 },
      ...['Apples', '3.20', '12', 'Pears', '4.10', '7'].map((t, k) => ({ text: t, x: 46 + (k % 3) * 120, y: 299 - Math.floor(k / 3) * 24 })),
    ];
    const { store, id, table } = await adopted(await drawingPdf(text, gridLines((col, row) => col === 1 && row === 0)));
    const top = () => table().cells.filter((c) => c.row === 0).map((c) => [c.col, c.colSpan]);
    expect(top()).toEqual([
      [0, 2],
      [2, 1],
    ]);
    store.dispatch(new ModifyTableCommand(0, id, 'add-col', 1));
    expect(top()).toEqual([
      [0, 3],
      [3, 1],
    ]);
    // The header row has no line inside its span: the new column's boundaries start below it.
    const bytes = await exportBytes(store.document!);
    const [x1, x2] = [table().colEdges[1], table().colEdges[2]].map(Math.floor);
    const headerY = 400 - 336;
    for (const x of [x1, x2]) expect(Math.min(...[x - 1, x, x + 1].map((v) => pixelAt(scratch(), bytes, 1, v, headerY)[0]))).toBe(255);
    expect(Math.min(...[x2 - 1, x2, x2 + 1].map((v) => pixelAt(scratch(), bytes, 1, v, 400 - 304)[0]))).toBeLessThan(160);
    store.dispatch(new ModifyTableCommand(0, id, 'delete-col', 0));
    expect(top()).toEqual([
      [0, 2],
      [2, 1],
    ]);
    store.undo();
    store.undo();
    expect(top()).toEqual([
      [0, 2],
      [2, 1],
    ]);
    expect(table().cols).toBe(3);
  });
});
