import { StandardFonts } from 'pdf-lib';
import { afterEach, describe, expect, it } from 'vitest';
import { saveDocument } from '../../documents/engine';
import { useEngineBinaryServer } from '../../documents/engine/testing/engineBinaryServer';
import { SetLockCommand } from '../commands/textCommands';
import { EditorDocument } from '../model/editorDocument';
import { PageTransform } from '../model/pageTransform';
import { blankRun } from '../model/types';
import { EditorStore } from '../store/editorStore';
import { objectsPdf, pdfText, qpdfCheck, textPiecesPdf, useScratchDir } from '../testing/editorFixtures';
import { encodePng } from '../commands/externalImageEdit';
import { alignShifts, arrangeCommand, distributeShifts, type Placed } from './arrange';
import { changeCase, changeCaseCommand } from './caseChange';
import { imagePixels } from './ImageTools';

// Change case, align and distribute: the rules on their own, then as one undo step on the real engine; and the
// pixels of an image as the image tools hand them to another app.

describe('change case', () => {
  it.each([
    ['upper', 'Hello wörld 3rd', 'HELLO WÖRLD 3RD'],
    ['lower', 'HeLLo ÉTÉ', 'hello été'],
    ['title', "don't STOP me-now o'BRIEN", "Don't Stop Me-Now O'brien"],
    ['title', '3RD place, 2nd try', '3rd Place, 2nd Try'],
    ['title', "'TIS the (season)", "'tis The (Season)"],
    ['sentence', 'first one. second! third?fourth  e.g. x', 'First one. Second! Third?fourth  e.g. X'],
    ['sentence', '  123 go.\nnext line. 42 apples', '  123 Go.\nNext line. 42 Apples'],
    ['sentence', 'keeps CAPS. and mIxEd', 'Keeps CAPS. And mIxEd'],
  ] as const)('%s: %s', (mode, input, output) => {
    expect(changeCase(input, mode)).toBe(output);
  });

  it('changes unlocked runs only and answers nothing when no text changes', () => {
    const run = (id: string, text: string, locked = false) =>
      blankRun({ id, pageIndex: 0, pdfiumObjPtr: 0, bounds: { x: 0, y: 0, width: 1, height: 1 }, matrix: { a: 1, b: 0, c: 0, d: 1, e: 0, f: 0 }, text, locked });
    const step = changeCaseCommand([run('a', 'abc'), run('b', 'def', true), run('c', 'GHI')], 'upper');
    expect(step?.commands.map((c) => (c as unknown as { runId: string }).runId)).toEqual(['a']);
    expect(changeCaseCommand([run('a', 'ABC'), run('b', 'def', true)], 'upper')).toBeNull();
  });
});

const box = (left: number, bottom: number, right: number, top: number) => ({ left, bottom, right, top });

describe('align and distribute', () => {
  const boxes = [box(10, 100, 30, 110), box(50, 20, 90, 40), box(200, 60, 210, 90)];
  it.each([
    ['left', [[0, 0], [-40, 0], [-190, 0]]],
    ['right', [[180, 0], [120, 0], [0, 0]]],
    ['centre', [[90, 0], [40, 0], [-95, 0]]],
    ['top', [[0, 0], [0, 70], [0, 20]]],
    ['bottom', [[0, -80], [0, 0], [0, -40]]],
    ['middle', [[0, -40], [0, 35], [0, -10]]],
  ] as const)('align %s', (mode, shifts) => {
    expect(alignShifts(boxes, mode)).toEqual(shifts);
  });

  it.each([
    // Widths 20, 40, 10 over 10..210: gaps of 65; the middle box starts at 95.
    ['horizontal', [[0, 0], [45, 0], [0, 0]]],
    // Heights (top to bottom) 10, 30, 20 over 110..20: gaps of 15; the middle one (60..90) moves to 55..85.
    ['vertical', [[0, 0], [0, 0], [0, -5]]],
  ] as const)('distribute %s keeps the outer objects and makes equal gaps', (axis, shifts) => {
    expect(distributeShifts(boxes, axis).map(([x, y]) => [x + 0, y + 0])).toEqual(shifts);
  });

  it('works on the page as shown: on a page turned a quarter, "left" is the page\'s bottom', () => {
    const display = new PageTransform({ left: 0, bottom: 0, right: 400, top: 300 }, 1);
    const placed: Placed[] = [
      { kind: 'image', id: 'i1', pageIndex: 0, bounds: { x: 10, y: 50, width: 20, height: 20 }, locked: false },
      { kind: 'image', id: 'i2', pageIndex: 0, bounds: { x: 10, y: 150, width: 20, height: 20 }, locked: false },
    ];
    const step = arrangeCommand(placed, () => display, (b) => alignShifts(b, 'left'))!;
    const moved = step.commands as unknown as { imageId: string; nextBounds: { x: number; y: number } }[];
    // Shown left edge = page y (turned 90°): the image higher up the page moves down to y 50.
    expect(moved.map((c) => [c.imageId, c.nextBounds.x, c.nextBounds.y])).toEqual([['i2', 10, 50]]);
  });
});

describe('as one undo step on the engine', () => {
  useEngineBinaryServer();
  const scratch = useScratchDir('editor-arrange-');
  const stores: EditorStore[] = [];
  afterEach(() => stores.splice(0).forEach((s) => s.dispose()));

  async function open(bytes: Uint8Array): Promise<EditorStore> {
    const store = new EditorStore();
    stores.push(store);
    store.setDocument(await EditorDocument.open(bytes));
    store.ensurePage(0);
    return store;
  }

  const saved = async (store: EditorStore): Promise<Uint8Array> => {
    const doc = store.document!;
    for (const page of doc.loadedPages()) if (page.needsGenerateContent) doc.module.FPDFPage_GenerateContent(page.pagePtr);
    return saveDocument(doc.docPtr);
  };

  it('aligns runs and an image to the left, then undoes it in one step', async () => {
    const png = await encodePng(new Uint8Array(4 * 4 * 4).fill(90), 4, 4);
    const store = await open(await objectsPdf(png));
    const page = () => store.getState().pages[0];
    const before = { run: page().runs[0].bounds, image: page().images[0].bounds };
    const placed: Placed[] = [
      ...page().runs.map((r) => ({ kind: 'run' as const, id: r.id, pageIndex: 0, bounds: r.bounds, locked: r.locked })),
      ...page().images.map((i) => ({ kind: 'image' as const, id: i.id, pageIndex: 0, bounds: i.bounds, locked: i.locked })),
    ];
    store.dispatch(arrangeCommand(placed, () => page().display, (b) => alignShifts(b, 'left'))!);
    expect(page().images[0].bounds.x).toBeCloseTo(before.run.x, 2);
    expect(page().runs[0].bounds.x).toBeCloseTo(before.run.x, 2);
    expect(store.history.size()).toBe(1);
    expect(qpdfCheck(scratch(), await saved(store)).status).toBe(0);
    store.undo();
    expect(page().images[0].bounds).toEqual(before.image);
    expect(store.history.canUndo).toBe(false);
  });

  it('reads an image\'s own pixels back as RGBA, to hand to another app', async () => {
    const rgba = new Uint8Array(3 * 2 * 4);
    for (let k = 0; k < 6; k += 1) rgba.set([k * 40, 255 - k * 40, 7, 255], k * 4);
    const store = await open(await objectsPdf(await encodePng(rgba, 3, 2)));
    const image = store.document!.page(0).images[0];
    const pixels = imagePixels(store.document!, image.pdfiumObjPtr)!;
    expect([pixels.width, pixels.height]).toEqual([3, 2]);
    expect([...pixels.data]).toEqual([...rgba]);
  });

  it('upper-cases three runs but not the locked one, saved as such and undone in one step', async () => {
    const pieces = [
      { text: 'alpha one', x: 20, y: 330 },
      { text: 'Beta two', x: 60, y: 210 },
      { text: 'gamma three', x: 110, y: 70 },
    ].map((p) => ({ ...p, font: StandardFonts.Helvetica }));
    const store = await open(await textPiecesPdf(pieces));
    const runs = () => store.getState().pages[0].runs;
    const gamma = runs().find((r) => r.text === 'gamma three')!;
    store.dispatch(new SetLockCommand(0, gamma.id, true));
    const steps = store.history.size();
    store.dispatch(changeCaseCommand(runs(), 'upper')!);
    expect(store.history.size()).toBe(steps + 1);
    const text = pdfText(scratch(), await saved(store))[0];
    expect(text).toMatch(/ALPHA ONE/);
    expect(text).toMatch(/BETA TWO/);
    expect(text).toMatch(/gamma three/);
    store.undo();
    expect(runs().map((r) => r.text).sort()).toEqual(['Beta two', 'alpha one', 'gamma three']);
  });
});
