// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { spawnSync } from 'node:child_process';
import { PDFDict, PDFDocument, PDFName, PDFString } from 'pdf-lib';
import { mendFormDictionaries, withSoundFormDictionaries } from './formDictionaries';
import { addReaderStyleCombo, inkInBox } from './testing/readerStyleForm';

vi.mock('../../documents/engine', () => ({ PdfiumFieldType: {} }));
const { fillForm } = await import('../../signing/forms/formPdf');

const popplerInstalled = spawnSync('pdftoppm', ['-v']).status === 0;

const COMBO = { x: 20, y: 120, width: 200, height: 30 };

/** A form as other programs make them: one combo box, /Helv in the resources, appearances left to the reader. */
async function comboForm(): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  addReaderStyleCombo(doc, doc.addPage([300, 200]), COMBO);
  return doc.save({ updateFieldAppearances: false });
}

const drawnCombo = (bytes: Uint8Array) => inkInBox(bytes, 200, COMBO);

describe('form dictionaries other readers can use', () => {
  it.skipIf(!popplerInstalled)('a filled combo box shows its value in poppler, which finds every font it is told to use', async () => {
    const empty = drawnCombo(await comboForm());
    const filled = await fillForm(new File([(await comboForm()) as BlobPart], 'form.pdf'), { colour: 'Green' });
    const drawn = drawnCombo(new Uint8Array(await filled.arrayBuffer()));
    expect(drawn.stderr).not.toMatch(/Unknown font tag|Syntax Error/);
    expect(drawn.dark).toBeGreaterThan(empty.dark + 20);
  });

  it.each([
    ['a /DA font only in the appearance is added to /DR from there', '/Zz 9 Tf', true, 'Zz'],
    ['a standard font name is added as that font', '/Helvetica 12 Tf', false, 'Helvetica'],
    ['an unknown name with no font anywhere takes the name /DR has', '/Nowhere 12 Tf', false, 'Helv'],
  ])('%s', async (_case, da, inAppearance, expectedName) => {
    const doc = await PDFDocument.load(await comboForm());
    const field = doc.getForm().getDropdown('colour');
    const widget = field.acroField.getWidgets()[0];
    widget.dict.set(PDFName.of('DA'), PDFString.of(da));
    if (inAppearance) {
      const font = doc.context.register(doc.context.obj({ Type: 'Font', Subtype: 'Type1', BaseFont: 'Courier' }));
      const ap = doc.context.formXObject([], { BBox: [0, 0, 10, 10], Resources: { Font: { Zz: font } } });
      widget.dict.set(PDFName.of('AP'), doc.context.obj({ N: doc.context.register(ap) }));
    }
    expect(mendFormDictionaries(doc)).toBe(true);
    const dr = doc.getForm().acroForm.dict.lookup(PDFName.of('DR'), PDFDict).lookup(PDFName.of('Font'), PDFDict);
    const named = (widget.dict.get(PDFName.of('DA')) as PDFString).decodeText();
    expect(named).toContain(`/${expectedName} `);
    expect(dr.has(PDFName.of(expectedName))).toBe(true);
    // A second pass finds nothing left to mend.
    expect(mendFormDictionaries(doc)).toBe(false);
  });

  it('gives a form dictionary without fields an empty /Fields, and leaves signed or sound bytes untouched', async () => {
    const doc = await PDFDocument.create();
    doc.addPage([100, 100]);
    doc.catalog.set(PDFName.of('AcroForm'), doc.context.obj({ DA: PDFString.of('/Helv 0 Tf 0 g') }));
    const mended = await withSoundFormDictionaries(await doc.save());
    const reread = await PDFDocument.load(mended);
    const acro = reread.catalog.lookup(PDFName.of('AcroForm'), PDFDict);
    expect(acro.has(PDFName.of('Fields'))).toBe(true);
    expect(acro.lookup(PDFName.of('DR'), PDFDict).lookup(PDFName.of('Font'), PDFDict).has(PDFName.of('Helv'))).toBe(true);

    const sound = await withSoundFormDictionaries(mended);
    expect(sound).toBe(mended);
    const signed = new TextEncoder().encode('%PDF-1.7\n1 0 obj << /AcroForm << >> /ByteRange [0 1 2 3] >> endobj');
    expect(await withSoundFormDictionaries(signed)).toBe(signed);
  });
});
