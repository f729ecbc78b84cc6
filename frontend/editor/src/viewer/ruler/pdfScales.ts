import { PDFArray, PDFDict, PDFDocument, PDFName, PDFNumber, PDFString, PDFHexString, type PDFObject } from 'pdf-lib';
import { isKnownUnit, normalizeUnit, UNIT_PER_POINT, type PageScales, type Scale } from './measurement';

const text = (value: PDFObject | undefined): string | null =>
  value instanceof PDFString || value instanceof PDFHexString ? value.decodeText() : null;

/** The scale of a /Measure dictionary: the first number format of /D (else /X). */
export function scaleOfMeasure(measure: PDFDict): Scale | null {
  const formats = [measure.lookup(PDFName.of('D')), measure.lookup(PDFName.of('X'))].find((v) => v instanceof PDFArray && v.size() > 0) as PDFArray | undefined;
  if (!formats) return null;
  const first = formats.lookup(0);
  if (!(first instanceof PDFDict)) return null;
  const c = first.lookup(PDFName.of('C'));
  const u = text(first.lookup(PDFName.of('U')));
  if (!(c instanceof PDFNumber) || !(c.asNumber() > 0) || u === null || !isKnownUnit(u)) return null;
  const unit = normalizeUnit(u);
  const factor = c.asNumber();
  return { factor, ratio: factor / UNIT_PER_POINT[unit], unit };
}

function boxOf(value: PDFObject | undefined): [number, number, number, number] | null {
  if (!(value instanceof PDFArray) || value.size() !== 4) return null;
  const numbers = value.asArray().map((v) => (v instanceof PDFNumber ? v.asNumber() : NaN));
  return numbers.every(Number.isFinite) ? (numbers as [number, number, number, number]) : null;
}

/** Per page index, the viewports with a drawing scale and the page height. */
export async function extractPdfScales(bytes: ArrayBuffer | Uint8Array): Promise<Record<number, PageScales>> {
  const doc = await PDFDocument.load(bytes, { ignoreEncryption: true, updateMetadata: false });
  const result: Record<number, PageScales> = {};
  doc.getPages().forEach((page, index) => {
    const viewports: PageScales['viewports'] = [];
    const vp = page.node.lookup(PDFName.of('VP'));
    if (vp instanceof PDFArray) {
      for (let i = 0; i < vp.size(); i++) {
        const entry = vp.lookup(i);
        if (!(entry instanceof PDFDict)) continue;
        const measure = entry.lookup(PDFName.of('Measure'));
        const scale = measure instanceof PDFDict ? scaleOfMeasure(measure) : null;
        if (scale) viewports.push({ bbox: boxOf(entry.lookup(PDFName.of('BBox'))), scale });
      }
    }
    if (viewports.length === 0) {
      const measure = page.node.lookup(PDFName.of('Measure'));
      const scale = measure instanceof PDFDict ? scaleOfMeasure(measure) : null;
      if (scale) viewports.push({ bbox: null, scale });
    }
    if (viewports.length > 0) result[index] = { viewports, height: page.getHeight() };
  });
  return result;
}
