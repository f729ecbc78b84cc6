import { describe, expect, it, vi } from 'vitest';
import { PDFDocument, PDFName, PDFString } from 'pdf-lib';

const engine = vi.hoisted(() => ({ getFormType: vi.fn(async () => 0), runSerially: vi.fn(), extractFormFields: vi.fn() }));
vi.mock('../../documents/engine', () => ({
  pdfiumEngine: engine,
  PdfiumFieldType: { UNKNOWN: 0, PUSHBUTTON: 1, CHECKBOX: 2, RADIOBUTTON: 3, COMBOBOX: 4, LISTBOX: 5, TEXTFIELD: 6, SIGNATURE: 7 },
}));

const { bytesMentionAcroForm, pdfiumFormProvider, toDescriptor } = await import('./formProviders');
const { readAction } = await import('./formPdf');

const enc = (s: string) => new TextEncoder().encode(s);
const noExtras = { options: new Map(), buttons: new Map() };

describe('quick form test', () => {
  it.each([
    ['/AcroForm 5 0 R', true],
    ['/AcroForm<<', true],
    ['ends with /AcroForm', true],
    ['/AcroFormX 1', false],
    ['no form here', false],
  ])('%j → %s', (text, expected) => {
    expect(bytesMentionAcroForm(enc(text))).toBe(expected);
  });
});

describe('whether a document has a form', () => {
  it('reads a catalog without a form as none, and asks the engine only about a file it cannot read', async () => {
    const plain = await PDFDocument.create();
    plain.addPage([200, 100]);
    // Object streams keep the catalog out of the byte scan: only reading it tells.
    const compressed = await plain.save({ useObjectStreams: true });
    const file = (bytes: Uint8Array) => new File([bytes as Uint8Array<ArrayBuffer>], 'a.pdf', { type: 'application/pdf' });
    expect(await pdfiumFormProvider.fetchFields(file(compressed))).toEqual([]);
    expect(await pdfiumFormProvider.fetchFields(file(await plain.save({ useObjectStreams: false })))).toEqual([]);
    expect(engine.getFormType).not.toHaveBeenCalled();
    expect(await pdfiumFormProvider.fetchFields(file(enc('%PDF-1.7 not a readable catalog')))).toEqual([]);
    expect(engine.getFormType).toHaveBeenCalledTimes(1);
  });
});

describe('engine fields as records', () => {
  const raw = (over: object) => ({ name: 'a.b', type: 6, value: 'v', isChecked: false, isReadOnly: false, isRequired: false, flags: 0, options: [], widgets: [{ pageIndex: 0, x: 1, y: 2, width: 3, height: 4 }], tooltip: null, ...over });
  it.each([
    ['text', raw({}), { type: 'text', value: 'v', label: 'b' }],
    ['multi-line text', raw({ flags: 4096 }), { multiline: true }],
    ['checked box exporting On', raw({ type: 2, isChecked: true, widgets: [{ pageIndex: 0, x: 0, y: 0, width: 1, height: 1, exportValue: 'On' }] }), { type: 'checkbox', value: 'On' }],
    ['unchecked box', raw({ type: 2 }), { value: 'Off' }],
    ['checked box without export value', raw({ type: 2, isChecked: true }), { value: 'Yes' }],
    ['radio: third widget checked', raw({ type: 3, widgets: [{ pageIndex: 0 }, { pageIndex: 0 }, { pageIndex: 0, isChecked: true }] }), { type: 'radio', value: '2' }],
    ['unknown type', raw({ type: 0 }), { type: 'text' }],
    ['name ending in a dot', raw({ name: 'x.' }), { label: 'x.' }],
  ])('%s', (_name, input, expected) => {
    expect(toDescriptor(input as never, noExtras)).toMatchObject(expected);
  });
});

describe('button actions', () => {
  it.each([
    [{ S: 'Named', N: 'Print' }, { type: 'named', namedAction: 'Print' }],
    [{ S: 'ResetForm' }, { type: 'resetForm' }],
    [{ S: 'URI', URI: PDFString.of('https://example.org') }, { type: 'uri', url: 'https://example.org' }],
    [{ S: 'SubmitForm', F: PDFString.of('https://example.org/s'), Flags: 4 }, { type: 'submitForm', url: 'https://example.org/s', submitFlags: 4 }],
    [{ S: 'JavaScript', JS: PDFString.of('app.alert(1)') }, { type: 'javascript', javascript: 'app.alert(1)' }],
    [{ S: 'Launch' }, null],
  ])('%j', async (dict, expected) => {
    const doc = await PDFDocument.create();
    expect(readAction(doc.context.obj(dict as never) as never)).toEqual(expected);
  });
});

describe('browser fill', () => {
  it('writes text, checkbox, radio by index and an unknown dropdown value', async () => {
    const doc = await PDFDocument.create();
    const page = doc.addPage([300, 300]);
    const form = doc.getForm();
    form.createTextField('t').addToPage(page, { x: 10, y: 10 });
    const box = form.createCheckBox('c');
    box.addToPage(page, { x: 10, y: 60 });
    box.check();
    const radio = form.createRadioGroup('r');
    for (const [i, o] of ['A', 'B', 'C'].entries()) radio.addOptionToPage(o, page, { x: 100 + i * 30, y: 100, width: 15, height: 15 });
    const drop = form.createDropdown('d');
    drop.addOptions(['x', 'y']);
    drop.addToPage(page, { x: 10, y: 150 });
    doc.getForm().getTextField('t').acroField.dict.set(PDFName.of('TU'), PDFString.of('tip'));
    const file = new File([(await doc.save()) as Uint8Array<ArrayBuffer>], "f.pdf");
    const blob = await pdfiumFormProvider.fillForm(file, { t: 'hello', c: '', r: '2', d: 'zzz' }, false);
    const out = (await PDFDocument.load(await blob.arrayBuffer())).getForm();
    expect(out.getTextField('t').getText()).toBe('hello');
    expect(out.getCheckBox('c').isChecked()).toBe(false);
    expect(out.getRadioGroup('r').getSelected()).toBe('C');
    expect(out.getDropdown('d').getSelected()).toEqual(['zzz']);
  });
});
