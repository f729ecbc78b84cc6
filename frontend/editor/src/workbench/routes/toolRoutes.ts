/** Addresses that name a tool, besides the canonical path of each tool. */
const ALIASES: Record<string, readonly string[]> = {
  merge: ['/merge', '/merge-pdfs'],
  certSign: ['/cert-sign', '/manage-signatures'],
  annotate: ['/annotate', '/annotations'],
  watermark: ['/watermark', '/add-watermark'],
  addStamp: ['/add-stamp', '/stamp'],
  sanitize: ['/sanitize', '/sanitize-pdf'],
  unlockPDFForms: ['/unlock-pdf-forms'],
  getPdfInfo: ['/get-pdf-info', '/get-info-on-pdf'],
  read: ['/read', '/view-pdf'],
  rotate: ['/rotate', '/rotate-pdf'],
  split: [
    '/split',
    '/split-pdfs',
    '/auto-split-pdf',
    '/auto-size-split-pdf',
    '/split-by-size-or-count',
    '/split-pdf-by-sections',
    '/split-pdf-by-chapters',
  ],
  reorganizePages: ['/reorganize-pages', '/pdf-organizer'],
  pageLayout: ['/page-layout', '/multi-page-layout'],
  pdfToSinglePage: ['/pdf-to-single-page', '/single-large-page'],
  extractPages: ['/extract-pages', '/extract-page'],
  removeImage: ['/remove-image', '/remove-image-pdf'],
  removeCertSign: ['/remove-cert-sign', '/remove-certificate-sign'],
  automate: ['/automate', '/pipeline'],
  scannerImageSplit: ['/scanner-image-split', '/extract-image-scans'],
  overlayPdfs: ['/overlay-pdfs', '/overlay-pdf'],
  replaceColor: ['/replace-color-pdf', '/replace-and-invert-color-pdf'],
  showJS: ['/show-js', '/show-javascript'],
  compress: ['/compress', '/compress-pdf'],
  convert: [
    '/convert',
    '/convert-pdf',
    '/file-to-pdf',
    '/eml-to-pdf',
    '/html-to-pdf',
    '/markdown-to-pdf',
    '/pdf-to-csv',
    '/pdf-to-xlsx',
    '/pdf-to-img',
    '/pdf-to-markdown',
    '/pdf-to-pdfa',
    '/pdf-to-word',
    '/pdf-to-xml',
    '/cbr-to-pdf',
    '/pdf-to-cbr',
    '/cbz-to-pdf',
    '/pdf-to-cbz',
    '/img-to-pdf',
    '/pdf-to-presentation',
    '/pdf-to-text',
    '/pdf-to-html',
  ],
  ocr: ['/ocr', '/ocr-pdf'],
  redact: ['/redact', '/auto-redact'],
};

/** Tools whose only table entry is their canonical path. */
const CANONICAL_ONLY = [
  'pdfTextEditor', 'multiTool', 'sign', 'addText', 'addImage', 'addPassword', 'flatten', 'changePermissions',
  'validateSignature', 'changeMetadata', 'editTableOfContents', 'crop', 'scalePages', 'addPageNumbers',
  'bookletImposition', 'addAttachments', 'createPortfolio', 'extractImages', 'removePages', 'removeBlanks',
  'removeAnnotations', 'removePassword', 'autoRename', 'adjustContrast', 'repair', 'devApi', 'compare',
];

/** "/" and the id with each capital turned into "-" and the lower-case letter. */
export function canonicalToolPath(toolId: string): string {
  return '/' + toolId.replace(/[A-Z]/g, (c) => '-' + c.toLowerCase());
}

/** Path to tool id. */
export const toolRouteAliases: Readonly<Record<string, string>> = Object.freeze(
  Object.fromEntries([
    ...Object.entries(ALIASES).flatMap(([id, paths]) => paths.map((p) => [p, id] as const)),
    ...CANONICAL_ONLY.map((id) => [canonicalToolPath(id), id] as const),
  ]),
);

export interface RouteLocation {
  pathname: string;
  search: string;
}

type Registry = Record<string, unknown>;

/** The tool an address names: an alias, a canonical path, or the `tool` query parameter; null otherwise. */
export function resolveToolRoute(tools: Registry, location: RouteLocation, isValidId: (id: string) => boolean = () => true): string | null {
  const aliased = toolRouteAliases[location.pathname];
  if (aliased && tools[aliased]) return aliased;
  for (const id of Object.keys(tools)) {
    if (isValidId(id) && canonicalToolPath(id) === location.pathname) return id;
  }
  const fromQuery = new URLSearchParams(location.search).get('tool');
  if (fromQuery && isValidId(fromQuery) && tools[fromQuery]) return fromQuery;
  return null;
}

function withQueryWithoutTool(path: string, search: string): string {
  const params = new URLSearchParams(search);
  params.delete('tool');
  const query = params.toString();
  return query ? `${path}?${query}` : path;
}

/**
 * The address to go to when `toolId` is selected (null: no tool), keeping the query except `tool`.
 * Null when the address already is that, or when the tool is not in the registry.
 */
export function toolRoutePath(toolId: string | null, location: RouteLocation, tools?: Registry): string | null {
  if (toolId !== null && tools && !tools[toolId]) {
    console.warn(`Tool ${toolId} not found in registry`);
    return null;
  }
  const target = withQueryWithoutTool(toolId === null ? '/' : canonicalToolPath(toolId), location.search);
  const current = location.pathname + (location.search && location.search !== '?' ? location.search : '');
  return target === current ? null : target;
}
