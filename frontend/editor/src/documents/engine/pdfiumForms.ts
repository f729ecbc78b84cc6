import { getPageBox, guardRuntime, openDocumentSync, closeDocument, resetEngine, type PageBox, type PdfBytes } from './pdfiumEngine';
import { readF32, readUtf16, scratch } from './pdfiumMemory';
import { getEngine, isWasmRuntimeError, type PdfiumModule } from './pdfiumModule';

// Form fields as the engine sees them, read page by page through a form environment.

/** The engine's form field types. */
export const PdfiumFieldType = {
  UNKNOWN: 0,
  PUSHBUTTON: 1,
  CHECKBOX: 2,
  RADIOBUTTON: 3,
  COMBOBOX: 4,
  LISTBOX: 5,
  TEXTFIELD: 6,
  SIGNATURE: 7,
} as const;

export const WIDGET_SUBTYPE = 20;

export interface RawWidget {
  pageIndex: number;
  x: number;
  y: number;
  width: number;
  height: number;
  fontSize?: number;
  exportValue?: string;
  isChecked?: boolean;
}

export interface RawFormField {
  name: string;
  type: number;
  value: string;
  isChecked: boolean;
  isReadOnly: boolean;
  isRequired: boolean;
  flags: number;
  options: { label: string; isSelected: boolean }[];
  widgets: RawWidget[];
  tooltip: string | null;
}

/** A document opened together with its form environment. */
export interface FormSession {
  m: PdfiumModule;
  doc: number;
  form: number;
  formInfo: number;
}

export function openFormSession(m: PdfiumModule, doc: number): FormSession {
  const formInfo = m.PDFiumExt_OpenFormFillInfo();
  const form = m.PDFiumExt_InitFormFillEnvironment(doc, formInfo);
  return { m, doc, form, formInfo };
}

export function closeFormSession(session: FormSession): void {
  const { m } = session;
  if (session.form) m.PDFiumExt_ExitFormFillEnvironment(session.form);
  if (session.formInfo) m.PDFiumExt_CloseFormFillInfo(session.formInfo);
}

/** The page indices to visit: the given ones that exist, else all. */
export function choosePages(pageCount: number, pageIndices?: readonly number[]): number[] {
  if (pageIndices && pageIndices.length > 0) {
    return pageIndices.filter((i) => Number.isInteger(i) && i >= 0 && i < pageCount);
  }
  return Array.from({ length: pageCount }, (_, i) => i);
}

/** A widget rectangle in top-left coordinates relative to the page box. */
export function widgetRect(m: PdfiumModule, annot: number, box: PageBox): { x: number; y: number; width: number; height: number } | null {
  const p = scratch(m) + 32;
  if (!m.FPDFAnnot_GetRect(annot, p)) return null;
  const [l, t, r, b] = readF32(m, p, 4);
  const left = Math.min(l, r);
  const right = Math.max(l, r);
  const bottom = Math.min(b, t);
  const top = Math.max(b, t);
  const width = right - left;
  const height = top - bottom;
  const boxHeight = box.top - box.bottom;
  return { x: left - box.left, y: boxHeight - (bottom - box.bottom) - height, width, height };
}

/** The font size in a default appearance text (the number before "Tf"), when positive. */
export function fontSizeFromDa(da: string): number | undefined {
  const match = /(-?\d*\.?\d+)\s+Tf\b/.exec(da);
  if (!match) return undefined;
  const size = Number.parseFloat(match[1]);
  return size > 0 ? size : undefined;
}

/**
 * Visits the widget annotations of the chosen pages with the page loaded and attached to the form
 * environment. A page that does not load is skipped with a warning; pages are always closed.
 */
export function forEachWidget(
  session: FormSession,
  pageIndices: readonly number[] | undefined,
  visit: (page: number, annot: number, pageIndex: number, box: PageBox) => void,
  label: string,
): void {
  const { m, doc, form } = session;
  for (const pageIndex of choosePages(m.FPDF_GetPageCount(doc), pageIndices)) {
    // A runtime error here fails the whole read (the caller resets the engine).
    const page = m.FPDF_LoadPage(doc, pageIndex);
    if (!page) {
      console.warn(`[${label}] failed to load page ${pageIndex}`);
      continue;
    }
    try {
      if (form) m.FORM_OnAfterLoadPage(page, form);
      const box = getPageBox(m, page);
      const count = m.FPDFPage_GetAnnotCount(page);
      for (let i = 0; i < count; i += 1) {
        const annot = m.FPDFPage_GetAnnot(page, i);
        if (!annot) continue;
        try {
          if (m.FPDFAnnot_GetSubtype(annot) === WIDGET_SUBTYPE) visit(page, annot, pageIndex, box);
        } catch (error) {
          if (isWasmRuntimeError(error)) throw error;
          console.warn(`[${label}] skipped an annotation on page ${pageIndex}:`, error);
        } finally {
          m.FPDFPage_CloseAnnot(annot);
        }
      }
    } finally {
      if (form) m.FORM_OnBeforeClosePage(page, form);
      m.FPDF_ClosePage(page);
    }
  }
}

function readField(session: FormSession, annot: number, pageIndex: number, box: PageBox): { field: RawFormField; widget: RawWidget } | null {
  const { m, form } = session;
  const name = readUtf16(m, (buf, len) => m.FPDFAnnot_GetFormFieldName(form, annot, buf, len));
  if (!name) return null;
  const type = m.FPDFAnnot_GetFormFieldType(form, annot);
  const flags = m.FPDFAnnot_GetFormFieldFlags(form, annot);
  const value = readUtf16(m, (buf, len) => m.FPDFAnnot_GetFormFieldValue(form, annot, buf, len));
  const isChecked = m.FPDFAnnot_IsChecked(form, annot);
  const rect = widgetRect(m, annot, box) ?? { x: 0, y: 0, width: 0, height: 0 };
  const widget: RawWidget = { pageIndex, ...rect };
  const da = readUtf16(m, (buf, len) => m.FPDFAnnot_GetStringValue(annot, 'DA', buf, len));
  // The widget's own appearance text, else the one it inherits from its field.
  let fontSize = fontSizeFromDa(da);
  if (fontSize === undefined && !da) {
    const p = scratch(m) + 48;
    if (m.FPDFAnnot_GetFontSize(form, annot, p)) {
      const [inherited] = readF32(m, p, 1);
      if (inherited > 0) fontSize = inherited;
    }
  }
  if (fontSize !== undefined) widget.fontSize = fontSize;
  if (type === PdfiumFieldType.CHECKBOX || type === PdfiumFieldType.RADIOBUTTON) {
    widget.exportValue = readUtf16(m, (buf, len) => m.FPDFAnnot_GetFormFieldExportValue(form, annot, buf, len));
    widget.isChecked = isChecked;
  }
  const options: RawFormField['options'] = [];
  if (type === PdfiumFieldType.COMBOBOX || type === PdfiumFieldType.LISTBOX || type === PdfiumFieldType.RADIOBUTTON) {
    const count = m.FPDFAnnot_GetOptionCount(form, annot);
    for (let i = 0; i < count; i += 1) {
      options.push({
        label: readUtf16(m, (buf, len) => m.FPDFAnnot_GetOptionLabel(form, annot, i, buf, len)),
        isSelected: m.FPDFAnnot_IsOptionSelected(form, annot, i),
      });
    }
  }
  const tooltip = readUtf16(m, (buf, len) => m.FPDFAnnot_GetFormFieldAlternateName(form, annot, buf, len)) || null;
  return {
    widget,
    field: {
      name,
      type,
      value,
      isChecked,
      isReadOnly: (flags & 1) !== 0,
      isRequired: (flags & 2) !== 0,
      flags,
      options,
      widgets: [],
      tooltip,
    },
  };
}

/** Runs work on a document opened with its form environment; everything opened is released. */
export async function withFormSession<T>(
  bytes: PdfBytes,
  password: string | undefined,
  label: string,
  work: (session: FormSession) => T,
): Promise<T> {
  const m = await getEngine();
  let doc: number;
  try {
    doc = guardRuntime(() => openDocumentSync(m, bytes, password));
  } catch (error) {
    console.error(`[${label}] openRawDocumentSafe failed:`, error);
    throw error;
  }
  let session: FormSession | null = null;
  try {
    session = openFormSession(m, doc);
    return work(session);
  } catch (error) {
    if (isWasmRuntimeError(error)) {
      console.error(`[${label}] WASM RuntimeError — resetting module:`, error);
      resetEngine();
      session = null;
    }
    throw error;
  } finally {
    if (session) {
      closeFormSession(session);
      closeDocument(m, doc);
    }
  }
}

/** The document's form fields with their widgets, in the order first met. */
export function extractFormFields(bytes: PdfBytes, password?: string, pageIndices?: readonly number[]): Promise<RawFormField[]> {
  return withFormSession(bytes, password, 'extractFormFields', (session) => {
    const fields = new Map<string, RawFormField>();
    forEachWidget(
      session,
      pageIndices,
      (_page, annot, pageIndex, box) => {
        const read = readField(session, annot, pageIndex, box);
        if (!read) return;
        const existing = fields.get(read.field.name);
        if (!existing) {
          read.field.widgets.push(read.widget);
          fields.set(read.field.name, read.field);
          return;
        }
        existing.widgets.push(read.widget);
        existing.isChecked ||= read.field.isChecked;
        existing.tooltip ??= read.field.tooltip;
        if (existing.options.length === 0) existing.options = read.field.options;
      },
      'extractFormFields',
    );
    return [...fields.values()];
  });
}
