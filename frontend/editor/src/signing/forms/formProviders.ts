// The two form providers: one in the browser (the PDF engine reads, pdf-lib writes) and one on the processing server.
import { pdfiumEngine, PdfiumFieldType, type RawFormField } from '../../documents/engine';
import { apiClient, objectToFormData } from '../../services/http';
import { firstPageOrTimeout } from '../../app/boot/startupTimeline';
import type { FormFieldDescriptor, FormFieldType, FormProvider, FormValues } from './formModel';
import type { ExtraInfo } from './formPdf';

/** pdf-lib and what uses it, loaded on first use. */
const formPdf = () => import('./formPdf');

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
  // A catalog read without a form has none (a form lives in the catalog's /AcroForm, also where object streams hide
  // it from the byte scan above), and the page's own engine is not started for it; only a catalog pdf-lib cannot read
  // goes to the engine.
  const inCatalog = await (await formPdf()).catalogHasForm(bytes);
  if (inCatalog !== null) return inCatalog;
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
      // Reading a form parses the whole file on the page's thread: not while a launch file's first page is drawn.
      await firstPageOrTimeout();
      const bytes = await readBytes(file);
      if (!(await hasForm(bytes))) return [];
      const raw = await pdfiumEngine.runSerially(() => pdfiumEngine.extractFormFields(bytes.slice()));
      const extra = await (await formPdf()).readExtras(bytes, raw);
      return raw.filter((f) => f.widgets.length > 0).map((f) => toDescriptor(f, extra));
    } catch (error) {
      console.error('[PdfiumFormProvider] Failed to extract form fields:', error);
      return [];
    }
  },
  async fillForm(file, values, flatten) {
    return (await formPdf()).fillForm(file, values, flatten);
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
