import { PDFDocument, StandardFonts } from 'pdf-lib';
import { afterEach, expect, it } from 'vitest';
import { useEngineBinaryServer } from '../../documents/engine/testing/engineBinaryServer';
import { EditorDocument } from '../model/editorDocument';
import { exportBytes } from '../save/pdfiumSave';
import { EditorStore } from '../store/editorStore';
import { pdfText, useScratchDir } from '../testing/editorFixtures';
import { replaceAllCommand, runsWithMatches } from './replaceAll';

useEngineBinaryServer();
const scratch = useScratchDir('editor-replace-');
const stores: EditorStore[] = [];
afterEach(() => stores.splice(0).forEach((s) => s.dispose()));

it('replaces a word on every page in one undo step, which undo takes back', async () => {
  const pdf = await PDFDocument.create();
  const font = await pdf.embedFont(StandardFonts.Helvetica);
  pdf.addPage([300, 200]).drawText('Draft plan', { x: 20, y: 150, size: 14, font });
  const second = pdf.addPage([300, 200]);
  second.drawText('The draft budget', { x: 20, y: 150, size: 14, font });
  second.drawText('Drafting notes', { x: 20, y: 100, size: 14, font });
  const store = new EditorStore();
  stores.push(store);
  store.setDocument(await EditorDocument.open(await pdf.save()));
  store.ensureAllPages();
  const options = { matchCase: false, wholeWord: true, ignoreAccents: false };
  expect(runsWithMatches(store.getState().pages, 'draft', options)).toHaveLength(2);

  const replace = replaceAllCommand(store.getState().pages, 'draft', 'final', options)!;
  expect(replace.count).toBe(2);
  store.dispatch(replace.command);
  const pages = pdfText(scratch(), await exportBytes(store.document!));
  expect(pages[0]).toContain('final plan');
  expect(pages[1]).toContain('The final budget');
  expect(pages[1]).toContain('Drafting notes');

  store.undo();
  expect(store.getState().pages.flatMap((p) => p.runs.map((r) => r.text))).toEqual(['Draft plan', 'The draft budget', 'Drafting notes']);
});
