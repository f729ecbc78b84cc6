import { afterEach, describe, expect, it } from 'vitest';
import { useEngineBinaryServer } from '../../documents/engine/testing/engineBinaryServer';
import { EditTextCommand } from '../commands/textCommands';
import { EditorDocument } from '../model/editorDocument';
import { EditorStore } from '../store/editorStore';
import { pdfsigReport, pdfText, qpdfCheck, signedContentArrayPdf, textPiecesPdf, useScratchDir } from '../testing/editorFixtures';
import { checkOutput, checkPrefix, exportBytes, exportFileName } from './pdfiumSave';
import { isRisky, riskLines, saveRisks } from './saveRisks';

// Saving the edited document: what is refused, the file name, and real saves read back by qpdf,
// pdftotext and pdfsig.

useEngineBinaryServer();
const scratch = useScratchDir('editor-save-');
const stores: EditorStore[] = [];
afterEach(() => stores.splice(0).forEach((s) => s.dispose()));

async function storeFor(bytes: Uint8Array): Promise<EditorStore> {
  const store = new EditorStore();
  stores.push(store);
  store.setDocument(await EditorDocument.open(bytes));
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
