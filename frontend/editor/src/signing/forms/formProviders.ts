// The two form providers: one in the browser (the PDF engine reads, pdf-lib writes) and one on the processing server.
import { decodePDFRawStream, PDFArray, PDFCheckBox, PDFRawStream, PDFDict, PDFDocument, PDFDropdown, PDFHexString, PDFName, PDFNumber, PDFOptionList, PDFRadioGroup, PDFString, PDFTextField } from 'pdf-lib';
import { pdfiumEngine, PdfiumFieldType, type RawFormField } from '../../documents/engine';
import { apiClient, objectToFormData } from '../../services/http';
import type { ButtonAction, FormFieldDescriptor, FormFieldType, FormProvider, FormValues } from './formModel';

const DELIMITERS = new Set([0, 9, 10, 12, 13, 32, ...'()<>[]{}/%'.split('').map((c) => c.charCodeAt(0))]);
const ACROFORM = new TextEncoder().encode('/AcroForm');

/** Whether the bytes name an interactive form: "/AcroForm" followed by the end or a delimiter. */
export function bytesMentionAcroForm(bytes: Uint8Array): boolean {
  outer: for (let i = 0; i + ACROFORM.length <= bytes.length; i += 1) {
    for (let j = 0; j < ACROFORM.length; j += 1) if (bytes[i + j] !== ACROFORM[j]) continue outer;
    const next = i + ACROFORM.length;
    if (next === bytes.length || DELIMITERS.has(bytes[next])) return true;
  }
  return false;
}

const TYPES: Record<number, FormFieldType> = {
  [PdfiumFieldType.PUSHBUTTON]: 'button',
  [PdfiumFieldType.CHECKBOX]: 'checkbox',
  [PdfiumFieldType.RADIOBUTTON]: 'radio',
  [PdfiumFieldType.COMBOBOX]: 'combobox',
  [PdfiumFieldType.LISTBOX]: 'listbox',
  [PdfiumFieldType.TEXTFIELD]: 'text',
  [PdfiumFieldType.SIGNATURE]: 'signature',
};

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

interface ExtraInfo {
  options: Map<string, { exports: string[]; display: string[] }>;
  buttons: Map<string, { label: string | null; action: ButtonAction | null }>;
}

/** What the engine does not tell: the export values of choices and the captions and actions of push buttons. */
async function readExtras(bytes: Uint8Array, wanted: RawFormField[]): Promise<ExtraInfo> {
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

/** An engine field as the form record. */
export function toDescriptor(raw: RawFormField, extra: ExtraInfo): FormFieldDescriptor {
  const type = TYPES[raw.type] ?? 'text';
  const last = raw.name.split('.').pop() ?? '';
  let value = raw.value;
  if (type === 'checkbox') value = raw.isChecked ? raw.widgets[0]?.exportValue || 'Yes' : 'Off';
  if (type === 'radio') {
    const i = raw.widgets.findIndex((w) => w.isChecked);
    value = i >= 0 ? String(i) : '';
  }
  let options: string[] | null = null;
  let displayOptions: string[] | null = null;
  if (type === 'combobox' || type === 'listbox') {
    const own = extra.options.get(raw.name);
    if (own) {
      options = own.exports;
      if (own.display.some((d, i) => d !== own.exports[i])) displayOptions = own.display;
    } else options = raw.options.map((o) => o.label);
  }
  const button = type === 'button' ? extra.buttons.get(raw.name) : undefined;
  return {
    name: raw.name,
    label: last || raw.name,
    type,
    value,
    options,
    displayOptions,
    required: raw.isRequired,
    readOnly: raw.isReadOnly,
    multiSelect: type === 'listbox' && (raw.flags & (1 << 21)) !== 0,
    multiline: type === 'text' && (raw.flags & 4096) !== 0,
    tooltip: raw.tooltip,
    widgets: raw.widgets.map((w) => ({ pageIndex: w.pageIndex, x: w.x, y: w.y, width: w.width, height: w.height, exportValue: w.exportValue, fontSize: w.fontSize })),
    buttonLabel: button?.label ?? null,
    buttonAction: button?.action ?? null,
  };
}

const bytesCache = new WeakMap<File, Promise<Uint8Array>>();
const readBytes = (file: File) => {
  let p = bytesCache.get(file);
  if (!p) bytesCache.set(file, (p = file.arrayBuffer().then((b) => new Uint8Array(b))));
  return p;
};

async function hasForm(bytes: Uint8Array): Promise<boolean> {
  if (bytesMentionAcroForm(bytes)) return true;
  try {
    const doc = await PDFDocument.load(bytes, { ignoreEncryption: true, updateMetadata: false });
    if (doc.catalog.has(PDFName.of('AcroForm'))) return true;
  } catch {
    /* the engine decides below */
  }
  if (bytes.length >= 100 * 1024 * 1024) return false;
  try {
    const kind = await pdfiumEngine.getFormType(bytes);
    return kind === null || kind !== 0;
  } catch {
    return false;
  }
}

export const pdfiumFormProvider: FormProvider = {
  name: 'pdf-lib',
  async fetchFields(file) {
    try {
      const bytes = await readBytes(file);
      if (!(await hasForm(bytes))) return [];
      const raw = await pdfiumEngine.runSerially(() => pdfiumEngine.extractFormFields(bytes.slice()));
      const extra = await readExtras(bytes, raw);
      return raw.filter((f) => f.widgets.length > 0).map((f) => toDescriptor(f, extra));
    } catch (error) {
      console.error('[PdfiumFormProvider] Failed to extract form fields:', error);
      return [];
    }
  },
  async fillForm(file, values, flatten) {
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
    const saved = await doc.save();
    return new Blob([saved as Uint8Array<ArrayBuffer>], { type: 'application/pdf' });
  },
};

const FORM = '/api/v1/form';
const quiet = { suppressErrorToast: true } as const;
const jsonBlob = (value: unknown) => new Blob([JSON.stringify(value)], { type: 'application/json' });

export const serverFormProvider: FormProvider = {
  name: 'pdfbox',
  async fetchFields(file) {
    const response = await apiClient.post<unknown>(`${FORM}/fields-with-coordinates`, objectToFormData({}, { file }), { ...quiet, responseType: 'json' });
    return Array.isArray(response.data) ? (response.data as FormFieldDescriptor[]) : [];
  },
  async fillForm(file, values, flatten) {
    const form = objectToFormData({ flatten: String(flatten) }, { file, data: jsonBlob(values) });
    const response = await apiClient.post<Blob>(`${FORM}/fill`, form, { ...quiet, responseType: 'blob' });
    return response.data;
  },
};

/** The values as a CSV or spreadsheet file made by the server. */
export async function exportValues(file: File, values: FormValues, kind: 'csv' | 'xlsx'): Promise<Blob> {
  const form = objectToFormData({}, { file, data: jsonBlob(values) });
  const response = await apiClient.post<Blob>(`${FORM}/extract-${kind}`, form, { ...quiet, responseType: 'blob' });
  return response.data;
}

/** Sends the design; answers the new PDF and the raw skipped-edit headers. */
export async function editFields(file: File, edits: unknown): Promise<{ blob: Blob; skipped: string | null; total: string | null }> {
  const form = objectToFormData({}, { file, edits: jsonBlob(edits) });
  const response = await apiClient.post<Blob>(`${FORM}/edit-fields`, form, { ...quiet, responseType: 'blob' });
  return {
    blob: response.data,
    skipped: response.headers.get('x-vantorel-skipped-field-edits'),
    total: response.headers.get('x-vantorel-skipped-field-edits-total'),
  };
}
