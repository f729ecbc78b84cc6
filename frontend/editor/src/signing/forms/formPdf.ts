// The parts of the browser's form provider that read and write PDF structures with pdf-lib, a large library that
// is loaded only when a form is read or filled.
import { decodePDFRawStream, PDFArray, PDFCheckBox, PDFRawStream, PDFDict, PDFDocument, PDFDropdown, PDFHexString, PDFName, PDFNumber, PDFOptionList, PDFRadioGroup, PDFString, PDFTextField } from 'pdf-lib';
import { PdfiumFieldType, type RawFormField } from '../../documents/engine';
import type { ButtonAction, FormValues } from './formModel';
import { mendFormDictionaries } from '../../viewer/forms/formDictionaries';

const text = (o: unknown): string | null => (o instanceof PDFString || o instanceof PDFHexString ? o.decodeText() : null);

/** A push button's action dictionary as a record. */
export function readAction(action: PDFDict | undefined): ButtonAction | null {
  if (!action) return null;
  const kind = action.lookup(PDFName.of('S'));
  const s = kind instanceof PDFName ? kind.decodeText() : '';
  if (s === 'Named') {
    const n = action.lookup(PDFName.of('N'));
    return n instanceof PDFName ? { type: 'named', namedAction: n.decodeText() } : null;
  }
  if (s === 'JavaScript') {
    const js = action.lookup(PDFName.of('JS'));
    const code = text(js) ?? (js instanceof PDFRawStream ? new TextDecoder('latin1').decode(decodePDFRawStream(js).decode()) : null);
    return code === null ? null : { type: 'javascript', javascript: code };
  }
  if (s === 'SubmitForm') {
    const f = action.lookup(PDFName.of('F'));
    const url = f instanceof PDFDict ? text(f.lookup(PDFName.of('F'))) : text(f);
    const flags = action.lookup(PDFName.of('Flags'));
    return { type: 'submitForm', url: url ?? '', submitFlags: flags instanceof PDFNumber ? flags.asNumber() : 0 };
  }
  if (s === 'ResetForm') return { type: 'resetForm' };
  if (s === 'URI') return { type: 'uri', url: text(action.lookup(PDFName.of('URI'))) ?? '' };
  return null;
}

export interface ExtraInfo {
  options: Map<string, { exports: string[]; display: string[] }>;
  buttons: Map<string, { label: string | null; action: ButtonAction | null }>;
}

/** What the engine does not tell: the export values of choices and the captions and actions of push buttons. */
export async function readExtras(bytes: Uint8Array, wanted: RawFormField[]): Promise<ExtraInfo> {
  const info: ExtraInfo = { options: new Map(), buttons: new Map() };
  if (!wanted.some((f) => f.type === PdfiumFieldType.COMBOBOX || f.type === PdfiumFieldType.LISTBOX || f.type === PdfiumFieldType.PUSHBUTTON)) return info;
  let doc: PDFDocument;
  try {
    doc = await PDFDocument.load(bytes, { ignoreEncryption: true, updateMetadata: false, throwOnInvalidObject: false });
  } catch (error) {
    console.warn('[PdfiumFormProvider] Failed to extract display options:', error);
    return info;
  }
  const fields = doc.getForm().getFields();
  try {
    for (const field of fields) {
      const opt = field.acroField.dict.lookup(PDFName.of('Opt'));
      if (!(opt instanceof PDFArray)) continue;
      const exports: string[] = [];
      const display: string[] = [];
      for (let i = 0; i < opt.size(); i += 1) {
        const entry = opt.lookup(i);
        if (entry instanceof PDFArray && entry.size() >= 2) {
          exports.push(text(entry.lookup(0)) ?? '');
          display.push(text(entry.lookup(1)) ?? '');
        } else {
          const t = text(entry) ?? '';
          exports.push(t);
          display.push(t);
        }
      }
      info.options.set(field.getName(), { exports, display });
    }
  } catch (error) {
    console.warn('[PdfiumFormProvider] Failed to extract display options:', error);
  }
  try {
    for (const field of fields) {
      if (!wanted.some((f) => f.name === field.getName() && f.type === PdfiumFieldType.PUSHBUTTON)) continue;
      const dict = field.acroField.dict;
      const widget = field.acroField.getWidgets()[0]?.dict;
      const mk = widget?.lookup(PDFName.of('MK'));
      const label = (mk instanceof PDFDict ? text(mk.lookup(PDFName.of('CA'))) : null) ?? text(dict.lookup(PDFName.of('CA')));
      const own = widget?.lookup(PDFName.of('A'));
      const fieldAction = dict.lookup(PDFName.of('A'));
      const aa = dict.lookup(PDFName.of('AA'));
      const up = aa instanceof PDFDict ? aa.lookup(PDFName.of('U')) : undefined;
      const action = own instanceof PDFDict ? own : fieldAction instanceof PDFDict ? fieldAction : up instanceof PDFDict ? up : undefined;
      info.buttons.set(field.getName(), { label, action: readAction(action) });
    }
  } catch (error) {
    console.warn('[PdfiumFormProvider] Failed to extract button info:', error);
  }
  return info;
}

/** Whether the document's catalog has an interactive form; null when pdf-lib cannot read the document. */
export async function catalogHasForm(bytes: Uint8Array): Promise<boolean | null> {
  try {
    const doc = await PDFDocument.load(bytes, { ignoreEncryption: true, updateMetadata: false });
    return doc.catalog.has(PDFName.of('AcroForm'));
  } catch {
    return null;
  }
}

/** The PDF in `file` with `values` filled in (and the form flattened when asked). */
export async function fillForm(file: File, values: FormValues, flatten?: boolean): Promise<Blob> {
    const doc = await PDFDocument.load(await file.arrayBuffer(), { ignoreEncryption: true, updateMetadata: false });
    const form = doc.getForm();
    for (const [name, value] of Object.entries(values)) {
      try {
        const field = form.getFieldMaybe(name);
        if (!field || field.isReadOnly()) continue;
        if (field instanceof PDFTextField) field.setText(value);
        else if (field instanceof PDFCheckBox) {
          if (value && value !== 'Off') field.check();
          else field.uncheck();
        } else if (field instanceof PDFRadioGroup) {
          const index = Number.parseInt(value, 10);
          const options = field.getOptions();
          if (Number.isInteger(index) && index >= 0 && index < options.length) field.select(options[index]);
          else field.clear();
        } else if (field instanceof PDFDropdown || field instanceof PDFOptionList) {
          const chosen = value.split(',').filter(Boolean);
          if (chosen.length === 0) field.clear();
          else if (field instanceof PDFDropdown && !chosen.every((c) => field.getOptions().includes(c))) {
            field.enableEditing();
            field.select(value);
          } else field.select(field instanceof PDFOptionList && field.isMultiselect() ? chosen : chosen[0]);
        }
      } catch (error) {
        console.warn(`[PdfiumFormProvider] Failed to set "${name}":`, error);
      }
    }
    if (flatten) form.flatten();
    else {
      // Fresh appearances for the changed values, then every font their /DA names put into the form's resources.
      form.updateFieldAppearances();
      mendFormDictionaries(doc);
    }
    const saved = await doc.save({ updateFieldAppearances: false });
    return new Blob([saved as Uint8Array<ArrayBuffer>], { type: 'application/pdf' });
}
