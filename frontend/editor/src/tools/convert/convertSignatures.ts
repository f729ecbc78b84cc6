// Whether a PDF carries signature fields, for the warning before a conversion that removes or breaks them.
import { PDFArray, PDFDict, PDFDocument, PDFName, PDFRef } from 'pdf-lib';

/** The field type of a widget, looked up through its parents as fields inherit it. */
function fieldType(dict: PDFDict, doc: PDFDocument): string | undefined {
  let node: PDFDict | undefined = dict;
  for (let depth = 0; node && depth < 32; depth += 1) {
    const ft = node.get(PDFName.of('FT'));
    if (ft instanceof PDFName) return ft.asString();
    const parent = node.get(PDFName.of('Parent'));
    node = parent instanceof PDFRef ? doc.context.lookupMaybe(parent, PDFDict) : parent instanceof PDFDict ? parent : undefined;
  }
  return undefined;
}

/** Any page annotation of subtype Widget whose field type is Sig. A file that cannot be read has none. */
export async function hasSignatureField(file: Blob): Promise<boolean> {
  try {
    const doc = await PDFDocument.load(await file.arrayBuffer(), { ignoreEncryption: true, updateMetadata: false, throwOnInvalidObject: false });
    for (const page of doc.getPages()) {
      const annots = page.node.lookupMaybe(PDFName.of('Annots'), PDFArray);
      if (!annots) continue;
      for (let i = 0; i < annots.size(); i += 1) {
        const annot = annots.lookupMaybe(i, PDFDict);
        if (annot?.get(PDFName.of('Subtype'))?.toString() === '/Widget' && fieldType(annot, doc) === '/Sig') return true;
      }
    }
  } catch {
    return false;
  }
  return false;
}
