import { readFileSync } from 'node:fs';
import { afterEach, describe, expect, it } from 'vitest';
import { useEngineBinaryServer } from '../../documents/engine/testing/engineBinaryServer';
import { EditTextCommand } from '../commands/textCommands';
import { exportBytes } from '../save/pdfiumSave';
import { riskLines, saveRisks } from '../save/saveRisks';
import { EditorStore } from '../store/editorStore';
import { pdfText, qpdfCheck, textPiecesPdf, useScratchDir } from '../testing/editorFixtures';
import { EditorDocument } from './editorDocument';
import { setFallbackFontBytes, standardFontWritesAll } from './fallbackFont';

// Typing characters the document's standard font cannot write: they go to the bundled Unicode font,
// and without it they are dropped and listed among the save risks.

useEngineBinaryServer();
const scratch = useScratchDir('editor-fallback-');
const stores: EditorStore[] = [];
afterEach(() => {
  stores.splice(0).forEach((s) => s.dispose());
  setFallbackFontBytes(null);
});
const noto = () => new Uint8Array(readFileSync('node_modules/@embedpdf/fonts-latin/fonts/NotoSans-Regular.ttf'));

async function typeInto(from: string, to: string): Promise<EditorStore> {
  const store = new EditorStore();
  stores.push(store);
  store.setDocument(await EditorDocument.open(await textPiecesPdf([{ text: from, x: 20, y: 300 }])));
  store.ensurePage(0);
  const run = store.getState().pages[0].runs.find((r) => r.text === from)!;
  store.dispatch(new EditTextCommand(0, run.id, to));
  expect(store.getState().error).toBeNull();
  return store;
}

describe('characters outside the standard fonts', () => {
  it.each([
    ['Plain ASCII', true],
    ['Café – “quoted” €5', true],
    ['Ωmega', false],
    ['Привет', false],
  ])('%j is written by a standard font: %s', (text, expected) => {
    expect(standardFontWritesAll(text)).toBe(expected);
  });

  it('writes Greek and Cyrillic in the bundled font, which pdftotext reads back', async () => {
    setFallbackFontBytes(noto());
    const store = await typeInto('Greeting', 'Ωmega Привет');
    const saved = await exportBytes(store.document!);
    expect(qpdfCheck(scratch(), saved).status).toBe(0);
    expect(pdfText(scratch(), saved).join('\n')).toContain('Ωmega Привет');
    expect(saveRisks(store.document!).droppedChars).toEqual([]);
  });

  it('drops what no font can write without the bundled font and warns before saving', async () => {
    const store = await typeInto('Greeting', 'Ωmega');
    const risks = saveRisks(store.document!);
    expect(risks.droppedChars).toEqual(['Ω']);
    expect(riskLines(risks)).toContain('Some characters could not be embedded in any available font and were dropped: Ω');
    expect(pdfText(scratch(), await exportBytes(store.document!)).join('\n')).toContain('mega');
  });
});
