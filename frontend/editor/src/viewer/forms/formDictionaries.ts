// Keeps the form dictionaries of a PDF we write readable by other programs: every font a default appearance (/DA)
// names is in the form's resources (/DR), and a form dictionary always has its /Fields array. Without the first,
// readers that draw a field themselves find no font and leave its value out; without the second they reject the form.
import { bytesCarrySignature } from '../host/signedBytes';
import { PDFArray, PDFDict, PDFDocument, PDFName, PDFRef, PDFStream, PDFString, PDFHexString, type PDFObject } from 'pdf-lib';

const DA_FONT = /\/([^\s/<>[\]()]+)\s+[-+]?[\d.]+\s+Tf/;

/** The 14 fonts every reader has, by the names a /DA may give them. */
const STANDARD_FONTS: Record<string, string> = {
  Helv: 'Helvetica',
  HeBo: 'Helvetica-Bold',
  Cour: 'Courier',
  TiRo: 'Times-Roman',
  ZaDb: 'ZapfDingbats',
  Symb: 'Symbol',
};
for (const base of ['Helvetica', 'Helvetica-Bold', 'Helvetica-Oblique', 'Helvetica-BoldOblique', 'Courier', 'Courier-Bold', 'Courier-Oblique', 'Courier-BoldOblique', 'Times-Roman', 'Times-Bold', 'Times-Italic', 'Times-BoldItalic', 'Symbol', 'ZapfDingbats'])
  STANDARD_FONTS[base] = base;

const MAX_FIELD_DEPTH = 32;

function lookupDict(doc: PDFDocument, value: PDFObject | undefined): PDFDict | undefined {
  const resolved = value instanceof PDFRef ? doc.context.lookup(value) : value;
  if (resolved instanceof PDFDict) return resolved;
  if (resolved instanceof PDFStream) return resolved.dict;
  return undefined;
}

function daText(dict: PDFDict): string | undefined {
  const da = dict.get(PDFName.of('DA'));
  return da instanceof PDFString || da instanceof PDFHexString ? da.decodeText() : undefined;
}

/** The font `name` in the resources of the widget's normal appearance (the stream or any of its states). */
function appearanceFont(doc: PDFDocument, widget: PDFDict, name: PDFName): PDFObject | undefined {
  const ap = lookupDict(doc, widget.get(PDFName.of('AP')));
  const normal = ap?.get(PDFName.of('N'));
  const resolved = normal instanceof PDFRef ? doc.context.lookup(normal) : normal;
  const streams: PDFStream[] = [];
  if (resolved instanceof PDFStream) streams.push(resolved);
  else if (resolved instanceof PDFDict)
    for (const [, state] of resolved.entries()) {
      const s = state instanceof PDFRef ? doc.context.lookup(state) : state;
      if (s instanceof PDFStream) streams.push(s);
    }
  for (const stream of streams) {
    const fonts = lookupDict(doc, lookupDict(doc, stream.dict.get(PDFName.of('Resources')))?.get(PDFName.of('Font')));
    const font = fonts?.get(name);
    if (font) return font;
  }
  return undefined;
}

/** Field and widget dictionaries of the form, each once. */
function formDicts(doc: PDFDocument, fields: PDFArray): PDFDict[] {
  const seen = new Set<PDFDict>();
  const walk = (array: PDFArray, depth: number) => {
    if (depth > MAX_FIELD_DEPTH) return;
    for (let i = 0; i < array.size(); i += 1) {
      const dict = lookupDict(doc, array.get(i));
      if (!dict || seen.has(dict)) continue;
      seen.add(dict);
      const kids = dict.lookupMaybe(PDFName.of('Kids'), PDFArray);
      if (kids) walk(kids, depth + 1);
    }
  };
  walk(fields, 0);
  return [...seen];
}

/**
 * Mends the form dictionaries of `doc` in place; answers whether anything changed. A font a /DA names that the
 * resources lack is added from the widget's own appearance, or as the standard font of that name; a name that is
 * neither is replaced by a font the resources have.
 */
export function mendFormDictionaries(doc: PDFDocument): boolean {
  const acroForm = lookupDict(doc, doc.catalog.get(PDFName.of('AcroForm')));
  if (!acroForm) return false;
  let changed = false;
  let fields = acroForm.lookupMaybe(PDFName.of('Fields'), PDFArray);
  if (!fields) {
    fields = doc.context.obj([]);
    acroForm.set(PDFName.of('Fields'), fields);
    changed = true;
  }

  let dr = lookupDict(doc, acroForm.get(PDFName.of('DR')));
  let fonts = lookupDict(doc, dr?.get(PDFName.of('Font')));
  const ensureFonts = (): PDFDict => {
    if (!dr) {
      dr = doc.context.obj({});
      acroForm.set(PDFName.of('DR'), dr);
    }
    if (!fonts) {
      fonts = doc.context.obj({});
      dr.set(PDFName.of('Font'), fonts);
    }
    return fonts;
  };

  for (const dict of [acroForm, ...formDicts(doc, fields)]) {
    const da = daText(dict);
    const match = da ? DA_FONT.exec(da) : null;
    if (!da || !match) continue;
    const name = PDFName.of(match[1]);
    if (fonts?.get(name)) continue;
    const fromAppearance = dict === acroForm ? undefined : appearanceFont(doc, dict, name);
    const standard = STANDARD_FONTS[match[1]];
    if (fromAppearance || standard) {
      const font =
        fromAppearance ??
        doc.context.register(doc.context.obj({ Type: 'Font', Subtype: 'Type1', BaseFont: standard, ...(standard === 'Symbol' || standard === 'ZapfDingbats' ? {} : { Encoding: 'WinAnsiEncoding' }) }));
      ensureFonts().set(name, font);
      changed = true;
      continue;
    }
    const known = fonts?.keys()[0];
    if (known) {
      dict.set(PDFName.of('DA'), PDFString.of(da.replace(DA_FONT, (whole) => whole.replace(`/${match[1]}`, known.toString()))));
      changed = true;
    }
  }
  return changed;
}

/**
 * `bytes` with their form dictionaries mended, or the same bytes when nothing needed mending, they cannot be read,
 * or they carry a signature (rewriting them would break it).
 */
export async function withSoundFormDictionaries<T extends ArrayBuffer | Uint8Array>(bytes: T): Promise<T | Uint8Array> {
  if (bytesCarrySignature(bytes)) return bytes;
  const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  try {
    const doc = await PDFDocument.load(view, { ignoreEncryption: true, updateMetadata: false, throwOnInvalidObject: false });
    if (doc.isEncrypted || !mendFormDictionaries(doc)) return bytes;
    return await doc.save({ updateFieldAppearances: false, useObjectStreams: false });
  } catch {
    return bytes;
  }
}
