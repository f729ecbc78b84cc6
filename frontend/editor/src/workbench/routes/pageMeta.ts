import { routeMetadataFor } from './routeMetadata';

/** Preview image (under "/og_images/") per tool; other tools and no tool use "home". */
const OG_IMAGES: Record<string, string> = {
  certSign: 'certSign', sign: 'sign', addText: 'add-text', addPassword: 'add-password', removePassword: 'remove-password',
  removePages: 'remove', removeBlanks: 'remove-blank-pages', removeAnnotations: 'remove-annotations',
  removeImage: 'remove-image', changePermissions: 'change-permissions', watermark: 'add-watermark', sanitize: 'sanitize',
  split: 'split', merge: 'mergePdfs', convert: 'convert', ocr: 'ocr', addImage: 'add-image', rotate: 'rotate',
  annotate: 'annotate', scannerImageSplit: 'detect-split-scanned-photos', editTableOfContents: 'edit-table-of-contents',
  autoRename: 'auto-rename-pdf-file', pageLayout: 'multi-page-layout', scalePages: 'adjust-page-size-scale',
  adjustContrast: 'adjust-colors-contrast', crop: 'cropPdf', pdfToSinglePage: 'single-large-page', repair: 'repair',
  compare: 'compare', addPageNumbers: 'add-page-numbers', redact: 'redact', flatten: 'flatten',
  removeCertSign: 'remove-certificate-sign', unlockPDFForms: 'unlock-pdf-forms', compress: 'compress',
  extractPages: 'extract-pages', reorganizePages: 'reorganize-pages', extractImages: 'extract-images',
  addStamp: 'add-stamp', addAttachments: 'add-attachments', changeMetadata: 'change-metadata',
  overlayPdfs: 'overlay-pdfs', getPdfInfo: 'get-all-info-on-pdf', validateSignature: 'validate-pdf-signature',
  timestampPdf: 'timestamp-pdf', replaceColor: 'replace-and-invert-color', showJS: 'show-javascript',
  bookletImposition: 'booklet-imposition', pdfTextEditor: 'pdf-text-editor', formFill: 'form-fill',
  multiTool: 'multi-tool', read: 'read', automate: 'automate', devApi: 'dev-api',
};

export const ogImageName = (toolId: string | null) => (toolId && OG_IMAGES[toolId]) || 'home';

export interface PageMeta {
  title: string;
  description: string;
  tags: Record<string, string>;
}

/** Title, description and the link-preview tags of the workbench page. */
export function buildPageMeta(input: {
  appName: string;
  language: string;
  base: string;
  pathname: string;
  tool: { id: string; name: string; description: string } | null;
  appDescription: string;
}): PageMeta {
  const { appName, language, base, pathname, tool, appDescription } = input;
  // An English interface names a known address by the table's texts; otherwise the selected tool speaks for it.
  const row = routeMetadataFor(pathname, language);
  const title = row ? `${row.title} - ${appName}` : tool ? `${tool.name} - ${appName}` : appName;
  const description = row ? row.description : tool ? tool.description : appDescription;
  return {
    title,
    description,
    tags: {
      'og:site_name': 'Ludrin Rivor',
      'og:locale': language.replace(/-/g, '_'),
      'og:title': title,
      'og:description': description,
      'og:image': `${base}/og_images/${ogImageName(tool?.id ?? null)}.png`,
      'og:image:width': '1200',
      'og:image:height': '630',
      'og:url': row || tool ? `${base}${pathname}` : base,
      'og:type': 'website',
    },
  };
}

const DESCRIPTION_TAG: readonly ['name', string] = ['name', 'description'];
const PREVIEW_TAGS = [
  'og:site_name',
  'og:locale',
  'og:title',
  'og:description',
  'og:image',
  'og:image:width',
  'og:image:height',
  'og:url',
  'og:type',
].map((key) => ['property', key] as const);
const ALL_TAGS = [DESCRIPTION_TAG, ...PREVIEW_TAGS];

const findTag = (attr: string, key: string) => document.head.querySelector<HTMLMetaElement>(`meta[${attr}="${key}"]`);

/** Writes the description and preview tags into the document head. */
export function applyPageMeta(meta: PageMeta) {
  document.title = meta.title;
  const put = (attr: string, key: string, value: string) => {
    let tag = findTag(attr, key);
    if (!tag) {
      tag = document.createElement('meta');
      tag.setAttribute(attr, key);
      document.head.appendChild(tag);
    }
    tag.content = value;
  };
  put('name', 'description', meta.description);
  for (const [key, value] of Object.entries(meta.tags)) put('property', key, value);
}

/** The title and the description and preview tags as they are now (null: the tag is absent). */
export interface PageMetaSnapshot {
  title: string;
  tags: Array<{ attr: string; key: string; content: string | null }>;
}

export function snapshotPageMeta(): PageMetaSnapshot {
  return {
    title: document.title,
    tags: ALL_TAGS.map(([attr, key]) => ({ attr, key, content: findTag(attr, key)?.content ?? null })),
  };
}

/** Puts back what a snapshot saw: the title, each tag's content, and no tag where there was none. */
export function restorePageMeta(snapshot: PageMetaSnapshot) {
  document.title = snapshot.title;
  for (const { attr, key, content } of snapshot.tags) {
    const tag = findTag(attr, key);
    if (content === null) tag?.remove();
    else if (tag) tag.content = content;
    else {
      const made = document.createElement('meta');
      made.setAttribute(attr, key);
      made.content = content;
      document.head.appendChild(made);
    }
  }
}
