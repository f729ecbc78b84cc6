// The conversions the convert tool offers: source and target formats, which server endpoint does each
// pair, and how the formats are guessed from the files in scope.

import { getBaseName } from '../../documents/fileNames';

/** A source format group and its formats, in the order the picker shows them. */
export const FROM_FORMAT_GROUPS: ReadonlyArray<readonly [group: string, formats: readonly string[]]> = [
  ['Multiple Files', ['any', 'image']],
  ['Document', ['pdf']],
  ['Archive', ['cbz', 'cbr']],
  ['Document', ['docx', 'doc', 'odt']],
  ['Spreadsheet', ['xlsx', 'xls', 'ods']],
  ['Presentation', ['pptx', 'ppt', 'odp']],
  ['Image', ['jpg', 'jpeg', 'png', 'gif', 'bmp', 'tiff', 'webp', 'svg']],
  ['Web', ['html', 'zip']],
  ['Text', ['md', 'txt', 'rtf']],
  ['Email', ['eml', 'msg']],
  ['eBook', ['epub', 'mobi', 'azw3', 'fb2']],
];

export const TO_FORMAT_GROUPS: ReadonlyArray<readonly [group: string, formats: readonly string[]]> = [
  ['Document', ['pdf', 'pdfa', 'pdfx', 'pdfua', 'docx', 'odt']],
  ['Archive', ['cbz', 'cbr']],
  ['Spreadsheet', ['csv', 'xlsx']],
  ['Presentation', ['pptx', 'odp']],
  ['Text', ['txt', 'rtf', 'md']],
  ['Image', ['png', 'jpg', 'gif', 'tiff', 'bmp', 'webp']],
  ['Web', ['html', 'xml']],
  ['eBook', ['epub', 'azw3']],
];

export const IMAGE_EXTENSIONS: readonly string[] = ['png', 'jpg', 'jpeg', 'gif', 'tiff', 'bmp', 'webp'];
export const OFFICE_EXTENSIONS: readonly string[] = ['docx', 'doc', 'odt', 'xlsx', 'xls', 'ods', 'pptx', 'ppt', 'odp'];
export const EBOOK_EXTENSIONS: readonly string[] = ['epub', 'mobi', 'azw3', 'fb2'];
const PDF_TO_IMAGE = ['png', 'jpg', 'gif', 'tiff', 'bmp', 'webp'];

/** Source → target → endpoint name. A source without an entry converts to pdf through "file-to-pdf". */
export const CONVERSION_TABLE: Readonly<Record<string, Readonly<Record<string, string>>>> = (() => {
  const table: Record<string, Record<string, string>> = {};
  const pdf: Record<string, string> = {};
  for (const image of PDF_TO_IMAGE) pdf[image] = 'pdf-to-img';
  Object.assign(pdf, {
    docx: 'pdf-to-word', odt: 'pdf-to-word',
    pptx: 'pdf-to-presentation', odp: 'pdf-to-presentation',
    csv: 'pdf-to-csv', xlsx: 'pdf-to-xlsx',
    txt: 'pdf-to-text', rtf: 'pdf-to-text',
    md: 'pdf-to-markdown', html: 'pdf-to-html', xml: 'pdf-to-xml',
    pdfa: 'pdf-to-pdfa', pdfx: 'pdf-to-pdfa', pdfua: 'pdf-to-ua',
    cbr: 'pdf-to-cbr', cbz: 'pdf-to-cbz',
    epub: 'pdf-to-epub', azw3: 'pdf-to-epub',
  });
  table.pdf = pdf;
  const toPdf = (sources: string[], name: string) => {
    for (const source of sources) table[source] = { pdf: name };
  };
  toPdf(['any', 'docx', 'doc', 'odt', 'xlsx', 'xls', 'ods', 'pptx', 'ppt', 'odp', 'txt', 'rtf'], 'file-to-pdf');
  toPdf(['image', ...IMAGE_EXTENSIONS], 'img-to-pdf');
  toPdf(['svg'], 'svg-to-pdf');
  toPdf(['html', 'zip'], 'html-to-pdf');
  toPdf(['md'], 'markdown-to-pdf');
  toPdf(['eml', 'msg'], 'eml-to-pdf');
  toPdf(['cbz'], 'cbz-to-pdf');
  toPdf(['cbr'], 'cbr-to-pdf');
  toPdf(EBOOK_EXTENSIONS as string[], 'ebook-to-pdf');
  return table;
})();

export const ENDPOINT_PATHS: Readonly<Record<string, string>> = {
  'file-to-pdf': '/api/v1/convert/file/pdf',
  'pdf-to-img': '/api/v1/convert/pdf/img',
  'img-to-pdf': '/api/v1/convert/img/pdf',
  'svg-to-pdf': '/api/v1/convert/svg/pdf',
  'cbz-to-pdf': '/api/v1/convert/cbz/pdf',
  'pdf-to-cbz': '/api/v1/convert/pdf/cbz',
  'pdf-to-word': '/api/v1/convert/pdf/word',
  'pdf-to-presentation': '/api/v1/convert/pdf/presentation',
  'pdf-to-text': '/api/v1/convert/pdf/text',
  'pdf-to-csv': '/api/v1/convert/pdf/csv',
  'pdf-to-xlsx': '/api/v1/convert/pdf/xlsx',
  'pdf-to-markdown': '/api/v1/convert/pdf/markdown',
  'pdf-to-html': '/api/v1/convert/pdf/html',
  'pdf-to-xml': '/api/v1/convert/pdf/xml',
  'pdf-to-pdfa': '/api/v1/convert/pdf/pdfa',
  'pdf-to-ua': '/api/v1/convert/pdf/ua',
  'html-to-pdf': '/api/v1/convert/html/pdf',
  'markdown-to-pdf': '/api/v1/convert/markdown/pdf',
  'eml-to-pdf': '/api/v1/convert/eml/pdf',
  'cbr-to-pdf': '/api/v1/convert/cbr/pdf',
  'pdf-to-cbr': '/api/v1/convert/pdf/cbr',
  'ebook-to-pdf': '/api/v1/convert/ebook/pdf',
  'pdf-to-epub': '/api/v1/convert/pdf/epub',
  'pdf-to-text-editor': '/api/v1/convert/pdf/text-editor',
  'text-editor-to-pdf': '/api/v1/convert/text-editor/pdf',
};

export const CONVERT_ENDPOINTS: readonly string[] = Object.values(ENDPOINT_PATHS);

export type SmartDetectionType = 'none' | 'images' | 'web' | 'mixed';

/** Whether the table lists this source itself (not through "any"). */
export const isKnownSource = (from: string): boolean => Object.prototype.hasOwnProperty.call(CONVERSION_TABLE, from);

export const isFileSource = (from: string): boolean => from.startsWith('file-');

/** The targets a source may convert to; a "file-" source and an unknown one get those of "any". */
export function getAvailableToExtensions(from: string): string[] {
  if (!from) return [];
  const row = isKnownSource(from) && !isFileSource(from) ? CONVERSION_TABLE[from] : CONVERSION_TABLE.any;
  return Object.keys(row);
}

export interface ConversionPair {
  fromExtension: string;
  toExtension: string;
  isSmartDetection?: boolean;
  smartDetectionType?: SmartDetectionType;
}

/** The endpoint name of a pair, or null when the table has none for it. */
export function getEndpointName(p: ConversionPair): string | null {
  if (p.isSmartDetection) {
    if (p.smartDetectionType === 'mixed') return 'file-to-pdf';
    if (p.smartDetectionType === 'images') return 'img-to-pdf';
    if (p.smartDetectionType === 'web') return 'html-to-pdf';
  }
  const { fromExtension: from, toExtension: to } = p;
  if (!from || !to) return null;
  if (isFileSource(from)) return 'file-to-pdf';
  const row = isKnownSource(from) ? CONVERSION_TABLE[from] : undefined;
  const name = row?.[to];
  if (name) return name;
  return to === 'pdf' ? 'file-to-pdf' : null;
}

/** The path of a pair (PDF/X counts as PDF/A), or null. */
export function getEndpointPath(p: ConversionPair): string | null {
  const name = getEndpointName(p.toExtension === 'pdfx' ? { ...p, toExtension: 'pdfa' } : p);
  return name ? (ENDPOINT_PATHS[name] ?? null) : null;
}

export function isValidPair(from: string, to: string): boolean {
  return !!from && !!to && getAvailableToExtensions(from).includes(to);
}

/** The extension of a file name as the table reads it: lower-cased, after the last "." ("jpeg" stays "jpeg"). */
export function extensionOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot <= 0 ? '' : name.slice(dot + 1).toLowerCase();
}

export interface DetectedFormats {
  fromExtension: string;
  /** null: keep the current target when the source allows it, else the only allowed one, else none. */
  toExtension: string | null;
  isSmartDetection: boolean;
  smartDetectionType: SmartDetectionType;
}

/** The source for files of one extension. */
function sourceFor(extension: string): string {
  if (!extension) return 'any';
  return isKnownSource(extension) ? extension : `file-${extension}`;
}

/** The formats guessed from the files in scope; null when there are none. */
export function detectFormats(names: readonly string[]): DetectedFormats | null {
  if (names.length === 0) return null;
  const extensions = [...new Set(names.map(extensionOf))];
  if (extensions.length === 1) {
    const single = names.length === 1 ? sourceFor(extensions[0]) : isKnownSource(extensions[0]) ? extensions[0] : 'any';
    return { fromExtension: single, toExtension: null, isSmartDetection: false, smartDetectionType: 'none' };
  }
  if (extensions.every((e) => IMAGE_EXTENSIONS.includes(e))) {
    return { fromExtension: 'image', toExtension: 'pdf', isSmartDetection: true, smartDetectionType: 'images' };
  }
  if (extensions.every((e) => e === 'html' || e === 'zip')) {
    return { fromExtension: 'html', toExtension: 'pdf', isSmartDetection: true, smartDetectionType: 'web' };
  }
  return { fromExtension: 'any', toExtension: 'pdf', isSmartDetection: true, smartDetectionType: 'mixed' };
}

/** The target to use after the source changed: kept when allowed, else the only allowed one, else none. */
export function keptTarget(from: string, currentTo: string): string {
  const allowed = getAvailableToExtensions(from);
  if (currentTo && allowed.includes(currentTo)) return currentTo;
  return allowed.length === 1 ? allowed[0] : '';
}

const isImageSource = (from: string) => from === 'image' || IMAGE_EXTENSIONS.includes(from);

/** Whether several files go in one request each (else all in one request). */
export function oneRequestPerFile(p: ConversionPair & { combineImages: boolean }, fileCount: number): boolean {
  if (fileCount <= 1) return false;
  const from = p.fromExtension;
  const to = p.toExtension === 'pdfx' ? 'pdfa' : p.toExtension;
  if (p.isSmartDetection && (p.smartDetectionType === 'web' || p.smartDetectionType === 'mixed')) return true;
  if ((isImageSource(from) || from === 'svg') && to === 'pdf' && !p.combineImages) return true;
  if (from === 'pdf') {
    if (PDF_TO_IMAGE.includes(to) || to === 'jpeg') return true;
    if (['pdfa', 'pdfua', 'txt', 'rtf', 'csv', 'xlsx', 'cbr', 'epub', 'azw3'].includes(to)) return true;
    if (OFFICE_EXTENSIONS.includes(to)) return true;
  }
  if (to === 'pdf' && (OFFICE_EXTENSIONS.includes(from) || ['html', 'zip'].includes(from) || EBOOK_EXTENSIONS.includes(from))) {
    return true;
  }
  return false;
}

/** The extension a result gets when the server names no file. */
export function resultExtension(to: string): string {
  return to === 'pdfa' || to === 'pdfx' || to === 'pdfua' ? 'pdf' : to;
}

/**
 * The name of a result the server did not name: the input's name without its own extension (only the
 * last one: "a.b.pdf" gives "a.b.docx", never "a.docx"), or "converted_files" for one request with
 * several files.
 */
export function fallbackResultName(inputName: string | null, to: string): string {
  const base = inputName === null ? 'converted_files' : getBaseName(inputName, { preserveCase: true }) || 'converted_files';
  return `${base}.${resultExtension(to)}`;
}
