import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { PDFDocument, StandardFonts, rgb, type PDFPage } from 'pdf-lib';
import { afterAll } from 'vitest';

// PDFs for the text editor's tests, made on the fly, and the outside reference tools that check them.

/** Makes the page's next drawing go into a new content stream of its own. */
function newContentStream(page: PDFPage): void {
  const internals = page as unknown as { contentStream?: unknown; contentStreamRef?: unknown };
  internals.contentStream = undefined;
  internals.contentStreamRef = undefined;
}

/**
 * Two pages of 300×200: the first draws "Alpha", "Beta" and "Gamma" each in a content stream of
 * its own, the second "Delta" in one stream. Saved with a classic table or with object and
 * cross-reference streams.
 */
export async function contentArrayPdf(useObjectStreams: boolean): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  const page = doc.addPage([300, 200]);
  ['Alpha', 'Beta', 'Gamma'].forEach((word, k) => {
    newContentStream(page);
    page.drawText(word, { x: 20, y: 160 - k * 30, size: 14, font });
  });
  doc.addPage([300, 200]).drawText('Delta', { x: 20, y: 160, size: 14, font });
  return doc.save({ useObjectStreams });
}

export interface TextPiece {
  text: string;
  x: number;
  y: number;
  size?: number;
  font?: StandardFonts;
  color?: [number, number, number];
}

/** One page of the given size with each piece drawn as a separate text object. */
export async function textPiecesPdf(pieces: readonly TextPiece[], size: [number, number] = [400, 400]): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  const page = doc.addPage(size);
  const fonts = new Map<StandardFonts, Awaited<ReturnType<typeof doc.embedFont>>>();
  for (const p of pieces) {
    const name = p.font ?? StandardFonts.Helvetica;
    if (!fonts.has(name)) fonts.set(name, await doc.embedFont(name));
    const [r, g, b] = p.color ?? [0, 0, 0];
    page.drawText(p.text, { x: p.x, y: p.y, size: p.size ?? 12, font: fonts.get(name), color: rgb(r, g, b) });
  }
  return doc.save();
}

export interface DrawnLine {
  from: [number, number];
  to: [number, number];
  thickness?: number;
}

export interface DrawnFill {
  x: number;
  y: number;
  width: number;
  height: number;
  color: [number, number, number];
}

/**
 * A 3 x 3 grid of lines (x 40..400 by 120, y 340..268 by 24) with the given vertical segments (by
 * column edge and row) and horizontal ones (by row edge and column) left out.
 */
export function gridLines(missing: (col: number, row: number) => boolean = () => false, missingH: (row: number, col: number) => boolean = () => false): DrawnLine[] {
  const xs = [40, 160, 280, 400];
  const ys = [340, 316, 292, 268];
  const lines: DrawnLine[] = [];
  ys.forEach((y, k) => xs.slice(1).forEach((x, c) => !missingH(k, c) && lines.push({ from: [xs[c], y], to: [x, y] })));
  xs.forEach((x, k) => ys.slice(1).forEach((y, r) => !missing(k, r) && lines.push({ from: [x, ys[r]], to: [x, y] })));
  return lines;
}

/** One page with filled rectangles, then lines, then text pieces. */
export async function drawingPdf(pieces: readonly TextPiece[], lines: readonly DrawnLine[], fills: readonly DrawnFill[] = [], size: [number, number] = [440, 400]): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  const page = doc.addPage(size);
  const font = await doc.embedFont(StandardFonts.Helvetica);
  for (const f of fills) page.drawRectangle({ x: f.x, y: f.y, width: f.width, height: f.height, color: rgb(...f.color) });
  for (const l of lines) page.drawLine({ start: { x: l.from[0], y: l.from[1] }, end: { x: l.to[0], y: l.to[1] }, thickness: l.thickness ?? 0.75 });
  for (const p of pieces) page.drawText(p.text, { x: p.x, y: p.y, size: p.size ?? 12, font });
  return doc.save();
}

/** A scratch folder removed after the file's tests. */
export function useScratchDir(prefix: string): () => string {
  const dir = mkdtempSync(path.join(tmpdir(), prefix));
  afterAll(() => rmSync(dir, { recursive: true, force: true }));
  let n = 0;
  return () => {
    n += 1;
    return path.join(dir, `f${n}.pdf`);
  };
}

/** qpdf --check's verdict: its exit status and output. */
export function qpdfCheck(file: string, bytes: Uint8Array): { status: number | null; output: string } {
  writeFileSync(file, bytes);
  const run = spawnSync('qpdf', ['--check', file], { timeout: 20_000, encoding: 'utf8' });
  return { status: run.status, output: `${run.stdout}${run.stderr}` };
}

/** The text of each page as pdftotext reads it, trimmed. */
export function pdfText(file: string, bytes: Uint8Array): string[] {
  writeFileSync(file, bytes);
  const text = execFileSync('pdftotext', ['-layout', file, '-'], { timeout: 20_000 }).toString();
  return text.split('\f').slice(0, -1).map((t) => t.trim());
}

const BYTE_RANGE_PLACEHOLDER = '[ 0 9999999999 9999999999 9999999999 ]';
const SIGNATURE_HEX_LENGTH = 16384;

/**
 * The three-stream page of contentArrayPdf, signed for real: a detached CMS signature made with
 * openssl over the byte range, with a throwaway self-signed certificate.
 */
export async function signedContentArrayPdf(scratchFile: () => string): Promise<Uint8Array> {
  const { PDFHexString, PDFName, PDFNumber, PDFString } = await import('pdf-lib');
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  const page = doc.addPage([300, 200]);
  ['Alpha', 'Beta', 'Gamma'].forEach((word, k) => {
    newContentStream(page);
    page.drawText(word, { x: 20, y: 160 - k * 30, size: 14, font });
  });
  const ctx = doc.context;
  const sig = ctx.register(
    ctx.obj({
      Type: 'Sig',
      Filter: 'Adobe.PPKLite',
      SubFilter: 'adbe.pkcs7.detached',
      ByteRange: [0, 9999999999, 9999999999, 9999999999],
      Contents: PDFHexString.of('0'.repeat(SIGNATURE_HEX_LENGTH)),
      M: PDFString.of('D:20260101000000Z'),
    }),
  );
  const widget = ctx.register(
    ctx.obj({ Type: 'Annot', Subtype: 'Widget', FT: 'Sig', T: PDFString.of('Signer1'), V: sig, F: 4, Rect: [0, 0, 0, 0], P: page.ref }),
  );
  page.node.set(PDFName.of('Annots'), ctx.obj([widget]));
  doc.catalog.set(PDFName.of('AcroForm'), ctx.register(ctx.obj({ Fields: ctx.obj([widget]), SigFlags: PDFNumber.of(3) })));
  const bytes = await doc.save({ useObjectStreams: false });

  const text = Buffer.from(bytes).toString('latin1');
  const contentsAt = text.indexOf(`<${'0'.repeat(SIGNATURE_HEX_LENGTH)}>`);
  const lt = contentsAt;
  const gt = contentsAt + SIGNATURE_HEX_LENGTH + 1;
  const range = `[ 0 ${lt} ${gt + 1} ${bytes.length - gt - 1} ]`.padEnd(BYTE_RANGE_PLACEHOLDER.length, ' ');
  const out = Buffer.from(text.replace(BYTE_RANGE_PLACEHOLDER, range), 'latin1');
  const key = scratchFile();
  const cert = scratchFile();
  const data = scratchFile();
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', key, '-out', cert, '-subj', '/CN=Editor Test', '-days', '2'], {
    timeout: 20_000,
    stdio: 'ignore',
  });
  writeFileSync(data, Buffer.concat([out.subarray(0, lt), out.subarray(gt + 1)]));
  const cms = execFileSync('openssl', ['cms', '-sign', '-binary', '-in', data, '-signer', cert, '-inkey', key, '-outform', 'DER', '-md', 'sha256'], {
    timeout: 20_000,
  });
  const hex = cms.toString('hex').padEnd(SIGNATURE_HEX_LENGTH, '0');
  out.write(hex, lt + 1, 'latin1');
  return new Uint8Array(out);
}

/** pdfsig's report on a file's signatures. */
export function pdfsigReport(file: string, bytes: Uint8Array): string {
  writeFileSync(file, bytes);
  const run = spawnSync('pdfsig', [file], { timeout: 20_000, encoding: 'utf8' });
  return `${run.stdout}${run.stderr}`;
}

/** A PDF written by hand from object bodies (numbered from 1, the first being the catalog), with a classic table. */
export function rawPdf(bodies: readonly string[]): Uint8Array {
  let out = '%PDF-1.7\n%\xe2\xe3\xcf\xd3\n';
  const offsets: number[] = [];
  bodies.forEach((body, k) => {
    offsets.push(out.length);
    out += `${k + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = out.length;
  out += `xref\n0 ${bodies.length + 1}\n0000000000 65535 f \n`;
  for (const o of offsets) out += `${String(o).padStart(10, '0')} 00000 n \n`;
  out += `trailer\n<< /Size ${bodies.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return new Uint8Array(Buffer.from(out, 'latin1'));
}

/**
 * One page of the given size drawing `content` with the font /F1, which is object 5: the first of `objects`
 * (numbered on from 5).
 */
export function fontPagePdf(content: string, [width, height]: [number, number], objects: readonly string[]): Uint8Array {
  return rawPdf([
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${width} ${height}] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>`,
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
    ...objects,
  ]);
}

/** One 200×200 page painting a red-to-blue axial shading over its left half, then the word "Hi". */
export function shadingPdf(): Uint8Array {
  const content = 'q 0 0 100 200 re W n /Sh0 sh Q\nBT /F1 12 Tf 120 100 Td (Hi) Tj ET\n';
  return rawPdf([
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> /Shading << /Sh0 6 0 R >> >> >>',
    `<< /Length ${content.length} >>\nstream\n${content}endstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
    '<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>',
  ]);
}

/** One page rendered by pdftoppm at 72 dpi: its width and RGB pixels from the top left. */
function renderPage(file: string, bytes: Uint8Array, page: number): { width: number; pixels: Uint8Array } {
  writeFileSync(file, bytes);
  const ppm = execFileSync('pdftoppm', ['-r', '72', '-f', String(page), '-l', String(page), '-singlefile', file], { timeout: 20_000 });
  // P6 header: magic, width, height, max value, each followed by white space.
  const header = /^P6\s+(\d+)\s+(\d+)\s+(\d+)\s/.exec(ppm.subarray(0, 64).toString('latin1'))!;
  return { width: Number(header[1]), pixels: ppm.subarray(header[0].length) };
}

/** The colour of one pixel (x, y from the top left) of a page rendered by pdftoppm at 72 dpi. */
export function pixelAt(file: string, bytes: Uint8Array, page: number, x: number, y: number): [number, number, number] {
  const { width, pixels } = renderPage(file, bytes, page);
  const at = (y * width + x) * 3;
  return [pixels[at], pixels[at + 1], pixels[at + 2]];
}

/**
 * A tagged page: two paragraphs, marked-content ids 0 ("One") and 1 ("Two"), in a structure tree
 * whose parent tree holds the page's array inline. Objects: 3 the page, 4 its content, 8 and 9
 * the paragraph elements, 10 the parent tree.
 */
export function taggedPdf(inlineParentArray = true): Uint8Array {
  const content =
    '/P <</MCID 0>> BDC BT /F1 12 Tf 20 150 Td (One) Tj ET EMC\n/P <</MCID 1>> BDC BT /F1 12 Tf 20 120 Td (Two) Tj ET EMC\n';
  return rawPdf([
    '<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 6 0 R /MarkInfo << /Marked true >> >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> /StructParents 0 >>',
    `<< /Length ${content.length} >>\nstream\n${content}endstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
    '<< /Type /StructTreeRoot /K [7 0 R] /ParentTree 10 0 R >>',
    '<< /Type /StructElem /S /Document /P 6 0 R /K [8 0 R 9 0 R] >>',
    '<< /Type /StructElem /S /P /P 7 0 R /Pg 3 0 R /K 0 >>',
    '<< /Type /StructElem /S /P /P 7 0 R /Pg 3 0 R /K 1 >>',
    inlineParentArray ? '<< /Nums [0 [8 0 R 9 0 R]] >>' : '<< /Nums [0 11 0 R] >>',
    '[8 0 R 9 0 R]',
  ]);
}

/** pdfinfo's structure tree with its text. */
export function structureText(file: string, bytes: Uint8Array): string {
  writeFileSync(file, bytes);
  return execFileSync('pdfinfo', ['-struct-text', file], { timeout: 20_000 }).toString();
}

/**
 * A page standing in for a scan: grey paper (230), a dark ink block where the word is, and the
 * word "Scanned" as invisible text over it, as OCR leaves it.
 */
export function scannedPdf(): Uint8Array {
  const content =
    '0.902 g 0 0 200 200 re f\n0.1 g 20 100 44 10 re f\nBT 3 Tr /F1 12 Tf 20 102 Td (Scanned) Tj ET\nBT 3 Tr /F1 12 Tf 20 60 Td (Other) Tj ET\n';
  return rawPdf([
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>',
    `<< /Length ${content.length} >>\nstream\n${content}endstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
  ]);
}

/**
 * A scanned table: one light-grey page image (400×300) with recognised words over it as
 * invisible text, in three rows of two columns.
 */
export function scannedTablePdf(): Uint8Array {
  const words = [['Name', 'Total'], ['Anna', '120'], ['Ben', '75']];
  const text = words.flatMap((row, r) => row.map((w, c) => `BT 3 Tr /F1 12 Tf ${60 + c * 160} ${230 - r * 30} Td (${w}) Tj ET`)).join('\n');
  const content = `q 400 0 0 300 0 0 cm /Im1 Do Q\n${text}\n`;
  return rawPdf([
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> /XObject << /Im1 6 0 R >> >> >>',
    `<< /Length ${content.length} >>\nstream\n${content}endstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
    '<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Length 1 >>\nstream\n\xf0\nendstream',
  ]);
}

/** A 400×400 page with "Hello" in Courier, a red 40×30 rectangle at (50, 50) and a 60×30 image at (200, 200). */
export async function objectsPdf(png: Uint8Array): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  const page = doc.addPage([400, 400]);
  page.drawText('Hello', { x: 20, y: 300, size: 12, font: await doc.embedFont(StandardFonts.Courier) });
  page.drawRectangle({ x: 50, y: 50, width: 40, height: 30, color: rgb(1, 0, 0) });
  page.drawImage(await doc.embedPng(png), { x: 200, y: 200, width: 60, height: 30 });
  return doc.save();
}

/**
 * Two 300×200 pages that both draw one form XObject (object 7, placed with a 10 pt shift up) holding
 * "Shared header" at (20, 160), a grey bar and, in a form nested in it, "Inner note" at (20, 120); each
 * page then writes its own body text ("Body one", "Body two") at page level.
 */
export function sharedFormPdf(): Uint8Array {
  const page = (body: string) => `q 1 0 0 1 0 10 cm /Fm0 Do Q\nBT /F1 12 Tf 20 40 Td (${body}) Tj ET\n`;
  const one = page('Body one');
  const two = page('Body two');
  const form = 'BT /F1 14 Tf 20 160 Td (Shared header) Tj ET\n0.5 g 20 150 200 4 re f\n/Fm1 Do\n';
  const inner = 'BT /F1 10 Tf 20 120 Td (Inner note) Tj ET\n';
  return rawPdf([
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 5 0 R /Resources << /Font << /F1 8 0 R >> /XObject << /Fm0 7 0 R >> >> >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 6 0 R /Resources << /Font << /F1 8 0 R >> /XObject << /Fm0 7 0 R >> >> >>',
    `<< /Length ${one.length} >>\nstream\n${one}endstream`,
    `<< /Length ${two.length} >>\nstream\n${two}endstream`,
    `<< /Type /XObject /Subtype /Form /BBox [0 0 300 200] /Resources << /Font << /F1 8 0 R >> /XObject << /Fm1 9 0 R >> >> /Length ${form.length} >>\nstream\n${form}endstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
    `<< /Type /XObject /Subtype /Form /BBox [0 0 300 200] /Resources << /Font << /F1 8 0 R >> >> /Length ${inner.length} >>\nstream\n${inner}endstream`,
  ]);
}

export interface WordBox {
  page: number;
  word: string;
  xMin: number;
  yMin: number;
  xMax: number;
  yMax: number;
}

/** Every word with its box (points from the page's top left) as pdftotext -bbox reads them; pages from 1. */
export function wordBoxes(file: string, bytes: Uint8Array): WordBox[] {
  writeFileSync(file, bytes);
  const html = execFileSync('pdftotext', ['-bbox', file, '-'], { timeout: 20_000 }).toString();
  const words: WordBox[] = [];
  html.split('<page ').slice(1).forEach((pageHtml, k) => {
    for (const w of pageHtml.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g)) {
      words.push({ page: k + 1, word: w[5], xMin: Number(w[1]), yMin: Number(w[2]), xMax: Number(w[3]), yMax: Number(w[4]) });
    }
  });
  return words;
}

/** How many pixels of one page (pdftoppm at 72 dpi) have a colour the test looks for. */
export function countPixels(file: string, bytes: Uint8Array, page: number, wanted: (r: number, g: number, b: number) => boolean): number {
  const { pixels } = renderPage(file, bytes, page);
  let n = 0;
  for (let at = 0; at + 2 < pixels.length; at += 3) if (wanted(pixels[at], pixels[at + 1], pixels[at + 2])) n += 1;
  return n;
}

/** One 200×200 page writing "ab" at (20, 150) in a Type 3 font that defines the glyphs "a" and "b" only (filled squares). */
export function type3Pdf(): Uint8Array {
  const glyph = '1000 0 0 0 750 750 d1 0 0 750 750 re f';
  const content = 'BT /F1 12 Tf 20 150 Td (ab) Tj ET\n';
  return rawPdf([
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>',
    `<< /Length ${content.length} >>\nstream\n${content}endstream`,
    '<< /Type /Font /Subtype /Type3 /FontBBox [0 0 750 750] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a 6 0 R /b 7 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b] >> /FirstChar 97 /LastChar 98 /Widths [1000 1000] /Resources << >> >>',
    `<< /Length ${glyph.length} >>\nstream\n${glyph}\nendstream`,
    `<< /Length ${glyph.length} >>\nstream\n${glyph}\nendstream`,
  ]);
}
