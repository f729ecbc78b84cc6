// The fixed facts of every tool the workbench offers: place in the picker, file limit, the server
// endpoints that decide its availability, the view it opens and whether Automate can use it.

export type ToolCategoryId = 'recommendedTools' | 'standardTools' | 'advancedTools';

export type SubcategoryId =
  | 'ai'
  | 'signing'
  | 'documentSecurity'
  | 'verification'
  | 'documentReview'
  | 'pageFormatting'
  | 'extraction'
  | 'removal'
  | 'automation'
  | 'general'
  | 'advancedFormatting'
  | 'developerTools';

/** How Automate uses a tool: with a settings pane, without one, or not at all. */
export type AutomateUse = 'pane' | 'yes' | 'no';

export interface ToolCatalogRow {
  id: string;
  icon: string;
  categoryId: ToolCategoryId;
  subcategoryId: SubcategoryId;
  /** -1 = any number; absent = no limit. */
  maxFiles?: number;
  endpoints: string[];
  workbench?: 'pageEditor' | 'viewer';
  /** The tool has a settings panel (built or still to come). */
  hasPanel: boolean;
  automate: AutomateUse;
}

export const SUBCATEGORY_ORDER: readonly SubcategoryId[] = [
  'ai',
  'signing',
  'documentSecurity',
  'verification',
  'documentReview',
  'pageFormatting',
  'extraction',
  'removal',
  'automation',
  'general',
  'advancedFormatting',
  'developerTools',
];

const SUBCATEGORY_LOOK: Record<SubcategoryId, { color: string; icon: string }> = {
  ai: { color: 'var(--category-color-automation)', icon: 'wrench' },
  signing: { color: 'var(--category-color-signing)', icon: 'pen-tool' },
  documentSecurity: { color: 'var(--category-color-security)', icon: 'shield' },
  verification: { color: 'var(--category-color-verification)', icon: 'shield-check' },
  documentReview: { color: 'var(--category-color-general)', icon: 'message-square-text' },
  pageFormatting: { color: 'var(--category-color-formatting)', icon: 'rows-3' },
  extraction: { color: 'var(--category-color-extraction)', icon: 'download' },
  removal: { color: 'var(--category-color-removal)', icon: 'trash' },
  automation: { color: 'var(--category-color-automation)', icon: 'bot' },
  general: { color: 'var(--category-color-general)', icon: 'wrench' },
  advancedFormatting: { color: 'var(--category-color-formatting)', icon: 'sliders-horizontal' },
  developerTools: { color: 'var(--category-color-developer)', icon: 'code' },
};

export const UNKNOWN_SUBCATEGORY_COLOR = '#7882FF';

/** The kit's glyph drawn for each subcategory icon name. */
const SUBCATEGORY_GLYPHS: Record<string, string> = {
  wrench: 'settings',
  'pen-tool': 'signature',
  shield: 'shield',
  'shield-check': 'shield-check',
  'message-square-text': 'message',
  'rows-3': 'layout-rows',
  download: 'download',
  trash: 'trash',
  bot: 'robot',
  'sliders-horizontal': 'adjustments-horizontal',
  code: 'code',
};

/** The registry glyph that draws a subcategory's icon. */
export const subcategoryGlyph = (icon: string) => SUBCATEGORY_GLYPHS[icon] ?? 'settings';

/** Colour and icon of a subcategory heading; unknown ones get the wrench and the fallback colour. */
export function subcategoryLook(id: string): { color: string; icon: string } {
  return (SUBCATEGORY_LOOK as Record<string, { color: string; icon: string }>)[id] ?? { color: UNKNOWN_SUBCATEGORY_COLOR, icon: 'wrench' };
}

export const SUPER_TOOL_IDS: readonly string[] = ['multiTool', 'read', 'automate'];
export const LINK_TOOL_IDS: readonly string[] = ['devApi'];
/** The only tool that is never listed in the picker or search. */
export const HIDDEN_TOOL_IDS: readonly string[] = ['classify'];
export const DEV_API_LINK = '/swagger-ui/index.html';

/** The input extensions `convert` and `automate` accept. */
export const CONVERT_SUPPORTED_FORMATS: readonly string[] = [
  'doc', 'docx', 'dot', 'dotx', 'csv', 'xls', 'xlsx', 'xlt', 'xltx', 'slk', 'dif', 'ppt', 'pptx', 'odt', 'ott', 'ods',
  'ots', 'odp', 'otp', 'odg', 'otg', 'txt', 'text', 'xml', 'rtf', 'html', 'lwp', 'md', 'json', 'bmp', 'gif', 'jpeg',
  'jpg', 'png', 'tif', 'tiff', 'pbm', 'pgm', 'ppm', 'ras', 'xbm', 'xpm', 'svg', 'svm', 'wmf', 'webp', 'sda', 'sdc',
  'sdd', 'sdw', 'stc', 'std', 'sti', 'stw', 'sxd', 'sxg', 'sxi', 'sxw', 'eml', 'msg', 'epub', 'mobi', 'azw3', 'fb2',
  'zip', 'cbr', 'cbz', 'dbf', 'fods', 'vsd', 'vor', 'vor3', 'vor4', 'uop', 'pct', 'ps', 'pdf',
];

const ANY = -1;

const row = (
  id: string,
  icon: string,
  categoryId: ToolCategoryId,
  subcategoryId: SubcategoryId,
  maxFiles: number | undefined,
  endpoints: string[],
  workbench: ToolCatalogRow['workbench'],
  hasPanel: boolean,
  automate: AutomateUse,
): ToolCatalogRow => ({ id, icon, categoryId, subcategoryId, maxFiles, endpoints, workbench, hasPanel, automate });

const R = 'recommendedTools';
const S = 'standardTools';
const A = 'advancedTools';

/** Every tool, in registry order. */
export const TOOL_CATALOG: readonly ToolCatalogRow[] = [
  row('pdfTextEditor', 'file-pencil', R, 'general', 1, [], undefined, true, 'no'),
  row('multiTool', 'apps', R, 'general', ANY, ['multi-tool'], 'pageEditor', false, 'no'),
  row('merge', 'git-merge', R, 'general', ANY, ['merge-pdfs'], undefined, true, 'pane'),
  row('certSign', 'certificate', S, 'signing', ANY, ['cert-sign'], undefined, true, 'pane'),
  row('timestampPdf', 'clock', S, 'signing', ANY, ['timestamp-pdf'], undefined, true, 'yes'),
  row('sign', 'signature', S, 'signing', undefined, ['sign'], undefined, true, 'no'),
  row('addText', 'typography', S, 'general', undefined, ['sign'], undefined, true, 'no'),
  row('addImage', 'photo-plus', S, 'general', undefined, ['add-image'], undefined, true, 'no'),
  row('annotate', 'highlight', S, 'general', undefined, ['view-pdf'], 'viewer', true, 'no'),
  row('addPassword', 'lock', S, 'documentSecurity', ANY, ['add-password'], undefined, true, 'pane'),
  row('watermark', 'droplet', S, 'documentSecurity', ANY, ['add-watermark'], undefined, true, 'pane'),
  row('addStamp', 'sticker', S, 'documentSecurity', ANY, ['add-stamp'], undefined, true, 'pane'),
  row('sanitize', 'eraser', S, 'documentSecurity', ANY, ['sanitize-pdf'], undefined, true, 'pane'),
  row('flatten', 'layers-union', S, 'documentSecurity', ANY, ['flatten'], undefined, true, 'pane'),
  row('unlockPDFForms', 'lock-open', S, 'documentSecurity', ANY, ['unlock-pdf-forms'], undefined, true, 'yes'),
  row('formFill', 'clipboard-list', S, 'general', undefined, ['form-fill'], 'viewer', true, 'no'),
  row('autoFormDetection', 'scan', S, 'automation', 1, ['form-detection'], undefined, true, 'pane'),
  row('changePermissions', 'key', S, 'documentSecurity', ANY, ['add-password'], undefined, true, 'pane'),
  row('getPdfInfo', 'info-circle', S, 'verification', 1, ['get-info-on-pdf'], undefined, true, 'no'),
  row('validateSignature', 'file-certificate', S, 'verification', ANY, ['validate-signature'], undefined, true, 'no'),
  row('read', 'book', S, 'documentReview', undefined, ['view-pdf'], 'viewer', false, 'no'),
  row('changeMetadata', 'file-settings', S, 'documentReview', ANY, ['update-metadata'], undefined, true, 'pane'),
  row('editTableOfContents', 'list-numbers', S, 'documentReview', 1, ['edit-table-of-contents'], undefined, true, 'no'),
  row('crop', 'crop', S, 'pageFormatting', ANY, ['crop'], undefined, true, 'pane'),
  row('rotate', 'rotate-clockwise', S, 'pageFormatting', ANY, ['rotate-pdf'], undefined, true, 'pane'),
  row('autoRotate', 'rotate', S, 'pageFormatting', ANY, ['auto-rotate-pdf'], undefined, true, 'pane'),
  row(
    'split', 'arrows-split', S, 'pageFormatting', undefined,
    ['split-pages', 'split-pdf-by-sections', 'split-by-size-or-count', 'split-pdf-by-chapters', 'auto-split-pdf', 'split-for-poster-print'],
    undefined, true, 'pane',
  ),
  row('reorganizePages', 'arrows-sort', S, 'pageFormatting', undefined, ['rearrange-pages'], undefined, true, 'pane'),
  row('scalePages', 'dimensions', S, 'pageFormatting', ANY, ['scale-pages'], undefined, true, 'pane'),
  row('addPageNumbers', 'list-numbers', S, 'pageFormatting', ANY, ['add-page-numbers'], undefined, true, 'pane'),
  row('pageLayout', 'layout-grid', S, 'pageFormatting', ANY, ['multi-page-layout'], undefined, true, 'pane'),
  row('bookletImposition', 'book-2', S, 'pageFormatting', undefined, ['booklet-imposition'], undefined, true, 'pane'),
  row('pdfToSinglePage', 'arrow-autofit-height', S, 'pageFormatting', ANY, ['pdf-to-single-page'], undefined, true, 'yes'),
  row(
    'addAttachments', 'file-plus', S, 'pageFormatting', 1,
    ['add-attachments', 'batch-process-attachments', 'list-attachments', 'extract-single-attachment'],
    undefined, true, 'pane',
  ),
  row('createPortfolio', 'folders', S, 'pageFormatting', ANY, ['create-portfolio'], undefined, true, 'pane'),
  row('extractPages', 'file-export', S, 'extraction', undefined, ['rearrange-pages'], undefined, true, 'pane'),
  row('extractImages', 'photo', S, 'extraction', ANY, ['extract-images'], undefined, true, 'pane'),
  row('removePages', 'file-minus', S, 'removal', 1, ['remove-pages'], undefined, true, 'pane'),
  row('removeBlanks', 'file-x', S, 'removal', 1, ['remove-blanks'], undefined, true, 'pane'),
  row('removeAnnotations', 'message-circle', S, 'removal', ANY, ['remove-annotations'], undefined, true, 'yes'),
  row('removeImage', 'photo', S, 'removal', ANY, ['remove-image-pdf'], undefined, true, 'yes'),
  row('removePassword', 'lock-open', S, 'removal', ANY, ['remove-password'], undefined, true, 'pane'),
  row('removeCertSign', 'certificate', S, 'removal', ANY, ['remove-cert-sign'], undefined, true, 'yes'),
  row('automate', 'robot', A, 'automation', ANY, ['automate'], undefined, true, 'yes'),
  row('autoRename', 'file-text', A, 'automation', ANY, ['auto-rename'], undefined, true, 'yes'),
  row('adjustContrast', 'contrast', A, 'advancedFormatting', ANY, ['adjust-contrast'], undefined, true, 'pane'),
  row('repair', 'lifebuoy', A, 'advancedFormatting', ANY, ['repair'], undefined, true, 'yes'),
  row('scannerImageSplit', 'scan', A, 'advancedFormatting', ANY, ['extract-image-scans'], undefined, true, 'pane'),
  row('overlayPdfs', 'layers-intersect', A, 'advancedFormatting', undefined, ['overlay-pdf'], undefined, true, 'pane'),
  row('replaceColor', 'palette', A, 'advancedFormatting', ANY, ['replace-invert-pdf'], undefined, true, 'pane'),
  row('showJS', 'code', A, 'developerTools', 1, ['show-javascript'], undefined, true, 'no'),
  row('devApi', 'api-app', A, 'developerTools', undefined, ['dev-api-docs'], undefined, false, 'no'),
  row('compare', 'git-compare', R, 'general', 2, ['compare'], undefined, true, 'no'),
  row('classify', 'tags', A, 'ai', ANY, ['classify-and-label'], undefined, false, 'yes'),
  row('compress', 'arrows-minimize', R, 'general', ANY, ['compress-pdf'], undefined, true, 'pane'),
  row(
    'convert', 'arrows-exchange', R, 'general', ANY,
    [
      'pdf-to-img', 'img-to-pdf', 'pdf-to-word', 'pdf-to-presentation', 'pdf-to-text', 'pdf-to-html', 'pdf-to-xml',
      'html-to-pdf', 'markdown-to-pdf', 'file-to-pdf', 'pdf-to-csv', 'pdf-to-xlsx', 'pdf-to-markdown', 'pdf-to-pdfa',
      'eml-to-pdf', 'pdf-to-epub',
    ],
    undefined, true, 'pane',
  ),
  row('ocr', 'scan', R, 'general', ANY, ['ocr-pdf'], undefined, true, 'pane'),
  row('redact', 'eye-off', R, 'general', ANY, ['auto-redact'], undefined, true, 'pane'),
];

/** Every endpoint name any tool asks about, in first-seen order. */
export const ALL_TOOL_ENDPOINTS: readonly string[] = [...new Set(TOOL_CATALOG.flatMap((r) => r.endpoints))];
