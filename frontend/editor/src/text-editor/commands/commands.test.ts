import { StandardFonts } from 'pdf-lib';
import { afterEach, describe, expect, it } from 'vitest';
import { saveDocument } from '../../documents/engine';
import { useEngineBinaryServer } from '../../documents/engine/testing/engineBinaryServer';
import { objectsPdf, pdfText, pixelAt, fontPagePdf, scannedPdf, textPiecesPdf, useScratchDir, wordBoxes, type TextPiece } from '../testing/editorFixtures';
import { exportBytes } from '../save/pdfiumSave';
import { encodePng } from './externalImageEdit';
import { EditorDocument } from '../model/editorDocument';
import { EditorStore } from '../store/editorStore';
import type { EditorCommand } from '../store/commandHistory';
import {
  ChangeZOrderCommand,
  DeleteImageCommand,
  DeleteShapeCommand,
  InsertImageCommand,
  MoveShapeCommand,
  ReplaceImageCommand,
  SetImageTransformCommand,
  TransformImageCommand,
  turnAboutCentre,
  zOrderTarget,
} from './objectCommands';
import {
  AlignParagraphLinesCommand,
  DeleteObjectCommand,
  DuplicateRunCommand,
  EditTextCommand,
  InsertTextCommand,
  MergeRunsCommand,
  MoveTextRunCommand,
  ReflowWrapCommand,
  SetColourCommand,
  SetFontFamilyCommand,
  SetFontSizeCommand,
  SetTextOutlineCommand,
  SetLockCommand,
  UngroupParagraphCommand,
} from './textCommands';

// Each command runs on the real engine against a PDF made in the test; the result is saved and
// read back with pdftotext, then undone.

useEngineBinaryServer();
const scratch = useScratchDir('editor-commands-');
const stores: EditorStore[] = [];
afterEach(() => stores.splice(0).forEach((s) => s.dispose()));

const courier = (text: string, x: number, y: number): TextPiece => ({ text, x, y, font: StandardFonts.Courier });
/** "one two three four five" as five objects on one line (Courier 12: 7.2 pt a letter, gaps of one space). */
const fiveWords = (): TextPiece[] => {
  let x = 20;
  return ['one', 'two', 'three', 'four', 'five'].map((w) => {
    const piece = courier(w, x, 300);
    x += (w.length + 1) * 7.2;
    return piece;
  });
};

async function storeWith(pieces: TextPiece[]): Promise<EditorStore> {
  const store = new EditorStore();
  stores.push(store);
  store.setDocument(await EditorDocument.open(await textPiecesPdf(pieces)));
  store.ensurePage(0);
  return store;
}

const texts = (store: EditorStore): string[] => store.getState().pages[0].runs.map((r) => r.text);
const runId = (store: EditorStore, text: string): string => store.getState().pages[0].runs.find((r) => r.text === text)!.id;

/** The document as saved now, read back with pdftotext, one entry per line. */
async function savedLines(store: EditorStore): Promise<string[]> {
  const doc = store.document!;
  for (const page of doc.loadedPages()) {
    if (page.needsGenerateContent) doc.module.FPDFPage_GenerateContent(page.pagePtr);
  }
  const text = pdfText(scratch(), await saveDocument(doc.docPtr));
  return text.join('\n').split('\n').map((l) => l.trim().replace(/\s+/g, ' ')).filter(Boolean);
}

describe('text commands', () => {
  const cases: [string, TextPiece[], (s: EditorStore) => EditorCommand, string[]][] = [
    ['edit-text in place', [courier('Hello', 20, 300)], (s) => new EditTextCommand(0, runId(s, 'Hello'), 'Hallo'), ['Hallo']],
    [
      'edit-text of one word in a line of five objects',
      fiveWords(),
      (s) => new EditTextCommand(0, runId(s, 'one two three four five'), 'one two thr33 four five'),
      ['one two thr33 four five'],
    ],
    [
      'edit-text with a line break makes two lines',
      [courier('Hello', 20, 300)],
      (s) => new EditTextCommand(0, runId(s, 'Hello'), 'Hello\nworld'),
      ['Hello', 'world'],
    ],
    ['insert-text', [courier('Hello', 20, 300)], () => new InsertTextCommand(0, 20, 100, 'Fresh'), ['Hello', 'Fresh']],
    ['duplicate-run', [courier('Hello', 20, 300)], (s) => new DuplicateRunCommand(0, runId(s, 'Hello')), ['Hello', 'Hello']],
    ['delete-object', [courier('Hello', 20, 300), courier('Bye', 20, 200)], (s) => new DeleteObjectCommand(0, runId(s, 'Hello')), ['Bye']],
  ];

  it.each(cases)('%s: does, saves and undoes', async (_label, pieces, make, after) => {
    const store = await storeWith(pieces);
    const before = await savedLines(store);
    const beforeTexts = texts(store);
    store.dispatch(make(store));
    expect(store.getState().error).toBeNull();
    expect(store.getState().dirty).toBe(true);
    expect(await savedLines(store)).toEqual(after);
    store.undo();
    expect(texts(store)).toEqual(beforeTexts);
    expect(await savedLines(store)).toEqual(before);
    expect(store.getState().dirty).toBe(false);
  });

  it.each([
    ['a line inserted in the middle', 'first\nsecond\nnew\nthird', ['first', 'second', 'new', 'third'], [300, 286, 272, 258]],
    ['a line taken out', 'first\nthird', ['first', 'third'], [300, 286]],
    ['lines appended', 'first\nsecond\nthird\nfourth', ['first', 'second', 'third', 'fourth'], [300, 286, 272, 258]],
  ])('changes a paragraph by %s, keeping the untouched lines and moving the ones after', async (_label, next, lines, baselines) => {
    const store = await storeWith(['first', 'second', 'third'].map((w, k) => courier(w, 20, 300 - k * 14)));
    const doc = store.document!;
    const run = doc.page(0).runs[0];
    const kept = new Map(run.paragraphLineSlots!.map((slot, k) => [run.text.split('\n')[k], slot.mergedFromPtrs[0]]));
    store.dispatch(new EditTextCommand(0, run.id, next));
    const after = doc.page(0).runs[0];
    expect(after.paragraphLineSlots!.map((slot) => slot.baselineY)).toEqual(baselines.map((b) => expect.closeTo(b, 3)));
    // Lines that were there before are the very same objects.
    after.paragraphLineSlots!.forEach((slot, k) => {
      const old = kept.get(lines[k]);
      if (old !== undefined) expect(slot.mergedFromPtrs[0]).toBe(old);
    });
    expect(await savedLines(store)).toEqual(lines);
    store.undo();
    expect(await savedLines(store)).toEqual(['first', 'second', 'third']);
  });

  it.each([
    ['added', () => new InsertTextCommand(0, 20, 100, 'New text')],
    ['duplicated', (s: EditorStore) => new DuplicateRunCommand(0, runId(s, 'Hello'))],
  ])('redoes later edits of %s text: redo brings the run back under the same id', async (_label, make) => {
    const store = await storeWith([courier('Hello', 20, 300)]);
    const created = make(store);
    store.dispatch(created);
    store.dispatch(new EditTextCommand(0, created.createdId!, 'Typed words'));
    store.undo();
    store.undo();
    store.redo();
    store.redo();
    expect(store.getState().error).toBeNull();
    expect(texts(store)).toEqual(['Hello', 'Typed words']);
    expect(store.getState().pages[0].runs[1].id).toBe(created.createdId);
    expect(await savedLines(store)).toEqual(['Hello', 'Typed words']);
  });

  it('rewrites only the object holding the changed word', async () => {
    const store = await storeWith(fiveWords());
    const doc = store.document!;
    const run = doc.page(0).runs[0];
    const ptrs = [...run.mergedFromPtrs!];
    store.dispatch(new EditTextCommand(0, run.id, 'one two thr33 four five'));
    const after = doc.page(0).runs[0];
    expect(after.mergedFromPtrs).toEqual(ptrs);
    expect(after.mergedFromTexts).toEqual(['one', 'two', 'thr33', 'four', 'five']);
    expect(doc.module.FPDFPage_CountObjects(doc.page(0).pagePtr)).toBe(5);
  });

  it('types a line break after an edit into the same undo step whatever the time', async () => {
    const store = await storeWith([courier('Hello', 20, 300)]);
    const id = runId(store, 'Hello');
    store.dispatch(new EditTextCommand(0, id, 'Hello!'));
    await new Promise((r) => setTimeout(r, 650));
    store.dispatch(new EditTextCommand(0, id, 'Hello!\n'));
    expect(store.history.size()).toBe(1);
    store.undo();
    expect(texts(store)).toEqual(['Hello']);
  });

  it('moves, recolours, resizes and locks a run, each undone exactly', async () => {
    const store = await storeWith([courier('Hello', 20, 300)]);
    const id = runId(store, 'Hello');
    const run = () => store.getState().pages[0].runs[0];
    const start = run();
    store.dispatch(new MoveTextRunCommand(0, id, 10, -5));
    expect(run().bounds.x).toBeCloseTo(start.bounds.x + 10, 3);
    expect(run().bounds.y).toBeCloseTo(start.bounds.y - 5, 3);
    expect(store.document!.objects.matrix(start.pdfiumObjPtr).e).toBeCloseTo(start.matrix.e + 10, 3);
    store.dispatch(new SetColourCommand(0, id, { r: 255, g: 0, b: 0, a: 255 }));
    expect(store.document!.objects.fill(start.pdfiumObjPtr)).toEqual({ r: 255, g: 0, b: 0, a: 255 });
    store.dispatch(new SetFontSizeCommand(0, id, 24));
    expect(run().fontSize).toBe(24);
    store.dispatch(new SetLockCommand(0, id, true));
    // A locked run does not move: the step is kept but changes nothing.
    const lockedAt = run().bounds;
    store.dispatch(new MoveTextRunCommand(0, id, 50, 0));
    expect(run().bounds).toEqual(lockedAt);
    store.resetAll();
    expect(run().bounds).toEqual(start.bounds);
    expect(run().fontSize).toBeCloseTo(12, 3);
    expect(run().locked).toBe(false);
    expect(store.document!.objects.fill(start.pdfiumObjPtr)).toEqual({ r: 0, g: 0, b: 0, a: 255 });
  });

  it('merges runs into a paragraph, aligns its lines and ungroups it again', async () => {
    const store = await storeWith([courier('short', 30, 300), courier('a longer line', 20, 250)]);
    store.dispatch(new MergeRunsCommand(0, [runId(store, 'a longer line'), runId(store, 'short')]));
    expect(texts(store)).toEqual(['short\na longer line']);
    const id = runId(store, 'short\na longer line');
    store.dispatch(new AlignParagraphLinesCommand(0, id, 'left'));
    const slots = store.document!.page(0).runs[0].paragraphLineSlots!;
    const lefts = slots.map((s) => store.document!.objects.bounds(s.mergedFromPtrs[0])!.x);
    expect(lefts[0]).toBeCloseTo(lefts[1], 2);
    store.dispatch(new UngroupParagraphCommand(0, id));
    expect(texts(store)).toEqual(['short', 'a longer line']);
    expect(await savedLines(store)).toEqual(['short', 'a longer line']);
    store.undo();
    store.undo();
    expect(texts(store)).toEqual(['short\na longer line']);
  });
});

describe('vertical text', () => {
  it('writes a retyped column that its font cannot write downwards, in the column', async () => {
    // "日本語" down a column at x 150 from y 180, in a two-byte vertical font the file does not embed.
    const content = 'BT /F1 20 Tf 150 180 Td <000100020003> Tj ET';
    const toUnicode = '/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <0000> <FFFF> endcodespacerange 3 beginbfchar <0001> <65E5> <0002> <672C> <0003> <8A9E> endbfchar endcmap CMapName currentdict /CMap defineresource pop end end';
    const bytes = fontPagePdf(content, [200, 200], [
      '<< /Type /Font /Subtype /Type0 /BaseFont /MS-Mincho /Encoding /Identity-V /DescendantFonts [6 0 R] /ToUnicode 8 0 R >>',
      '<< /Type /Font /Subtype /CIDFontType2 /BaseFont /MS-Mincho /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> /DW 1000 /FontDescriptor 7 0 R >>',
      '<< /Type /FontDescriptor /FontName /MS-Mincho /Flags 6 /FontBBox [0 -141 1000 859] /ItalicAngle 0 /Ascent 859 /Descent -141 /CapHeight 700 /StemV 80 >>',
      `<< /Length ${toUnicode.length} >>\nstream\n${toUnicode}\nendstream`,
    ]);
    const store = new EditorStore();
    stores.push(store);
    const doc = await EditorDocument.open(bytes);
    store.setDocument(doc);
    store.ensurePage(0);
    const [run] = store.getState().pages[0].runs;
    expect([run.text, run.vertical]).toEqual(['日本語', true]);
    store.dispatch(new EditTextCommand(0, run.id, 'Edited'));
    expect(store.getState().error).toBeNull();
    const saved = await exportBytes(doc);
    expect(pdfText(scratch(), saved)).toEqual(['Edited']);
    // The word stands in the column (x about 140 to 160) and runs down from its top (y 20 from the page's top).
    const [word] = wordBoxes(scratch(), saved);
    expect(word.yMax - word.yMin).toBeGreaterThan(2 * (word.xMax - word.xMin));
    expect(word.xMin).toBeGreaterThan(135);
    expect(word.xMax).toBeLessThan(165);
    expect(word.yMin).toBeGreaterThan(15);
    expect(word.yMax).toBeLessThan(200);
  });
});

describe('scanned text', () => {
  async function scannedStore(): Promise<EditorStore> {
    const store = new EditorStore();
    stores.push(store);
    store.setDocument(await EditorDocument.open(scannedPdf()));
    store.ensurePage(0);
    return store;
  }

  async function saved(store: EditorStore): Promise<Uint8Array> {
    const doc = store.document!;
    doc.module.FPDFPage_GenerateContent(doc.page(0).pagePtr);
    return saveDocument(doc.docPtr);
  }

  it('covers deleted words in the paper colour found around them', async () => {
    const store = await scannedStore();
    const before = await saved(store);
    expect(pixelAt(scratch(), before, 1, 30, 94)[0]).toBeLessThan(40);
    store.dispatch(new DeleteObjectCommand(0, runId(store, 'Scanned')));
    const after = await saved(store);
    expect(pixelAt(scratch(), after, 1, 30, 94)).toEqual([230, 230, 230]);
    expect(pdfText(scratch(), after)).toEqual(['Other']);
    store.undo();
    expect(pixelAt(scratch(), await saved(store), 1, 30, 94)[0]).toBeLessThan(40);
  });

  it('draws edited scanned words visibly in the ink colour over the cover', async () => {
    const store = await scannedStore();
    store.dispatch(new EditTextCommand(0, runId(store, 'Scanned'), 'Edited'));
    const run = store.document!.page(0).runs.find((r) => r.text === 'Edited')!;
    expect(run.scanEdit).toBe(true);
    expect(run.fill).toEqual({ r: 26, g: 26, b: 26, a: 255 });
    const after = await saved(store);
    expect(pdfText(scratch(), after)[0]).toMatch(/^Edited\s+Other$/);
    // The cover hides the scanned block to the right of the shorter new word.
    expect(pixelAt(scratch(), after, 1, 60, 94)).toEqual([230, 230, 230]);
  });
});

describe('object commands', () => {
  it.each([
    ['to-front', 5, 4, 4, 1, null],
    ['to-front', 5, 1, 1, 1, 4],
    ['to-back', 5, 0, 0, 1, null],
    ['to-back', 5, 3, 4, 2, 0],
    ['forward', 5, 1, 1, 1, 2],
    ['forward', 5, 4, 4, 1, null],
    ['backward', 5, 2, 3, 2, 1],
    ['backward', 5, 0, 1, 2, null],
  ] as const)('%s with %i objects, block %i–%i of %i goes to %s', (mode, count, first, last, n, target) => {
    expect(zOrderTarget(mode, count, first, last, n)).toBe(target);
  });

  it('turns an image four times back to where it was and mirrors twice back', () => {
    const start = { a: 40, b: 0, c: 0, d: 20, e: 100, f: 200 };
    let m = start;
    for (let k = 0; k < 4; k += 1) m = turnAboutCentre(m, 'rotate-ccw');
    expect(m).toEqual(start);
    expect(turnAboutCentre(turnAboutCentre(start, 'flip-h'), 'flip-h')).toEqual(start);
    const turned = turnAboutCentre(start, 'rotate-cw');
    // The centre stays put.
    expect(turned.e + (turned.a + turned.c) / 2).toBeCloseTo(120, 6);
    expect(turned.f + (turned.b + turned.d) / 2).toBeCloseTo(210, 6);
  });

  it('inserts, turns, reorders and deletes an image, and undo puts everything back', async () => {
    const store = await storeWith([courier('Hello', 20, 300)]);
    const doc = store.document!;
    const page = doc.page(0);
    const pixels = new Uint8Array(4 * 4 * 4).fill(200);
    const insert = new InsertImageCommand(0, { pixels: { data: pixels, width: 4, height: 4 } }, { x: 10, y: 10, width: 40, height: 20 });
    store.dispatch(insert);
    const image = () => store.getState().pages[0].images[0];
    expect(image().bounds).toEqual({ x: 10, y: 10, width: 40, height: 20 });
    const id = insert.createdId!;
    const objects = () => doc.module.FPDFPage_CountObjects(page.pagePtr);
    expect(objects()).toBe(2);
    store.dispatch(new TransformImageCommand(0, id, 'rotate-cw'));
    expect(image().bounds).toEqual({ x: 20, y: 0, width: 20, height: 40 });
    // Already last: bringing it to the front changes nothing and adds no step.
    const steps = store.history.size();
    store.dispatch(new ChangeZOrderCommand(0, id, 'to-front'));
    expect(store.history.size()).toBe(steps + 1);
    store.undo();
    store.dispatch(new ChangeZOrderCommand(0, id, 'to-back'));
    expect(doc.module.FPDFPage_GetObject(page.pagePtr, 0)).toBe(image().pdfiumObjPtr);
    store.dispatch(new DeleteImageCommand(0, id));
    expect(objects()).toBe(1);
    store.undo();
    expect(objects()).toBe(2);
    expect(doc.module.FPDFPage_GetObject(page.pagePtr, 0)).toBe(image().pdfiumObjPtr);
    store.resetAll();
    expect(objects()).toBe(1);
    expect(store.getState().pages[0].images).toEqual([]);
  });
});

describe('more commands, each done and undone', () => {
  async function objectsStore(): Promise<EditorStore> {
    const store = new EditorStore();
    stores.push(store);
    const png = await encodePng(new Uint8Array(4 * 4 * 4).fill(90), 4, 4);
    store.setDocument(await EditorDocument.open(await objectsPdf(png)));
    store.ensurePage(0);
    return store;
  }

  type Probe = (store: EditorStore) => unknown;
  const doc = (s: EditorStore) => s.document!;
  const page = (s: EditorStore) => doc(s).page(0);
  const round = (r: { x: number; y: number; width: number; height: number } | null) => r && [r.x, r.y, r.width, r.height].map((v) => Math.round(v));
  const cases: [string, (s: EditorStore) => EditorCommand, Probe, unknown][] = [
    [
      'set-text-outline',
      (s) => new SetTextOutlineCommand(0, page(s).runs[0].id, { r: 0, g: 0, b: 255, a: 255 }, 1),
      (s) => doc(s).module.FPDFTextObj_GetTextRenderMode(page(s).runs[0].pdfiumObjPtr),
      2,
    ],
    ['set-font-family', (s) => new SetFontFamilyCommand(0, page(s).runs[0].id, 'Times'), (s) => page(s).runs[0].fontId, 'base14:Times-Roman'],
    [
      'set-image-transform',
      (s) => new SetImageTransformCommand(0, page(s).images[0].id, { x: 100, y: 120, width: 80, height: 40 }),
      (s) => round(doc(s).objects.bounds(page(s).images[0].pdfiumObjPtr)),
      [100, 120, 80, 40],
    ],
    [
      'replace-image',
      (s) => new ReplaceImageCommand(0, page(s).images[0].id, { pixels: { data: new Uint8Array(16).fill(255), width: 2, height: 2 } }),
      (s) => [round(doc(s).objects.bounds(page(s).images[0].pdfiumObjPtr)), doc(s).module.FPDFPage_GetObject(page(s).pagePtr, 2) === page(s).images[0].pdfiumObjPtr],
      [[200, 200, 60, 30], true],
    ],
    ['move-shape', (s) => new MoveShapeCommand(0, page(s).shapes[0].id, 10, 5), (s) => round(doc(s).objects.bounds(page(s).shapes[0]?.pdfiumObjPtr ?? 0)), [60, 55, 40, 30]],
    ['delete-shape', (s) => new DeleteShapeCommand(0, page(s).shapes[0].id), (s) => doc(s).module.FPDFPage_CountObjects(page(s).pagePtr), 2],
  ];

  it.each(cases)('%s', async (_label, make, probe, expected) => {
    const store = await objectsStore();
    const before = probe(store);
    const objects = (): string => {
      const { runs, images, shapes } = store.getState().pages[0];
      return JSON.stringify({ runs, images, shapes });
    };
    const model = objects();
    store.dispatch(make(store));
    expect(store.getState().error).toBeNull();
    expect(probe(store)).toEqual(expected);
    store.undo();
    expect(probe(store)).toEqual(before);
    expect(objects()).toBe(model);
  });
});

describe('reflow', () => {
  it('wraps a line of five words to a narrow width by moving the words, and undo moves them back', async () => {
    const store = await storeWith(fiveWords());
    const id = runId(store, 'one two three four five');
    const before = await savedLines(store);
    // Courier 12 is 7.2 pt a letter: 60 pt holds "one two" (50.4 pt) but neither "three four" nor "four five".
    store.dispatch(new ReflowWrapCommand(0, id, 60, true));
    expect(texts(store)).toEqual(['one two\nthree\nfour\nfive']);
    const run = store.document!.page(0).runs[0];
    expect(run.wrapWidthPt).toBe(60);
    expect(run.paragraphLineSlots!.map((s) => s.baselineY)).toEqual([300, 300 - 14.4, 300 - 28.8, 300 - 43.2].map((v) => expect.closeTo(v, 3)));
    expect(await savedLines(store)).toEqual(['one two', 'three', 'four', 'five']);
    store.undo();
    expect(await savedLines(store)).toEqual(before);
  });

  it('leaves a run alone when typing caused the wrap but nothing reaches past the width, and never goes below four times the size', async () => {
    const store = await storeWith(fiveWords());
    const id = runId(store, 'one two three four five');
    store.dispatch(new ReflowWrapCommand(0, id, 400, false));
    expect(texts(store)).toEqual(['one two three four five']);
    store.dispatch(new ReflowWrapCommand(0, id, 1, true));
    expect(store.document!.page(0).runs[0].wrapWidthPt).toBe(48);
    expect(texts(store)).toEqual(['one\ntwo\nthree\nfour\nfive']);
  });
});
