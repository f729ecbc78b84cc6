import { pdfFromObjects } from './rawPdf';

// A small document whose pages each stress one thing a page renderer can get wrong: fonts the file does not embed
// (the standard families in regular, bold and italic, and a Japanese one), every page rotation set on the page itself
// and inherited from its page tree node, a crop box away from the origin, and form fields with their appearances.

/** What each page of the fidelity document shows, in page order. */
export const FIDELITY_PAGES = [
  'helvetica',
  'times',
  'courier',
  'rotate-90',
  'rotate-180',
  'rotate-270',
  'inherited-90',
  'inherited-180',
  'inherited-270',
  'crop-box',
  'form-fields',
  'japanese',
] as const;

const STANDARD_FONTS = {
  F1: 'Helvetica',
  F2: 'Helvetica-Bold',
  F3: 'Helvetica-Oblique',
  F4: 'Times-Roman',
  F5: 'Times-Bold',
  F6: 'Times-Italic',
  F7: 'Courier',
  F8: 'Courier-Bold',
  F9: 'Courier-Oblique',
} as const;

const LINE = 'The quick brown fox jumps over the lazy dog.';

/** Three text lines, one per style of a family, each long enough that a font of other widths shows. */
function familyContent(fonts: [string, string, string]): string {
  return fonts
    .map((font, i) => `BT /${font} 15 Tf 20 ${230 - i * 70} Td (${LINE}) Tj ET BT /${font} 22 Tf 20 ${200 - i * 70} Td (Quartz Glyph Job 42) Tj ET`)
    .join('\n');
}

/** Content that shows which way is up: a heading, a dark corner block and an arrow-like bar. */
const ORIENTED =
  'BT /F2 24 Tf 20 250 Td (Top left heading) Tj ET\n' +
  'BT /F4 14 Tf 20 220 Td (Second line, a little smaller.) Tj ET\n' +
  '0.1 0.2 0.6 rg 300 20 90 60 re f\n' +
  '0.8 0.1 0.1 rg 20 20 200 14 re f';

/** A crop box page: content spread over the whole media box; only the middle is shown. */
const CROPPED =
  '0.9 0.6 0.1 rg 0 0 400 300 re f\n' +
  '1 1 1 rg 60 50 280 180 re f\n' +
  'BT /F1 18 Tf 0 0 0 rg 70 200 Td (Inside the crop box) Tj ET\n' +
  '0.1 0.5 0.2 rg 70 60 60 60 re f\n' +
  'BT /F1 18 Tf 0 0 0 rg 5 280 Td (Outside, never shown) Tj ET';

function stream(content: string, dict = ''): string {
  return `<< /Length ${Buffer.byteLength(content, 'latin1')} ${dict}>>\nstream\n${content}\nendstream`;
}

/** UTF-16BE hex of a text, for a font with a UCS-2 CMap. */
function ucs2Hex(text: string): string {
  return [...text].map((c) => c.charCodeAt(0).toString(16).padStart(4, '0')).join('');
}

/** The fidelity document: pages as listed in `FIDELITY_PAGES`, each 400 × 300 pt before rotation. */
export function fidelityPdf(): Buffer {
  const objects: string[] = [];
  const add = (object: string) => objects.push(object) && objects.length;
  const ref = (n: number) => `${n} 0 R`;
  // 1 catalog, 2 root page tree node (filled in at the end).
  add('');
  add('');
  const fontRefs: Record<string, number> = {};
  for (const [key, base] of Object.entries(STANDARD_FONTS)) {
    fontRefs[key] = add(`<< /Type /Font /Subtype /Type1 /BaseFont /${base} /Encoding /WinAnsiEncoding >>`);
  }
  const descriptor = add(
    '<< /Type /FontDescriptor /FontName /HeiseiKakuGo-W5 /Flags 4 /FontBBox [-92 -250 1010 922] /ItalicAngle 0 ' +
      '/Ascent 880 /Descent -120 /CapHeight 737 /StemV 114 >>',
  );
  const cidFont = add(
    '<< /Type /Font /Subtype /CIDFontType0 /BaseFont /HeiseiKakuGo-W5 ' +
      `/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> /FontDescriptor ${ref(descriptor)} /DW 1000 >>`,
  );
  fontRefs.FJ = add(
    `<< /Type /Font /Subtype /Type0 /BaseFont /HeiseiKakuGo-W5-UniJIS-UCS2-H /Encoding /UniJIS-UCS2-H /DescendantFonts [${ref(cidFont)}] >>`,
  );
  const fontDict = `<< ${Object.entries(fontRefs).map(([k, n]) => `/${k} ${ref(n)}`).join(' ')} >>`;
  const resources = `<< /Font ${fontDict} >>`;

  const page = (parent: number | 'root', content: string, extra = '') => {
    const contents = add(stream(content));
    return add(
      `<< /Type /Page /Parent ${parent === 'root' ? ref(2) : ref(parent)} /MediaBox [0 0 400 300] /Resources ${resources} ` +
        `/Contents ${ref(contents)} ${extra}>>`,
    );
  };
  const kids: number[] = [];
  kids.push(page('root', familyContent(['F1', 'F2', 'F3'])));
  kids.push(page('root', familyContent(['F4', 'F5', 'F6'])));
  kids.push(page('root', familyContent(['F7', 'F8', 'F9'])));
  for (const angle of [90, 180, 270]) kids.push(page('root', ORIENTED, `/Rotate ${angle} `));
  for (const angle of [90, 180, 270]) {
    // A page tree node carrying the rotation; its one page has none of its own.
    const node = add('');
    const leaf = page(node, ORIENTED);
    objects[node - 1] = `<< /Type /Pages /Parent ${ref(2)} /Kids [${ref(leaf)}] /Count 1 /Rotate ${angle} >>`;
    kids.push(node);
  }
  kids.push(page('root', CROPPED, '/CropBox [50 40 350 240] '));

  // Form fields: a filled text field and a checked check box, each with its appearance.
  const helv = fontRefs.F1;
  const textAp = add(
    stream(
      '0.2 0.3 0.8 rg 0 0 340 80 re f 0 0 0.3 RG 3 w 1.5 1.5 337 77 re S /Tx BMC BT /Helv 28 Tf 1 1 1 rg 12 28 Td (Filled in by hand) Tj ET EMC',
      `/Type /XObject /Subtype /Form /BBox [0 0 340 80] /Resources << /Font << /Helv ${ref(helv)} >> >> `,
    ),
  );
  const checkOn = add(
    stream(
      '0.9 0.8 0.2 rg 0 0 70 70 re f 0 0 0 RG 3 w 1.5 1.5 67 67 re S 0 0.4 0 RG 8 w 12 36 m 28 14 l 58 60 l S',
      '/Type /XObject /Subtype /Form /BBox [0 0 70 70] ',
    ),
  );
  const checkOff = add(stream('0.9 0.8 0.2 rg 0 0 70 70 re f 0 0 0 RG 3 w 1.5 1.5 67 67 re S', '/Type /XObject /Subtype /Form /BBox [0 0 70 70] '));
  const formContent = 'BT /F1 18 Tf 30 260 Td (Form fields below) Tj ET';
  const formContents = add(stream(formContent));
  const formPage = add('');
  const textField = add(
    `<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Filled in by hand) /DA (/Helv 28 Tf 1 g) /F 4 ` +
      `/Rect [30 130 370 210] /P ${ref(formPage)} /AP << /N ${ref(textAp)} >> >>`,
  );
  const checkBox = add(
    `<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /V /Yes /AS /Yes /F 4 /Rect [30 30 100 100] /P ${ref(formPage)} ` +
      `/MK << >> /AP << /N << /Yes ${ref(checkOn)} /Off ${ref(checkOff)} >> >> >>`,
  );
  objects[formPage - 1] =
    `<< /Type /Page /Parent ${ref(2)} /MediaBox [0 0 400 300] /Resources ${resources} /Contents ${ref(formContents)} ` +
    `/Annots [${ref(textField)} ${ref(checkBox)}] >>`;
  kids.push(formPage);

  kids.push(
    page(
      'root',
      ['日本語のテキスト', '東京都の天気は晴れ', '漢字とかなの行'].map((line, i) => `BT /FJ 40 Tf 20 ${220 - i * 80} Td <${ucs2Hex(line)}> Tj ET`).join('\n'),
    ),
  );

  objects[0] =
    `<< /Type /Catalog /Pages ${ref(2)} /AcroForm << /Fields [${ref(textField)} ${ref(checkBox)}] ` +
    `/DR << /Font << /Helv ${ref(helv)} >> >> /DA (/Helv 0 Tf 0 g) >> >>`;
  objects[1] = `<< /Type /Pages /Kids [${kids.map(ref).join(' ')}] /Count ${FIDELITY_PAGES.length} >>`;
  return pdfFromObjects(objects);
}
