// The printable validation report: one page per file with its summary and first signature, one more page
// for each further signature.
import { PDFDocument, StandardFonts, rgb, type PDFFont, type PDFImage, type PDFPage } from 'pdf-lib';
import { classifySignature, reportStatusText, type FileValidationResult, type SignatureKind } from './signatureResults';

const PAGE_W = 612;
const PAGE_H = 792;
const MARGIN_X = 52;
const MARGIN_Y = 22;
const CONTENT_W = 508;

type Rgb = [number, number, number];
type ColorName = 'header' | 'accent' | 'text' | 'muted' | 'box' | 'border' | 'warning' | 'danger' | 'success' | 'neutral';

/** The report's colours: the page's CSS variables (three numbers), each with its fallback. */
const PALETTE: Record<ColorName, { cssVar: string; fallback: Rgb }> = {
  header: { cssVar: '--pdf-light-header-bg', fallback: [239, 246, 255] },
  accent: { cssVar: '--pdf-light-accent', fallback: [59, 130, 246] },
  text: { cssVar: '--pdf-light-text-primary', fallback: [30, 41, 59] },
  muted: { cssVar: '--pdf-light-text-muted', fallback: [100, 116, 139] },
  box: { cssVar: '--pdf-light-box-bg', fallback: [248, 250, 252] },
  border: { cssVar: '--pdf-light-box-border', fallback: [226, 232, 240] },
  warning: { cssVar: '--pdf-light-warning', fallback: [234, 179, 8] },
  danger: { cssVar: '--pdf-light-danger', fallback: [248, 113, 113] },
  success: { cssVar: '--pdf-light-success', fallback: [34, 197, 94] },
  neutral: { cssVar: '--pdf-light-neutral', fallback: [148, 163, 184] },
};

export function reportColors(read: (cssVar: string) => string = (v) => getComputedStyle(document.documentElement).getPropertyValue(v)): Record<ColorName, Rgb> {
  const out = {} as Record<ColorName, Rgb>;
  for (const [name, { cssVar, fallback }] of Object.entries(PALETTE) as [ColorName, (typeof PALETTE)[ColorName]][]) {
    const parts = read(cssVar).trim().split(/\s+/).map(Number);
    if (parts.length === 3 && parts.every((n) => Number.isFinite(n) && n >= 0 && n <= 255)) out[name] = parts as Rgb;
    else {
      console.warn(`[validateSignature] Colour ${cssVar} is missing or malformed; using the default`);
      out[name] = fallback;
    }
  }
  return out;
}

let COLORS: Record<ColorName, Rgb> = Object.fromEntries(Object.entries(PALETTE).map(([k, v]) => [k, v.fallback])) as Record<ColorName, Rgb>;
const color = (c: Rgb) => rgb(c[0] / 255, c[1] / 255, c[2] / 255);
const kindColor = (kind: SignatureKind | 'neutral'): Rgb => COLORS[kind === 'valid' ? 'success' : kind === 'invalid' ? 'danger' : kind];

/** Text the standard fonts can draw; other characters become "?". */
function drawable(s: string): string {
  return s.replace(/[^\x20-\x7e\xa0-\xff]/g, '?');
}

export function formatSize(bytes: number | null): string {
  if (bytes === null || !Number.isFinite(bytes)) return '--';
  if (bytes < 1024) return `${bytes} B`;
  const units = ['KB', 'MB', 'GB'];
  let v = bytes / 1024;
  let i = 0;
  while (v >= 1024 && i < units.length - 1) {
    v /= 1024;
    i += 1;
  }
  return `${v.toFixed(1)} ${units[i]}`;
}

function localDate(iso: string): string {
  if (!iso) return '--';
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? iso : d.toLocaleString();
}

class Writer {
  page!: PDFPage;
  y = 0;
  pages = 0;
  constructor(private doc: PDFDocument, private regular: PDFFont, readonly bold: PDFFont) {}

  newPage(): void {
    this.page = this.doc.addPage([PAGE_W, PAGE_H]);
    this.pages += 1;
    this.y = PAGE_H - MARGIN_Y - 20;
    const footerY = MARGIN_Y / 2;
    this.page.drawText('Validated via Ludrin Rivor', { x: MARGIN_X, y: footerY, size: 9, font: this.regular, color: color(COLORS.muted) });
    const label = `Page ${this.pages}`;
    this.page.drawText(label, { x: PAGE_W - MARGIN_X - this.regular.widthOfTextAtSize(label, 9), y: footerY, size: 9, font: this.regular, color: color(COLORS.muted) });
  }

  text(s: string, size: number, opts: { bold?: boolean; x?: number; color?: Rgb; width?: number } = {}): void {
    const font = opts.bold ? this.bold : this.regular;
    for (const line of this.wrap(drawable(s), font, size, opts.width ?? CONTENT_W)) {
      this.page.drawText(line, { x: opts.x ?? MARGIN_X, y: this.y, size, font, color: color(opts.color ?? COLORS.text) });
      this.y -= size * 1.25;
    }
  }

  wrap(s: string, font: PDFFont, size: number, width: number): string[] {
    const words = s.split(/\s+/);
    const lines: string[] = [];
    let cur = '';
    for (const w of words) {
      const next = cur ? `${cur} ${w}` : w;
      if (font.widthOfTextAtSize(next, size) > width && cur) {
        lines.push(cur);
        cur = w;
      } else cur = next;
    }
    lines.push(cur);
    return lines;
  }

  badge(label: string, kind: SignatureKind | 'neutral', x: number): void {
    const w = this.bold.widthOfTextAtSize(label, 10) + 16;
    this.page.drawRectangle({ x, y: this.y - 5, width: w, height: 18, color: color(kindColor(kind)) });
    this.page.drawText(label, { x: x + 8, y: this.y, size: 10, font: this.bold, color: rgb(1, 1, 1) });
  }

  field(label: string, value: string, x: number, width: number): void {
    const top = this.y;
    this.page.drawText(label.toUpperCase(), { x, y: top, size: 8, font: this.bold, color: color(COLORS.muted) });
    this.y = top - 13.75;
    this.text(value || '-', 11, { x, width });
  }

  rule(): void {
    this.y -= 4;
    this.page.drawLine({ start: { x: MARGIN_X, y: this.y }, end: { x: MARGIN_X + CONTENT_W, y: this.y }, thickness: 1, color: color(COLORS.border) });
    this.y -= 16;
  }

  pairs(rows: [string, string][]): void {
    const colW = (CONTENT_W - 18) / 2;
    for (let i = 0; i < rows.length; i += 2) {
      const top = this.y;
      this.field(rows[i][0], rows[i][1], MARGIN_X, colW);
      const leftEnd = this.y;
      if (rows[i + 1]) {
        this.y = top;
        this.field(rows[i + 1][0], rows[i + 1][1], MARGIN_X + colW + 18, colW);
      }
      this.y = Math.min(leftEnd, this.y) - 6;
    }
  }
}

/** Embeds a thumbnail: PNG or JPEG by its content type, else tried as PNG then JPEG. */
async function loadThumbnail(doc: PDFDocument, url: string): Promise<PDFImage | null> {
  try {
    const reply = await fetch(url);
    const bytes = new Uint8Array(await reply.arrayBuffer());
    const type = reply.headers.get('content-type') ?? '';
    if (type.includes('png')) return await doc.embedPng(bytes);
    if (type.includes('jpeg') || type.includes('jpg')) return await doc.embedJpg(bytes);
    try {
      return await doc.embedPng(bytes);
    } catch {
      return await doc.embedJpg(bytes);
    }
  } catch (e) {
    console.warn('[validateSignature] Failed to load thumbnail', e);
    return null;
  }
}

/** The summary boxes of a file's first report page: size, creation, latest signature date and signature count. */
export function summaryFields(f: Pick<FileValidationResult, 'fileSize' | 'createdAtLabel' | 'signatures'>): { key: 'fileSize' | 'created' | 'signatureDate' | 'totalSignatures'; label: string; value: string }[] {
  const latest = f.signatures.map((s) => s.signatureDate).filter(Boolean).sort().pop() ?? '';
  return [
    { key: 'fileSize', label: 'File Size', value: formatSize(f.fileSize) },
    { key: 'created', label: 'Created', value: f.createdAtLabel ?? '--' },
    { key: 'signatureDate', label: 'Signature Date', value: latest ? localDate(latest) : '--' },
    { key: 'totalSignatures', label: 'Total Signatures', value: String(f.signatures.length) },
  ];
}

const BOX_W = 140;
const BOX_H = 180;

export async function buildPdfReport(results: FileValidationResult[]): Promise<Uint8Array> {
  COLORS = reportColors();
  const doc = await PDFDocument.create();
  const w = new Writer(doc, await doc.embedFont(StandardFonts.Helvetica), await doc.embedFont(StandardFonts.HelveticaBold));
  const thumbnails = new Map<string, Promise<PDFImage | null>>();
  for (const f of results) {
    w.newPage();
    const boxY = w.y - 160;
    w.page.drawRectangle({ x: MARGIN_X, y: boxY, width: BOX_W, height: BOX_H, color: color(COLORS.box), borderColor: color(COLORS.border), borderWidth: 1 });
    if (f.thumbnailUrl && !thumbnails.has(f.thumbnailUrl)) thumbnails.set(f.thumbnailUrl, loadThumbnail(doc, f.thumbnailUrl));
    const image = f.thumbnailUrl ? await thumbnails.get(f.thumbnailUrl)! : null;
    if (image) {
      const scale = Math.min((BOX_W - 16) / image.width, (BOX_H - 16) / image.height);
      const iw = image.width * scale;
      const ih = image.height * scale;
      w.page.drawImage(image, { x: MARGIN_X + (BOX_W - iw) / 2, y: boxY + (BOX_H - ih) / 2, width: iw, height: ih });
    } else {
      w.page.drawText('PDF', { x: MARGIN_X + 50, y: w.y - 75, size: 22, font: w.bold, color: color(COLORS.muted) });
    }
    const top = w.y;
    w.text(f.fileName, 22, { bold: true, x: MARGIN_X + 164, width: CONTENT_W - 164 });
    w.text('Signature Summary', 11, { x: MARGIN_X + 164, color: COLORS.muted });
    w.y -= 8;
    const colW = (CONTENT_W - 164 - 18) / 2;
    const boxes = summaryFields(f).map((b): [string, string] => [b.label, b.value]);
    for (let i = 0; i < boxes.length; i += 2) {
      const rowTop = w.y;
      w.field(boxes[i][0], boxes[i][1], MARGIN_X + 164, colW);
      const end = w.y;
      w.y = rowTop;
      w.field(boxes[i + 1][0], boxes[i + 1][1], MARGIN_X + 164 + colW + 18, colW);
      w.y = Math.min(end, w.y) - 6;
    }
    w.y = Math.min(w.y, top - 190);
    w.rule();
    if (f.error || f.signatures.length === 0) {
      w.badge(reportStatusText(f), f.error ? 'invalid' : 'neutral', MARGIN_X);
      w.y -= 28;
      w.text(f.error ?? 'No digital signatures found in this document', 11, { width: CONTENT_W * 0.75 });
      continue;
    }
    f.signatures.forEach((s, i) => {
      if (i > 0) {
        w.newPage();
        w.text(`${f.fileName} - Continued`, 12);
        w.y -= 8;
      }
      const verdict = classifySignature(s);
      w.text(`Signature ${i + 1}`, 14, { bold: true });
      w.y += 14 * 1.25;
      w.badge(verdict.label, verdict.kind, MARGIN_X + 110);
      w.y -= 30;
      w.pairs([
        ['Signer', s.signerName || '-'],
        ['Date', s.signatureDate ? localDate(s.signatureDate) : '--'],
        ['Reason', s.reason || '-'],
        ['Location', s.location || '-'],
      ]);
      for (const d of verdict.details) w.text(`- ${d}`, 10, { color: COLORS.muted });
      w.rule();
      w.text('Certificate Details', 12, { bold: true });
      w.y -= 6;
      w.pairs([
        ['Issuer', s.issuerDN || '-'],
        ['Subject', s.subjectDN || '-'],
        ['Serial Number', s.serialNumber || '-'],
        ['Algorithm', s.signatureAlgorithm || '-'],
        ['Valid From', s.validFrom ? localDate(s.validFrom) : '--'],
        ['Valid Until', s.validUntil ? localDate(s.validUntil) : '--'],
        ['Key Size', s.keySize === null ? '--' : `${s.keySize} bits`],
        ['Version', s.version || '-'],
        ['Key Usage', s.keyUsages.length ? s.keyUsages.join(', ') : '--'],
        ['Self-Signed', s.selfSigned ? 'Yes' : 'No'],
      ]);
    });
  }
  return doc.save();
}
