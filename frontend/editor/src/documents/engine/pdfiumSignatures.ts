import { encodeRgba } from './imageEncoder';
import { closeDocument, guardRuntime, openDocumentSync, type PdfBytes } from './pdfiumEngine';
import { PdfiumFieldType, forEachWidget, widgetRect, withFormSession, type FormSession } from './pdfiumForms';
import { free, heapU8, malloc, readAscii, readBuffer, readI32, readUtf16, writeF32 } from './pdfiumMemory';
import { getEngine } from './pdfiumModule';

// Digital signatures of a document and images of signature and push-button widgets.

export interface SignatureRecord {
  contents: Uint8Array;
  byteRange: number[];
  subFilter: string;
  reason: string;
  time: string;
  docMDP: number;
}

export interface RgbaImage {
  data: Uint8ClampedArray;
  width: number;
  height: number;
}

export interface WidgetAppearance {
  pageIndex: number;
  x: number;
  y: number;
  width: number;
  height: number;
  fieldName: string;
  imageData: RgbaImage | null;
  sourcePageWidth: number;
  sourcePageHeight: number;
}

/** A push-button widget's rendered appearance: its rectangle on a page of the source size, and its image. */
export type ButtonAppearance = Omit<WidgetAppearance, 'imageData'> & { dataUrl: string };

/** The form field record shared by the form providers. */
export interface FormFieldDescriptor {
  name: string;
  label: string;
  type: 'text' | 'checkbox' | 'combobox' | 'listbox' | 'radio' | 'button' | 'signature';
  value: string;
  options: string[] | null;
  displayOptions: string[] | null;
  required: boolean;
  readOnly: boolean;
  multiSelect: boolean;
  multiline: boolean;
  tooltip: string | null;
  widgets: {
    pageIndex: number;
    x: number;
    y: number;
    width: number;
    height: number;
    exportValue?: string;
    fontSize?: number;
  }[];
  buttonLabel: string | null;
  buttonAction: unknown;
  appearanceDataUrl?: string;
}

/** The signatures of a document, in the document's order. */
export async function listSignatures(bytes: PdfBytes, password?: string): Promise<SignatureRecord[]> {
  const m = await getEngine();
  const doc = guardRuntime(() => openDocumentSync(m, bytes, password));
  try {
    return guardRuntime(() => {
      const out: SignatureRecord[] = [];
      const count = m.FPDF_GetSignatureCount(doc);
      for (let i = 0; i < count; i += 1) {
        const sig = m.FPDF_GetSignatureObject(doc, i);
        if (!sig) continue;
        const rangeCount = m.FPDFSignatureObj_GetByteRange(sig, 0, 0);
        let byteRange: number[] = [];
        if (rangeCount > 0) {
          const buf = malloc(m, rangeCount * 4);
          try {
            m.FPDFSignatureObj_GetByteRange(sig, buf, rangeCount);
            byteRange = readI32(m, buf, rangeCount);
          } finally {
            free(m, buf);
          }
        }
        out.push({
          contents: readBuffer(m, (buf, len) => m.FPDFSignatureObj_GetContents(sig, buf, len)),
          byteRange,
          subFilter: readAscii(m, (buf, len) => m.FPDFSignatureObj_GetSubFilter(sig, buf, len)),
          reason: readUtf16(m, (buf, len) => m.FPDFSignatureObj_GetReason(sig, buf, len)),
          time: readAscii(m, (buf, len) => m.FPDFSignatureObj_GetTime(sig, buf, len)),
          docMDP: m.FPDFSignatureObj_GetDocMDPPermission(sig),
        });
      }
      return out;
    });
  } finally {
    closeDocument(m, doc);
  }
}

function hasVisiblePixel(pixels: Uint8ClampedArray): boolean {
  for (let i = 3; i < pixels.length; i += 4) if (pixels[i] > 0) return true;
  return false;
}

/**
 * Draws a widget into a transparent bitmap of w × h: first its own appearance stream, and when that
 * leaves every pixel transparent, the page with its form layer placed so that the widget fills it.
 */
function drawWidget(
  session: FormSession,
  page: number,
  annot: number,
  rect: { left: number; bottom: number; width: number; height: number },
  offset: { x: number; y: number; pageWidth: number; pageHeight: number },
  w: number,
  h: number,
): RgbaImage | null {
  const { m, form } = session;
  const size = w * h * 4;
  const buf = malloc(m, size);
  const matrix = malloc(m, 24);
  try {
    const bitmap = m.FPDFBitmap_CreateEx(w, h, 4, buf, w * 4);
    if (!bitmap) return null;
    const pixels = () => new Uint8ClampedArray(heapU8(m).buffer, buf, size);
    try {
      const sx = w / rect.width;
      const sy = h / rect.height;
      m.FPDFBitmap_FillRect(bitmap, 0, 0, w, h, 0);
      writeF32(m, matrix, [sx, 0, 0, sy, -sx * rect.left, -sy * rect.bottom]);
      m.EPDF_RenderAnnotBitmap(bitmap, page, annot, 0, matrix, 0x10);
      if (!hasVisiblePixel(pixels())) {
        m.FPDFBitmap_FillRect(bitmap, 0, 0, w, h, 0);
        const startX = Math.round(-offset.x * sx);
        const startY = Math.round(-offset.y * sy);
        const sizeX = Math.max(1, Math.round(offset.pageWidth * sx));
        const sizeY = Math.max(1, Math.round(offset.pageHeight * sy));
        m.FPDF_RenderPageBitmap(bitmap, page, startX, startY, sizeX, sizeY, 0, 0x01 | 0x10);
        if (form) m.FPDF_FFLDraw(form, bitmap, page, startX, startY, sizeX, sizeY, 0, 0x01 | 0x10);
        if (!hasVisiblePixel(pixels())) return null;
      }
    } finally {
      m.FPDFBitmap_Destroy(bitmap);
    }
    return { data: new Uint8ClampedArray(pixels()), width: w, height: h };
  } finally {
    free(m, matrix);
    free(m, buf);
  }
}

function devicePixelRatioCapped(): number {
  const dpr = typeof window !== 'undefined' && Number.isFinite(window.devicePixelRatio) ? window.devicePixelRatio : 1;
  return Math.min(3, Math.max(1, dpr || 1));
}

function renderWidgetAppearances(
  fieldType: number,
  bytes: PdfBytes,
  password: string | undefined,
  pageIndices: readonly number[] | undefined,
  label: string,
): Promise<WidgetAppearance[]> {
  return withFormSession(bytes, password, label, (session) => {
    const { m, form } = session;
    const dpr = devicePixelRatioCapped();
    const out: WidgetAppearance[] = [];
    forEachWidget(
      session,
      pageIndices,
      (page, annot, pageIndex, box) => {
        if (m.FPDFAnnot_GetFormFieldType(form, annot) !== fieldType) return;
        const rect = widgetRect(m, annot, box);
        if (!rect) return;
        const fieldName = readUtf16(m, (buf, len) => m.FPDFAnnot_GetFormFieldName(form, annot, buf, len));
        const pageWidth = box.right - box.left;
        const pageHeight = box.top - box.bottom;
        let imageData: RgbaImage | null = null;
        if (rect.width > 0.5 && rect.height > 0.5) {
          const w = Math.max(1, Math.round(rect.width * dpr));
          const h = Math.max(1, Math.round(rect.height * dpr));
          const left = box.left + rect.x;
          const bottom = box.bottom + (pageHeight - rect.y - rect.height);
          imageData = drawWidget(
            session,
            page,
            annot,
            { left, bottom, width: rect.width, height: rect.height },
            { x: rect.x, y: rect.y, pageWidth, pageHeight },
            w,
            h,
          );
        }
        out.push({ pageIndex, ...rect, fieldName, imageData, sourcePageWidth: pageWidth, sourcePageHeight: pageHeight });
      },
      label,
    );
    return out;
  });
}

export function renderSignatureAppearances(bytes: PdfBytes, password?: string, pageIndices?: readonly number[]): Promise<WidgetAppearance[]> {
  return renderWidgetAppearances(PdfiumFieldType.SIGNATURE, bytes, password, pageIndices, 'renderSignatureAppearances');
}

export function renderPushButtonAppearances(bytes: PdfBytes, password?: string, pageIndices?: readonly number[]): Promise<WidgetAppearance[]> {
  return renderWidgetAppearances(PdfiumFieldType.PUSHBUTTON, bytes, password, pageIndices, 'renderPushButtonAppearances');
}

/** The push-button widgets that have an appearance, each with an image of it. */
export async function pushButtonAppearanceImages(bytes: PdfBytes, password?: string): Promise<ButtonAppearance[]> {
  const appearances = await renderPushButtonAppearances(bytes, password);
  return appearances.flatMap(({ imageData, ...a }) => (imageData ? [{ ...a, dataUrl: imageDataUrl(imageData) }] : []));
}

/** The signature widgets as form field records, each with an image of its appearance when it has one. */
export async function signatureFieldsAsFormFields(bytes: PdfBytes, password?: string): Promise<FormFieldDescriptor[]> {
  const appearances = await renderSignatureAppearances(bytes, password);
  return appearances.map((a) => {
    const field: FormFieldDescriptor = {
      name: a.fieldName,
      label: a.fieldName,
      type: 'signature',
      value: '',
      options: null,
      displayOptions: null,
      required: false,
      readOnly: true,
      multiSelect: false,
      multiline: false,
      tooltip: null,
      widgets: [{ pageIndex: a.pageIndex, x: a.x, y: a.y, width: a.width, height: a.height }],
      buttonLabel: null,
      buttonAction: null,
    };
    if (a.imageData) field.appearanceDataUrl = imageDataUrl(a.imageData);
    return field;
  });
}

function imageDataUrl(image: RgbaImage): string {
  return encodeRgba(image.data, image.width, image.height, 'png');
}
