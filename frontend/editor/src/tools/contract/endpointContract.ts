// What each tool endpoint of the processing server takes and gives, and which files a run may take.

import { getFileExtension, looksLikePdf } from '../../documents/fileNames';

export enum FileKind {
  PDF = 'PDF',
  PDF_ENCRYPTED = 'PDF_ENCRYPTED',
  IMAGE = 'IMAGE',
  ZIP = 'ZIP',
  WORD = 'WORD',
  PPT = 'PPT',
  EXCEL = 'EXCEL',
  CSV = 'CSV',
  HTML = 'HTML',
  XML = 'XML',
  JSON = 'JSON',
  TEXT = 'TEXT',
  MARKDOWN = 'MARKDOWN',
  JAVASCRIPT = 'JAVASCRIPT',
  EBOOK = 'EBOOK',
  EMAIL = 'EMAIL',
  POSTSCRIPT = 'POSTSCRIPT',
  PCL = 'PCL',
  XPS = 'XPS',
  VIDEO = 'VIDEO',
  CBZ = 'CBZ',
  CBR = 'CBR',
  /** Any file at all. */
  ANY = 'ANY',
  /** The endpoint takes no file. */
  NONE = 'NONE',
}

/** The extensions that mark each kind, in the order kinds are reported. */
export const FILE_KIND_EXTENSIONS: ReadonlyArray<readonly [FileKind, readonly string[]]> = [
  [FileKind.PDF, ['pdf']],
  [FileKind.PDF_ENCRYPTED, ['pdf']],
  [FileKind.IMAGE, ['png', 'jpg', 'jpeg', 'gif', 'webp', 'bmp', 'tif', 'tiff', 'svg', 'psd', 'ai', 'eps']],
  [FileKind.ZIP, ['zip', 'rar', '7z', 'tar', 'gz', 'bz2', 'xz', 'lz', 'lzma', 'z']],
  [FileKind.WORD, ['doc', 'docx', 'odt', 'rtf']],
  [FileKind.PPT, ['ppt', 'pptx', 'odp']],
  [FileKind.EXCEL, ['xls', 'xlsx', 'ods']],
  [FileKind.CSV, ['csv']],
  [FileKind.HTML, ['html', 'htm', 'xhtml']],
  [FileKind.XML, ['xml', 'xsd', 'xsl']],
  [FileKind.JSON, ['json', 'jsonl']],
  [FileKind.TEXT, ['txt', 'text', 'md', 'markdown']],
  [FileKind.MARKDOWN, ['md', 'markdown']],
  [FileKind.JAVASCRIPT, ['js', 'jsx']],
  [FileKind.EBOOK, ['epub', 'mobi', 'azw3', 'fb2', 'txt', 'docx']],
  [FileKind.EMAIL, ['eml', 'msg']],
  [FileKind.POSTSCRIPT, ['ps', 'eps']],
  [FileKind.PCL, ['pcl', 'pxl']],
  [FileKind.XPS, ['xps', 'oxps']],
  [FileKind.VIDEO, ['mp4', 'webm', 'avi', 'mov', 'mkv']],
  [FileKind.CBZ, ['cbz']],
  [FileKind.CBR, ['cbr']],
  [FileKind.ANY, []],
  [FileKind.NONE, []],
];

export type Arity = 'SISO' | 'SIMO' | 'MISO' | 'MIMO';

export interface ContractCondition {
  param: string;
  matches: readonly string[];
  default?: string;
}

export interface ContractCase {
  when: readonly ContractCondition[];
  produces: FileKind;
  arity: Arity;
}

export interface EndpointContract {
  accepts: readonly FileKind[];
  produces: FileKind;
  arity: Arity;
  /** When present, these extensions alone decide which files the endpoint takes. */
  inputExtensions?: readonly string[];
  cases?: readonly ContractCase[];
}

const { PDF, PDF_ENCRYPTED, IMAGE, ZIP, JSON: JSON_KIND, ANY } = FileKind;

const row = (accepts: FileKind[], produces: FileKind, arity: Arity, extra: Partial<EndpointContract> = {}): EndpointContract => ({
  accepts,
  produces,
  arity,
  ...extra,
});

const rows = (paths: string[], make: () => EndpointContract): Array<[string, EndpointContract]> =>
  paths.map((path) => [path, make()]);

const when = (param: string, matches: string[], fallback?: string): ContractCondition =>
  fallback === undefined ? { param, matches } : { param, matches, default: fallback };

const IMAGE_TO_PDF_EXTENSIONS = [
  'bmp', 'btf', 'btiff', 'cur', 'emf', 'gif', 'ico', 'j2c', 'j2k', 'jb2', 'jbig2', 'jp2', 'jpc', 'jpeg', 'jpf', 'jpg',
  'jpx', 'pbm', 'pcx', 'pgm', 'png', 'ppm', 'psb', 'psd', 'rle', 'svg', 'tf8', 'tif', 'tiff', 'wbmp', 'wbp', 'webp', 'wmf',
];
const MERGE_EXTENSIONS = ['pdf', 'png', 'jpg', 'jpeg', 'gif', 'bmp', 'tif', 'tiff', 'webp', 'svg', 'psd'];
const IMAGE_SCAN_EXTENSIONS = [
  'pdf', 'bmp', 'dib', 'gif', 'jpeg', 'jpg', 'jpe', 'jp2', 'png', 'webp', 'avif', 'pbm', 'pgm', 'ppm', 'pxm', 'pnm', 'pfm',
  'sr', 'ras', 'tiff', 'tif', 'hdr', 'pic',
];

// Paths without the leading "/api/v1/".
const CONTRACT_ROWS: Array<[string, EndpointContract]> = [
  ...rows(
    [
      'ai/tools/classify-and-label', 'convert/pdf/pdfa', 'convert/pdf/ua', 'filter/filter-contains-image',
      'filter/filter-contains-text', 'filter/filter-file-size', 'filter/filter-page-count', 'filter/filter-page-rotation',
      'filter/filter-page-size', 'general/booklet-imposition', 'general/crop', 'general/edit-table-of-contents',
      'general/edit-text', 'general/multi-page-layout', 'general/pdf-to-single-page', 'general/rearrange-pages',
      'general/remove-image-pdf', 'general/remove-pages', 'general/rotate-pdf', 'general/scale-pages',
      'integration/purview-apply-label', 'integration/purview-read-label', 'misc/add-attachments', 'misc/add-comments',
      'misc/add-image', 'misc/add-page-numbers', 'misc/add-stamp', 'misc/auto-rename', 'misc/batch-process-attachments',
      'misc/compress-pdf', 'misc/decompress-pdf', 'misc/delete-attachment', 'misc/flatten', 'misc/flatten-portfolio',
      'misc/rename-attachment', 'misc/repair', 'misc/replace-invert-pdf', 'misc/scanner-effect', 'misc/unlock-pdf-forms',
      'misc/update-metadata', 'security/add-watermark', 'security/auto-redact', 'security/cert-sign', 'security/redact',
      'security/redact-execute', 'security/remove-cert-sign', 'security/sanitize-pdf', 'security/timestamp-pdf',
      'security/validate-compliance',
    ],
    () => row([PDF], PDF, 'SISO'),
  ),
  ...rows(
    [
      'general/split-by-size-or-count', 'general/split-for-poster-print', 'general/split-pages', 'general/split-pdf-by-chapters',
      'general/split-pdf-by-sections', 'misc/auto-split-pdf', 'misc/remove-blanks',
    ],
    () => row([PDF], PDF, 'SIMO'),
  ),
  ['general/overlay-pdfs', row([PDF], PDF, 'MISO')],
  ...rows(
    [
      'general/extract-bookmarks', 'misc/list-attachments', 'security/accessibility-report', 'security/get-info-on-pdf',
      'security/validate-signature', 'security/verify-pdf',
    ],
    () => row([PDF], JSON_KIND, 'SISO'),
  ),
  ...rows(['convert/pdf/html', 'misc/extract-attachments'], () => row([PDF], ZIP, 'SISO')),
  ['convert/pdf/cbr', row([PDF], FileKind.CBR, 'SISO')],
  ['convert/pdf/cbz', row([PDF], FileKind.CBZ, 'SISO')],
  ['convert/pdf/epub', row([PDF], FileKind.EBOOK, 'SISO')],
  ['convert/pdf/markdown', row([PDF], FileKind.MARKDOWN, 'SISO')],
  ['convert/pdf/presentation', row([PDF], FileKind.PPT, 'SISO')],
  ['convert/pdf/word', row([PDF], FileKind.WORD, 'SISO')],
  ['convert/pdf/xlsx', row([PDF], FileKind.EXCEL, 'SISO')],
  ['convert/pdf/xml', row([PDF], FileKind.XML, 'SISO')],
  ['misc/show-javascript', row([PDF], FileKind.JAVASCRIPT, 'SISO')],
  ['misc/extract-single-attachment', row([PDF], ANY, 'SISO')],
  ['convert/pdf/csv', row([PDF], FileKind.CSV, 'SIMO')],
  ['misc/extract-images', row([PDF], IMAGE, 'SIMO')],
  ['convert/ebook/pdf', row([FileKind.EBOOK], PDF, 'SISO')],
  ['convert/eml/pdf', row([FileKind.EMAIL], PDF, 'SISO')],
  ['convert/file/pdf', row([ANY], PDF, 'SISO')],
  ['convert/url/pdf', row([FileKind.NONE], PDF, 'SISO')],
  ['convert/vector/pdf', row([FileKind.POSTSCRIPT], PDF, 'SISO')],
  ['misc/create-portfolio', row([ANY], PDF, 'MISO')],
  ['integration/external-api-call', row([ANY], ANY, 'SISO')],
  ['security/remove-password', row([PDF, PDF_ENCRYPTED], PDF, 'SISO')],
  ['convert/cbr/pdf', row([FileKind.CBR], PDF, 'SISO', { inputExtensions: ['cbr', 'rar'] })],
  ['convert/cbz/pdf', row([FileKind.CBZ], PDF, 'SISO', { inputExtensions: ['cbz', 'zip'] })],
  ['convert/html/pdf', row([FileKind.HTML, ZIP], PDF, 'SISO', { inputExtensions: ['html', 'zip'] })],
  ['convert/markdown/pdf', row([FileKind.MARKDOWN, ZIP], PDF, 'SISO', { inputExtensions: ['md', 'zip'] })],
  ['convert/img/pdf', row([IMAGE], PDF, 'MISO', { inputExtensions: IMAGE_TO_PDF_EXTENSIONS })],
  [
    'convert/svg/pdf',
    row([IMAGE], PDF, 'MIMO', {
      inputExtensions: ['svg'],
      cases: [{ when: [when('combineIntoSinglePdf', ['true'], 'false')], produces: PDF, arity: 'MISO' }],
    }),
  ],
  ['general/merge-pdfs', row([PDF, IMAGE], PDF, 'MISO', { inputExtensions: MERGE_EXTENSIONS })],
  ['misc/extract-image-scans', row([PDF, IMAGE], IMAGE, 'SIMO', { inputExtensions: IMAGE_SCAN_EXTENSIONS })],
  [
    'convert/pdf/img',
    row([PDF], IMAGE, 'SIMO', {
      cases: [{ when: [when('singleOrMultiple', ['single'], 'multiple')], produces: IMAGE, arity: 'SISO' }],
    }),
  ],
  [
    'convert/pdf/text',
    row([PDF], FileKind.TEXT, 'SISO', {
      cases: [{ when: [when('outputFormat', ['rtf'])], produces: FileKind.WORD, arity: 'SISO' }],
    }),
  ],
  [
    'convert/pdf/vector',
    row([PDF], IMAGE, 'SISO', {
      cases: [
        { when: [when('outputFormat', ['ps'], 'eps')], produces: FileKind.POSTSCRIPT, arity: 'SISO' },
        { when: [when('outputFormat', ['pcl'], 'eps')], produces: FileKind.PCL, arity: 'SISO' },
        { when: [when('outputFormat', ['xps'], 'eps')], produces: FileKind.XPS, arity: 'SISO' },
      ],
    }),
  ],
  [
    'docparse/ingest',
    row([PDF], PDF, 'SIMO', {
      cases: [
        {
          when: [when('includeOriginal', ['false'], 'true'), when('exportMarkdown', ['false'], 'false')],
          produces: JSON_KIND,
          arity: 'SIMO',
        },
        {
          when: [when('includeOriginal', ['false'], 'true'), when('exportChunksJsonl', ['false'], 'false')],
          produces: FileKind.MARKDOWN,
          arity: 'SIMO',
        },
        {
          when: [
            when('includeOriginal', ['false'], 'true'),
            when('exportMarkdown', ['true'], 'false'),
            when('exportChunksJsonl', ['true'], 'false'),
          ],
          produces: ANY,
          arity: 'SIMO',
        },
      ],
    }),
  ],
  [
    'form/form-detection/detect',
    row([PDF], PDF, 'SISO', { cases: [{ when: [when('applyToPdf', ['false'])], produces: JSON_KIND, arity: 'SISO' }] }),
  ],
  [
    'misc/auto-rotate-pdf',
    row([PDF], PDF, 'SISO', { cases: [{ when: [when('dryRun', ['true'], 'false')], produces: JSON_KIND, arity: 'SISO' }] }),
  ],
  [
    'misc/ocr-pdf',
    row([PDF], PDF, 'SISO', { cases: [{ when: [when('sidecar', ['true'], 'false')], produces: ZIP, arity: 'SISO' }] }),
  ],
  [
    'security/add-password',
    row([PDF], PDF_ENCRYPTED, 'SISO', {
      cases: [{ when: [when('password', [''], ''), when('ownerPassword', [''], '')], produces: PDF, arity: 'SISO' }],
    }),
  ],
];

export const API_PREFIX = '/api/v1/';

/** The contract, keyed by full path. A map, so only the table's own paths are ever found. */
export const ENDPOINT_CONTRACT: ReadonlyMap<string, EndpointContract> = new Map(
  CONTRACT_ROWS.map(([path, contract]) => [API_PREFIX + path, Object.freeze(contract)]),
);

export function lookupEndpointContract(path: string | null | undefined): EndpointContract | undefined {
  if (typeof path !== 'string') return undefined;
  return ENDPOINT_CONTRACT.get(path);
}

/** What a request with these parameters produces: the first case whose conditions all hold, else the row's own. */
export function resolveEndpointOutput(
  contract: EndpointContract,
  params: Record<string, unknown> = {},
): { produces: FileKind; arity: Arity } {
  const valueOf = (condition: ContractCondition): string | undefined => {
    const value = params[condition.param];
    if (value === undefined || value === null) return condition.default;
    return String(value);
  };
  for (const option of contract.cases ?? []) {
    if (option.when.every((condition) => {
      const value = valueOf(condition);
      return value !== undefined && condition.matches.includes(value);
    })) {
      return { produces: option.produces, arity: option.arity };
    }
  }
  return { produces: contract.produces, arity: contract.arity };
}

/** A file or a stub: a stub may know from its page metadata that the file is encrypted. */
export interface FileLikeForKinds {
  name?: string;
  type?: string;
  processedFile?: { isEncrypted?: boolean } | null;
}

export function getFileKinds(file: FileLikeForKinds): FileKind[] {
  if (file.processedFile?.isEncrypted) return [PDF_ENCRYPTED];
  if (looksLikePdf(file)) return [PDF];
  const extension = getFileExtension(file.name);
  if (!extension) return [];
  // The helper reads "jpeg" as "jpg"; the kind table lists both.
  return FILE_KIND_EXTENSIONS.filter(([, extensions]) => extensions.includes(extension)).map(([kind]) => kind);
}

/** Whether a run on `path` may take the file. */
export function isFileEligible(path: string | null | undefined, file: FileLikeForKinds): boolean {
  const contract = lookupEndpointContract(path);
  const kinds = getFileKinds(file);
  if (kinds.includes(PDF_ENCRYPTED)) {
    return !!contract && (contract.accepts.includes(PDF_ENCRYPTED) || contract.accepts.includes(ANY));
  }
  if (!contract || contract.accepts.includes(ANY)) return true;
  if (contract.inputExtensions) return contract.inputExtensions.includes(getFileExtension(file.name));
  return kinds.some((kind) => contract.accepts.includes(kind));
}
