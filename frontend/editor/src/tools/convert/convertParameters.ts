// The convert tool's settings, their defaults, and the request fields each pair of formats sends.

import {
  EBOOK_EXTENSIONS,
  getEndpointName,
  IMAGE_EXTENSIONS,
  isValidPair,
  isFileSource,
  type SmartDetectionType,
} from './convertTable';

export interface ImageOptions {
  colorType: 'color' | 'grayscale' | 'blackwhite';
  dpi: number;
  singleOrMultiple: 'multiple' | 'single';
  fitOption: 'maintainAspectRatio' | 'fitDocumentToPage' | 'fillPage';
  autoRotate: boolean;
  combineImages: boolean;
}

export interface ConvertParameters {
  fromExtension: string;
  toExtension: string;
  imageOptions: ImageOptions;
  htmlOptions: { zoomLevel: number };
  emailOptions: { includeAttachments: boolean; maxAttachmentSizeMB: number; downloadHtml: boolean; includeAllRecipients: boolean };
  pdfaOptions: { outputFormat: string; strict: boolean };
  pdfUaOptions: { profile: 'ua1' | 'ua2'; language: string; overrideLanguage: boolean; title: string; embedFonts: boolean; altText: string };
  pdfxOptions: { outputFormat: string };
  cbrOptions: { optimizeForEbook: boolean };
  cbzOptions: { optimizeForEbook: boolean };
  pdfToCbrOptions: { dpi: number };
  cbzOutputOptions: { dpi: number };
  ebookOptions: { embedAllFonts: boolean; includeTableOfContents: boolean; includePageNumbers: boolean; optimizeForEbook: boolean };
  epubOptions: { detectChapters: boolean; targetDevice: 'TABLET_PHONE_IMAGES' | 'KINDLE_EINK_TEXT'; outputFormat: 'EPUB' | 'AZW3' };
  isSmartDetection: boolean;
  smartDetectionType: SmartDetectionType;
  /** Absent until the user sets it. */
  useVantorelOfficeConvert?: boolean;
}

export const defaultImageOptions: ImageOptions = {
  colorType: 'color',
  dpi: 300,
  singleOrMultiple: 'multiple',
  fitOption: 'maintainAspectRatio',
  autoRotate: true,
  combineImages: true,
};

export const defaultConvertParameters: ConvertParameters = {
  fromExtension: '',
  toExtension: '',
  imageOptions: defaultImageOptions,
  htmlOptions: { zoomLevel: 1 },
  emailOptions: { includeAttachments: true, maxAttachmentSizeMB: 10, downloadHtml: false, includeAllRecipients: false },
  pdfaOptions: { outputFormat: 'pdfa-2b', strict: false },
  pdfUaOptions: { profile: 'ua1', language: 'en-GB', overrideLanguage: false, title: '', embedFonts: true, altText: '' },
  pdfxOptions: { outputFormat: 'pdfx' },
  cbrOptions: { optimizeForEbook: false },
  cbzOptions: { optimizeForEbook: false },
  pdfToCbrOptions: { dpi: 150 },
  cbzOutputOptions: { dpi: 150 },
  ebookOptions: { embedAllFonts: false, includeTableOfContents: false, includePageNumbers: false, optimizeForEbook: false },
  epubOptions: { detectChapters: true, targetDevice: 'TABLET_PHONE_IMAGES', outputFormat: 'EPUB' },
  isSmartDetection: false,
  smartDetectionType: 'none',
};

/** Both formats set and the target allowed for the source. */
export function validateConvertParameters(p: ConvertParameters): boolean {
  return isValidPair(p.fromExtension, p.toExtension);
}

const OFFICE_TO_PDF_SOURCES = ['doc', 'docx', 'odt', 'rtf', 'txt', 'xls', 'xlsx', 'ods', 'csv', 'ppt', 'pptx', 'odp'];
const OFFICE_ENDPOINTS = ['pdf-to-word', 'pdf-to-presentation', 'pdf-to-text', 'pdf-to-xlsx'];

/** Whether the pair runs through the office converter (the built-in converter switch applies to it). */
export function isOfficeConversion(p: ConvertParameters): boolean {
  const name = getEndpointName(p);
  if (name === 'file-to-pdf') return OFFICE_TO_PDF_SOURCES.includes(p.fromExtension);
  return name !== null && OFFICE_ENDPOINTS.includes(name);
}

const isImageSource = (from: string) => from === 'image' || IMAGE_EXTENSIONS.includes(from);

/** The request fields of a run (the files go under "fileInput" beside them). */
export function convertRequestFields(p: ConvertParameters, fileCount = 1): Record<string, unknown> {
  const fields: Record<string, unknown> = {};
  if (p.useVantorelOfficeConvert !== undefined && isOfficeConversion(p)) {
    fields.useVantorelOfficeConvert = p.useVantorelOfficeConvert;
  }
  const from = isFileSource(p.fromExtension) ? 'any' : p.fromExtension;
  const to = p.toExtension;
  const web = from === 'html' || from === 'zip' || (p.isSmartDetection && p.smartDetectionType === 'web');
  const imagesIn = isImageSource(from) || (p.isSmartDetection && p.smartDetectionType === 'images');
  const img = p.imageOptions;
  if (IMAGE_EXTENSIONS.includes(to)) {
    Object.assign(fields, { imageFormat: to, colorType: img.colorType, dpi: img.dpi, singleOrMultiple: img.singleOrMultiple });
  } else if (from === 'pdf' && ['docx', 'odt', 'pptx', 'odp', 'txt', 'rtf'].includes(to)) {
    fields.outputFormat = to;
  } else if (imagesIn && to === 'pdf') {
    Object.assign(fields, { fitOption: img.fitOption, colorType: img.colorType, autoRotate: img.autoRotate });
  } else if (from === 'svg' && to === 'pdf') {
    fields.combineIntoSinglePdf = img.combineImages;
  } else if (web && to === 'pdf') {
    fields.zoom = p.htmlOptions.zoomLevel;
  } else if ((from === 'eml' || from === 'msg') && to === 'pdf') {
    Object.assign(fields, p.emailOptions);
  } else if (from === 'pdf' && to === 'pdfa') {
    Object.assign(fields, { outputFormat: p.pdfaOptions.outputFormat, strict: p.pdfaOptions.strict });
  } else if (from === 'pdf' && to === 'pdfua') {
    const ua = p.pdfUaOptions;
    Object.assign(fields, { profile: ua.profile, language: ua.language, overrideLanguage: ua.overrideLanguage, embedFonts: ua.embedFonts });
    if (ua.title.trim()) fields.title = ua.title.trim();
    // Image descriptions belong to one document: they are only sent with a single file.
    if (ua.altText.trim() && fileCount <= 1) fields.altText = ua.altText.trim();
  } else if (from === 'pdf' && to === 'pdfx') {
    fields.outputFormat = p.pdfxOptions.outputFormat || 'pdfx';
  } else if (from === 'pdf' && (to === 'csv' || to === 'xlsx')) {
    fields.pageNumbers = 'all';
  } else if (from === 'cbr' && to === 'pdf') {
    fields.optimizeForEbook = p.cbrOptions.optimizeForEbook;
  } else if (from === 'pdf' && to === 'cbr') {
    fields.dpi = p.pdfToCbrOptions.dpi;
  } else if (from === 'cbz' && to === 'pdf') {
    fields.optimizeForEbook = p.cbzOptions.optimizeForEbook;
  } else if (from === 'pdf' && to === 'cbz') {
    fields.dpi = p.cbzOutputOptions?.dpi ?? 150;
  } else if (EBOOK_EXTENSIONS.includes(from) && to === 'pdf') {
    Object.assign(fields, p.ebookOptions);
  } else if (from === 'pdf' && (to === 'epub' || to === 'azw3')) {
    const e = p.epubOptions;
    fields.detectChapters = e.detectChapters;
    fields.targetDevice = e.targetDevice;
    fields.outputFormat = e.outputFormat ?? (to === 'azw3' ? 'AZW3' : 'EPUB');
  }
  return fields;
}

/** The parameters with a new source: target kept or chosen, every option group and smart detection reset. */
export function withSource(p: ConvertParameters, from: string, keepTo: (from: string, to: string) => string): ConvertParameters {
  return {
    ...defaultConvertParameters,
    useVantorelOfficeConvert: p.useVantorelOfficeConvert,
    fromExtension: from,
    toExtension: keepTo(from, ''),
  };
}

/** The parameters with a new target: the image, email, PDF/A, PDF/X and comic options reset. */
export function withTarget(p: ConvertParameters, to: string): ConvertParameters {
  const d = defaultConvertParameters;
  return {
    ...p,
    toExtension: to,
    imageOptions: d.imageOptions,
    emailOptions: d.emailOptions,
    pdfaOptions: d.pdfaOptions,
    pdfxOptions: to === 'pdfx' ? { outputFormat: 'pdfx-3' } : d.pdfxOptions,
    cbrOptions: d.cbrOptions,
    cbzOptions: d.cbzOptions,
    pdfToCbrOptions: d.pdfToCbrOptions,
    cbzOutputOptions: d.cbzOutputOptions,
  };
}
