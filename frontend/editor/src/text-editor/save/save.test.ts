import { execFileSync, spawnSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { afterEach, describe, expect, it } from 'vitest';
import { useEngineBinaryServer } from '../../documents/engine/testing/engineBinaryServer';
import { DeleteObjectCommand, EditTextCommand, MoveTextRunCommand, SetColourCommand, SetFontSizeCommand } from '../commands/textCommands';
import type { EditorCommand } from '../store/commandHistory';
import { EditorDocument } from '../model/editorDocument';
import { EditorStore } from '../store/editorStore';
import {
  contentArrayPdf,
  countPixels,
  pdfsigReport,
  pdfText,
  qpdfCheck,
  rawPdf,
  sharedFormPdf,
  signedContentArrayPdf,
  textPiecesPdf,
  type3Pdf,
  useScratchDir,
  wordBoxes,
  type WordBox,
} from '../testing/editorFixtures';
import { checkOutput, checkPrefix, exportBytes, exportFileName } from './pdfiumSave';
import { isRisky, riskLines, saveRisks } from './saveRisks';

// Saving the edited document: what is refused, the file name, and real saves read back by qpdf,
// pdftotext and pdfsig.

useEngineBinaryServer();
const scratch = useScratchDir('editor-save-');
const stores: EditorStore[] = [];
afterEach(() => stores.splice(0).forEach((s) => s.dispose()));

async function storeFor(bytes: Uint8Array, password?: string): Promise<EditorStore> {
  const store = new EditorStore();
  stores.push(store);
  store.setDocument(await EditorDocument.open(bytes, password));
  store.ensurePage(0);
  return store;
}

function edit(store: EditorStore, from: string, to: string): void {
  const run = store.getState().pages[0].runs.find((r) => r.text === from)!;
  store.dispatch(new EditTextCommand(0, run.id, to));
}

const latin = (s: string) => new TextEncoder().encode(s);
const pad = (s: string, n = 300) => s + ' '.repeat(Math.max(0, n - s.length));

describe('output checks', () => {
  it.each([
    ['a complete file', latin(pad('%PDF-1.7\n') + '\n%%EOF\n'), null],
    ['too short', latin('%PDF-1.7\n%%EOF'), 'Save produced 14 bytes, which is too short to be a PDF; the file was left untouched.'],
    ['no header', latin(pad('PDF-1.7\n') + '%%EOF'), 'Save produced data that does not start with a PDF header; the file was left untouched.'],
    ['truncated', latin(pad('%PDF-1.7\n')), 'Save produced a PDF with no end-of-file marker, so it is truncated; the file was left untouched.'],
    ['marker too far from the end', latin(pad('%PDF-1.7\n%%EOF', 5000)), 'Save produced a PDF with no end-of-file marker, so it is truncated; the file was left untouched.'],
  ])('%s', (_name, bytes, message) => {
    if (message === null) expect(() => checkOutput(bytes)).not.toThrow();
    else expect(() => checkOutput(bytes)).toThrow(message);
  });

  it('refuses output that does not keep the original revision byte for byte', () => {
    const original = latin('%PDF-1.7 signed');
    expect(() => checkPrefix(latin('%PDF-1.7 signed\nmore'), original)).not.toThrow();
    expect(() => checkPrefix(latin('%PDF-1.7'), original)).toThrow(/shorter than the file it appends to/);
    expect(() => checkPrefix(latin('%PDF-1.7 Signed\nmore'), original)).toThrow('Incremental save changed byte 9 of the original revision');
  });

  it.each([
    ['Report.PDF', 'Report_edited.pdf'],
    ['  notes.pdf ', 'notes_edited.pdf'],
    ['scan', 'scan_edited.pdf'],
    ['.pdf', 'edited.pdf'],
    ['Report_edited.pdf', 'Report_edited.pdf'],
    ['Report_edited', 'Report_edited.pdf'],
    ['_edited.pdf', 'edited.pdf'],
    ['Report_Edited_edited.PDF', 'Report_Edited_edited.pdf'],
    ['', 'edited.pdf'],
  ])('names the export of %j %s', (name, expected) => {
    expect(exportFileName(name)).toBe(expected);
  });
});

describe('saving documents', () => {
  it('answers the original bytes of a document without edits, and the edit after one', async () => {
    const input = await textPiecesPdf([
      { text: 'Invoice 2024', x: 20, y: 300 },
      { text: 'Total due', x: 20, y: 260 },
    ]);
    const store = await storeFor(input);
    expect(await exportBytes(store.document!)).toEqual(input);
    edit(store, 'Invoice 2024', 'Invoice 2025');
    const saved = await exportBytes(store.document!);
    expect(qpdfCheck(scratch(), saved).status).toBe(0);
    const text = pdfText(scratch(), saved).join('\n');
    expect(text).toContain('Invoice 2025');
    expect(text).not.toContain('2024');
    expect(text).toContain('Total due');
  });

  it('writes letters a Type 3 font does not define in another font instead of losing them', async () => {
    const store = await storeFor(type3Pdf());
    edit(store, 'ab', 'ab cd');
    const saved = await exportBytes(store.document!);
    expect(qpdfCheck(scratch(), saved).status).toBe(0);
    expect(pdfText(scratch(), saved)[0].replace(/\s+/g, ' ')).toBe('ab cd');
  });

  it('appends edits of a signed document as a new revision whose signature still verifies, after a warning', async () => {
    const signed = await signedContentArrayPdf(scratch);
    const store = await storeFor(signed);
    const risks = saveRisks(store.document!);
    expect(risks).toMatchObject({ signatures: 1, encrypted: false, xfaForm: false });
    expect(isRisky(risks)).toBe(true);
    expect(riskLines(risks)[0]).toMatch(/^This document carries a digital signature\. Your changes are appended as a new revision/);
    edit(store, 'Beta', 'Bravo');
    const saved = await exportBytes(store.document!);
    expect(Buffer.from(saved.subarray(0, signed.length)).equals(Buffer.from(signed))).toBe(true);
    const report = pdfsigReport(scratch(), saved);
    expect(report).toContain('Signature is Valid');
    expect(report).toContain('Not total document signed');
    expect(qpdfCheck(scratch(), saved).status).toBe(0);
    expect(pdfText(scratch(), saved).join('\n')).toContain('Bravo');
  });
});

describe('edits of text inside a form XObject that two pages draw', () => {
  const runOf = (store: EditorStore, text: string) => store.getState().pages[0].runs.find((r) => r.text === text)!.id;
  const word = (boxes: WordBox[], page: number, text: string) => boxes.find((b) => b.page === page && b.word === text);
  const height = (b: WordBox | undefined) => (b ? b.yMax - b.yMin : 0);
  const red = (r: number, g: number, b: number) => r > 200 && g < 80 && b < 80;
  const original = sharedFormPdf();
  const before = wordBoxes(useScratchDir('editor-form-')(), original);
  const cases: [string, (s: EditorStore) => EditorCommand, (saved: Uint8Array, boxes: WordBox[]) => void][] = [
    [
      'retyped',
      (s) => new EditTextCommand(0, runOf(s, 'Shared header'), 'Shared footer'),
      (_saved, boxes) => {
        expect(word(boxes, 1, 'footer')).toBeDefined();
        expect(word(boxes, 1, 'header')).toBeUndefined();
      },
    ],
    [
      'moved',
      (s) => new MoveTextRunCommand(0, runOf(s, 'Shared header'), 50, -20),
      (_saved, boxes) => {
        expect(word(boxes, 1, 'header')!.xMin).toBeCloseTo(word(before, 1, 'header')!.xMin + 50, 0);
        expect(word(boxes, 1, 'header')!.yMin).toBeCloseTo(word(before, 1, 'header')!.yMin + 20, 0);
      },
    ],
    ['recoloured', (s) => new SetColourCommand(0, runOf(s, 'Shared header'), { r: 255, g: 0, b: 0, a: 255 }), (saved) => expect(countPixels(scratch(), saved, 1, red)).toBeGreaterThan(50)],
    [
      'resized',
      (s) => new SetFontSizeCommand(0, runOf(s, 'Shared header'), 28),
      (_saved, boxes) => expect(height(word(boxes, 1, 'header'))).toBeCloseTo(2 * height(word(before, 1, 'header')), 0),
    ],
    ['deleted', (s) => new DeleteObjectCommand(0, runOf(s, 'Shared header')), (_saved, boxes) => expect(word(boxes, 1, 'header')).toBeUndefined()],
    [
      'retyped in a form inside the form',
      (s) => new EditTextCommand(0, runOf(s, 'Inner note'), 'Inner changed'),
      (_saved, boxes) => {
        expect(word(boxes, 1, 'changed')).toBeDefined();
        expect(word(boxes, 1, 'note')).toBeUndefined();
      },
    ],
  ];

  it.each(cases)('%s: the saved file has the edit on the edited page only', async (_label, make, check) => {
    const store = await storeFor(original);
    store.ensurePage(1);
    store.dispatch(make(store));
    expect(store.getState().error).toBeNull();
    const saved = await exportBytes(store.document!);
    expect(qpdfCheck(scratch(), saved).status).toBe(0);
    const boxes = wordBoxes(scratch(), saved);
    check(saved, boxes);
    // The other page draws the form as the file had it.
    expect(boxes.filter((b) => b.page === 2)).toEqual(before.filter((b) => b.page === 2));
    expect(countPixels(scratch(), saved, 2, red)).toBe(0);
  });

  it('keeps the form\'s matrix, its placement and the clip of its box for the objects the page takes over', async () => {
    // "Other" sits inside the form's box; the red square lies outside it and stays clipped away.
    const form = 'BT /F1 12 Tf 10 50 Td (Kept) Tj ET\nBT /F1 12 Tf 10 20 Td (Other) Tj ET\n1 0 0 rg 150 40 40 40 re f\n';
    const content = 'q 1 0 0 1 20 30 cm /Fm0 Do Q\n';
    const input = rawPdf([
      '<< /Type /Catalog /Pages 2 0 R >>',
      '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
      '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> /XObject << /Fm0 6 0 R >> >> >>',
      `<< /Length ${content.length} >>\nstream\n${content}endstream`,
      '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
      `<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Matrix [1.5 0 0 1.5 30 10] /Resources << /Font << /F1 5 0 R >> >> /Length ${form.length} >>\nstream\n${form}endstream`,
    ]);
    const store = await storeFor(input);
    store.dispatch(new EditTextCommand(0, runOf(store, 'Kept'), 'Kapt'));
    const saved = await exportBytes(store.document!);
    const boxes = (bytes: Uint8Array) => wordBoxes(scratch(), bytes).map(({ word, ...box }) => ({ ...box, word: word.replace('Kapt', 'Kept') }));
    expect(boxes(saved)).toEqual(boxes(input));
    expect(countPixels(scratch(), saved, 1, red)).toBe(0);
  });

  it('shows a new size on screen as soon as it is set', async () => {
    const store = await storeFor(original);
    const run = () => store.getState().pages[0].runs.find((r) => r.text === 'Shared header')!;
    const heightBefore = run().bounds.height;
    store.dispatch(new SetFontSizeCommand(0, run().id, 28));
    expect(run().fontSize).toBe(28);
    expect(run().bounds.height).toBeCloseTo(2 * heightBefore, 0);
  });

  it('brings deleted text back with undo after a save, in the next save too', async () => {
    const store = await storeFor(original);
    store.dispatch(new DeleteObjectCommand(0, runOf(store, 'Shared header')));
    const first = pdfText(scratch(), await exportBytes(store.document!));
    expect(first[0]).not.toContain('Shared header');
    store.markSaved();
    store.undo();
    expect(store.getState().error).toBeNull();
    expect(store.getState().pages[0].runs.map((r) => r.text)).toContain('Shared header');
    const second = await exportBytes(store.document!);
    expect(qpdfCheck(scratch(), second).status).toBe(0);
    expect(pdfText(scratch(), second)).toEqual(pdfText(scratch(), original));
    store.redo();
    expect(pdfText(scratch(), await exportBytes(store.document!))[0]).not.toContain('Shared header');
  });
});

describe('saving as it was', () => {
  it.each([
    ['pages with several content streams (classic table)', () => contentArrayPdf(false)],
    ['pages with several content streams (object streams)', () => contentArrayPdf(true)],
    ['a signed file with several content streams', () => signedContentArrayPdf(scratch)],
  ])('answers the input bytes of %s without edits', async (_label, make) => {
    const input = await make();
    const store = await storeFor(input);
    expect(Buffer.from(await exportBytes(store.document!)).equals(Buffer.from(input))).toBe(true);
  });

  it('says that an encrypted file stays encrypted with its password, as the saved copy shows', async () => {
    const plain = scratch();
    const locked = scratch();
    writeFileSync(plain, await textPiecesPdf([{ text: 'Quarterly figures', x: 20, y: 300 }]));
    execFileSync('qpdf', ['--encrypt', 'user-secret', 'owner-secret', '256', '--', plain, locked], { timeout: 20_000 });
    const store = await storeFor(new Uint8Array(readFileSync(locked)), 'user-secret');
    const risks = saveRisks(store.document!);
    expect(risks.encrypted).toBe(true);
    expect(riskLines(risks)).toEqual(['This PDF is encrypted; the saved copy stays encrypted with the same password and access restrictions.']);
    edit(store, 'Quarterly figures', 'Quarterly figures edited');
    const saved = await exportBytes(store.document!);
    const file = scratch();
    writeFileSync(file, saved);
    expect(spawnSync('qpdf', ['--check', '--password=user-secret', file], { timeout: 20_000 }).status).toBe(0);
    const encryption = spawnSync('qpdf', ['--show-encryption', file], { timeout: 20_000, encoding: 'utf8' }).stdout;
    expect(encryption).toMatch(/^R = /m);
    expect(spawnSync('qpdf', ['--requires-password', file], { timeout: 20_000 }).status).toBe(0);
    expect(spawnSync('pdftotext', ['-upw', 'user-secret', file, '-'], { timeout: 20_000, encoding: 'utf8' }).stdout).toContain('Quarterly figures edited');
  });
});
