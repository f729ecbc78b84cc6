import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { StandardFonts } from 'pdf-lib';
import { afterEach, describe, expect, it } from 'vitest';
import { saveDocument } from '../../documents/engine';
import { useEngineBinaryServer } from '../../documents/engine/testing/engineBinaryServer';
import { SetFontFamilyCommand } from '../commands/textCommands';
import { registerDeviceProgram } from '../emission/deviceFonts';
import { EditorDocument } from '../model/editorDocument';
import { EditorStore } from '../store/editorStore';
import { pdfText, textPiecesPdf, useScratchDir } from '../testing/editorFixtures';
import { choiceOf, fontFor, italicFor, sharedChoice } from './fontChoice';

// Which font a run switches to, and the switch written for real: a standard italic and a device face.

const run = (fontId: string, fontName: string) => ({ fontId, fontName });
const docFonts = [
  { fontId: 'pdf:11:Calibri', fontName: 'Calibri' },
  { fontId: 'pdf:12:Calibri-Italic', fontName: 'Calibri-Italic' },
  { fontId: 'pdf:13:Georgia', fontName: 'Georgia' },
];

describe('font choice', () => {
  it.each([
    ['Helvetica-Bold on', run('base14:Helvetica-Bold', 'Helvetica-Bold'), true, 'Helvetica-BoldOblique'],
    ['Times-Italic off', run('base14:Times-Italic', 'Times-Italic'), false, 'Times-Roman'],
    ['Courier on', run('base14:Courier', 'Courier'), true, 'Courier-Oblique'],
    ['Symbol has none', run('base14:Symbol', 'Symbol'), true, null],
    ['a document font with an italic sibling', run('pdf:11:Calibri', 'Calibri'), true, 'pdf:12:Calibri-Italic'],
    ['and back', run('pdf:12:Calibri-Italic', 'Calibri-Italic'), false, 'pdf:11:Calibri'],
    ['a document font without one', run('pdf:13:Georgia', 'Georgia'), true, null],
    ['a document font of a standard family', run('pdf:14:ABCDEF+Arial-BoldMT', 'Arial-BoldMT'), true, 'Helvetica-BoldOblique'],
    ['the standard Times by its document name', run('pdf:15:Times-Roman', 'Times-Roman'), true, 'Times-Italic'],
  ])('italic for %s', (_label, r, italic, expected) => {
    expect(italicFor(r, italic, docFonts)?.family ?? null).toBe(expected);
  });

  it('keeps weight and slant when the family changes, and shows "Mixed" for different families', () => {
    expect(fontFor('std:Times', { fontName: 'Helvetica-BoldOblique' })?.family).toBe('Times-BoldItalic');
    expect(fontFor('std:Courier', { fontName: 'ABCDEF+Calibri' })?.family).toBe('Courier');
    expect(choiceOf(run('base14:Times-Bold', 'Times-Bold'))).toBe('std:Times');
    expect(sharedChoice([run('base14:Times-Bold', 'Times-Bold'), run('base14:Times-Roman', 'Times-Roman')])).toBe('std:Times');
    expect(sharedChoice([run('base14:Times-Bold', 'Times-Bold'), run('pdf:13:Georgia', 'Georgia')])).toBeNull();
  });

  it('takes only TrueType programs from the device', () => {
    const otf = new Uint8Array([0x4f, 0x54, 0x54, 0x4f, 0, 0, 0, 0]);
    expect(registerDeviceProgram('Some OTF', otf)).toBe('unsupported');
    expect(registerDeviceProgram('Collection', new TextEncoder().encode('ttcf\0\0\0\0'))).toBe('unsupported');
  });
});

describe('font switch on the engine', () => {
  useEngineBinaryServer();
  const scratch = useScratchDir('editor-fonts-');
  const stores: EditorStore[] = [];
  afterEach(() => stores.splice(0).forEach((s) => s.dispose()));

  it('writes a run in the standard italic and another in a device face, embedded, and undoes both', async () => {
    const store = new EditorStore();
    stores.push(store);
    const pieces = [
      { text: 'Plain words', x: 40, y: 300, font: StandardFonts.Helvetica },
      { text: 'Device words', x: 40, y: 120, font: StandardFonts.Helvetica },
    ];
    store.setDocument(await EditorDocument.open(await textPiecesPdf(pieces)));
    store.ensurePage(0);
    const id = (text: string) => store.getState().pages[0].runs.find((r) => r.text === text)!.id;
    const fontIds = () => store.getState().pages[0].runs.map((r) => r.fontId);
    const before = fontIds();
    expect(registerDeviceProgram('Test Sans Italic', new Uint8Array(readFileSync('node_modules/@embedpdf/fonts-latin/fonts/NotoSans-Italic.ttf')))).toBe('ready');
    store.dispatch(new SetFontFamilyCommand(0, id('Plain words'), 'Helvetica-Oblique'));
    store.dispatch(new SetFontFamilyCommand(0, id('Device words'), 'device:Test Sans Italic'));
    expect(store.getState().error).toBeNull();
    const device = store.getState().pages[0].runs.find((r) => r.text === 'Device words')!;
    expect([device.fontId, device.fontName]).toEqual(['device:Test Sans Italic', 'Test Sans Italic']);

    const doc = store.document!;
    for (const page of doc.loadedPages()) if (page.needsGenerateContent) doc.module.FPDFPage_GenerateContent(page.pagePtr);
    const file = scratch();
    const bytes = await saveDocument(doc.docPtr);
    writeFileSync(file, bytes);
    const fonts = execFileSync('pdffonts', [file], { timeout: 20_000 }).toString();
    expect(fonts).toMatch(/Helvetica-Oblique/);
    expect(fonts).toMatch(/NotoSans-Italic\s.*\byes\b/);
    expect(pdfText(scratch(), bytes)[0]).toMatch(/Plain words[\s\S]*Device words/);

    store.undo();
    store.undo();
    expect(fontIds()).toEqual(before);
  });
});
