// Pure decisions of the non-PDF previews: the kind of a file, CSV/TSV parsing, sorting and the header lines.

export type PreviewKind = 'image' | 'csv' | 'json' | 'html' | 'markdown' | 'text' | 'unknown';

const BY_MIME: Record<string, PreviewKind> = {
  'text/csv': 'csv',
  'text/tab-separated-values': 'csv',
  'application/json': 'json',
  'text/html': 'html',
  'text/markdown': 'markdown',
};

const BY_EXTENSION: Record<string, PreviewKind> = {
  png: 'image', jpg: 'image', jpeg: 'image', gif: 'image', bmp: 'image', svg: 'image', tiff: 'image', tif: 'image', webp: 'image',
  csv: 'csv', tsv: 'csv',
  json: 'json',
  html: 'html', htm: 'html',
  md: 'markdown', markdown: 'markdown',
  txt: 'text',
};

/** The lower-cased extension of a file name, or "". */
export function extensionOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot > 0 && dot < name.length - 1 ? name.slice(dot + 1).toLowerCase() : '';
}

/** How a file is previewed: by its MIME type first, then by its extension. */
export function previewKind(name: string, mimeType = ''): PreviewKind {
  const mime = mimeType.toLowerCase().split(';')[0].trim();
  if (mime.startsWith('image/')) return 'image';
  if (BY_MIME[mime]) return BY_MIME[mime];
  return BY_EXTENSION[extensionOf(name)] ?? 'unknown';
}

/** Whether the viewer can show a file: a PDF or a kind the preview knows. */
export function isViewable(name: string, mimeType = ''): boolean {
  return mimeType.toLowerCase() === 'application/pdf' || extensionOf(name) === 'pdf' || previewKind(name, mimeType) !== 'unknown';
}

const MIME_BY_EXTENSION: Record<string, string> = {
  pdf: 'application/pdf', png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', gif: 'image/gif', bmp: 'image/bmp',
  svg: 'image/svg+xml', tif: 'image/tiff', tiff: 'image/tiff', webp: 'image/webp', csv: 'text/csv',
  tsv: 'text/tab-separated-values', json: 'application/json', html: 'text/html', htm: 'text/html',
  md: 'text/markdown', markdown: 'text/markdown', txt: 'text/plain',
};

/** A MIME type for a file name, from its extension. */
export function mimeTypeFor(name: string): string {
  return MIME_BY_EXTENSION[extensionOf(name)] ?? 'application/octet-stream';
}

/**
 * Parses delimited text: quoted fields may hold separators and line ends, a doubled quote inside quotes is one
 * quote; rows end at CR LF, LF or CR; a last row of only empty fields is dropped.
 */
export function parseDelimited(text: string, separator: string): string[][] {
  const rows: string[][] = [];
  let row: string[] = [];
  let field = '';
  let quoted = false;
  for (let i = 0; i < text.length; i += 1) {
    const c = text[i];
    if (quoted) {
      if (c === '"') {
        if (text[i + 1] === '"') {
          field += '"';
          i += 1;
        } else quoted = false;
      } else field += c;
      continue;
    }
    if (c === '"') quoted = true;
    else if (c === separator) {
      row.push(field);
      field = '';
    } else if (c === '\r' || c === '\n') {
      if (c === '\r' && text[i + 1] === '\n') i += 1;
      row.push(field);
      rows.push(row);
      row = [];
      field = '';
    } else field += c;
  }
  row.push(field);
  rows.push(row);
  const last = rows[rows.length - 1];
  if (last.every((cell) => cell === '')) rows.pop();
  return rows;
}

/** The separator of a delimited file: tab for names ending ".tsv", else comma. */
export const separatorFor = (name: string) => (name.toLowerCase().endsWith('.tsv') ? '\t' : ',');

const asNumber = (value: string): number | null => {
  const trimmed = value.trim();
  if (trimmed === '') return null;
  const n = Number(trimmed);
  return Number.isFinite(n) ? n : null;
};

/** Compares two cells: as numbers when both are numbers, else by locale. */
export function compareCells(a: string, b: string): number {
  const x = asNumber(a);
  const y = asNumber(b);
  if (x !== null && y !== null) return x - y;
  return a.localeCompare(b);
}

/** Rows sorted by one column (a stable sort); the input is left as it is. */
export function sortRows(rows: readonly string[][], column: number, ascending: boolean): string[][] {
  const sorted = rows.map((row, i) => ({ row, i }));
  sorted.sort((p, q) => compareCells(p.row[column] ?? '', q.row[column] ?? '') * (ascending ? 1 : -1) || p.i - q.i);
  return sorted.map((s) => s.row);
}

/** Number of lines of a text (a final line end starts no new line). */
export function lineCount(text: string): number {
  if (text === '') return 0;
  return text.replace(/\r\n?/g, '\n').replace(/\n$/, '').split('\n').length;
}

/** JSON pretty-printed with two spaces, or null when the text does not parse. */
export function prettyJson(text: string): string | null {
  try {
    return JSON.stringify(JSON.parse(text), null, 2);
  } catch {
    return null;
  }
}

/** Source extensions the conversion tool turns into PDF. */
const CONVERTIBLE_TO_PDF = new Set([
  'cbz', 'cbr', 'docx', 'doc', 'odt', 'xlsx', 'xls', 'ods', 'pptx', 'ppt', 'odp', 'jpg', 'jpeg', 'png', 'gif', 'bmp',
  'tiff', 'webp', 'svg', 'html', 'zip', 'md', 'txt', 'rtf', 'eml', 'msg', 'epub', 'mobi', 'azw3', 'fb2',
]);

export const convertsToPdf = (name: string) => CONVERTIBLE_TO_PDF.has(extensionOf(name));

/** The policy of a previewed page: nothing loads but inline styles and images carried in the page itself. */
export const HTML_PREVIEW_POLICY = "default-src 'none'; style-src 'unsafe-inline'; img-src data:; font-src data:";

/**
 * The page of an HTML preview: the file's scripts, base address and timed redirects removed, the preview policy at
 * the head, and links opening nowhere (the frame may not open windows). Parsing here loads and runs nothing.
 */
export function sandboxedHtml(source: string): string {
  const doc = new DOMParser().parseFromString(source, 'text/html');
  for (const el of doc.querySelectorAll('script, base, meta[http-equiv]')) el.remove();
  const policy = doc.createElement('meta');
  policy.setAttribute('http-equiv', 'Content-Security-Policy');
  policy.setAttribute('content', HTML_PREVIEW_POLICY);
  const base = doc.createElement('base');
  base.setAttribute('target', '_blank');
  doc.head.prepend(policy, base);
  return `<!DOCTYPE html>\n${doc.documentElement.outerHTML}`;
}
