// The display texts of every tool: name, description and search words, each with its English default.
import type { TFunction } from 'i18next';

export interface ToolTexts {
  name: string;
  description: string;
  /** Comma-separated search words, when the tool has any. */
  tags?: string;
}

/** Texts of every tool id, in the language of `t`. */
export function toolTexts(t: TFunction): Record<string, ToolTexts> {
  return {
    pdfTextEditor: {
      name: t('home.pdfTextEditor.title', 'PDF Text Editor'),
      description: t('home.pdfTextEditor.desc', 'Edit the text and images of a PDF directly'),
      tags: t('home.pdfTextEditor.tags', 'edit, text, modify, change, words, typo'),
    },
    multiTool: {
      name: t('home.multiTool.title', 'PDF Multi Tool'),
      description: t('home.multiTool.desc', 'Merge, rotate, rearrange, split and remove pages in one place'),
      tags: t('home.multiTool.tags', 'pages, arrange, organise, page editor'),
    },
    merge: {
      name: t('home.merge.title', 'Merge'),
      description: t('home.merge.desc', 'Combine several PDFs into one'),
      tags: t('home.merge.tags', 'combine, join, unite, append'),
    },
    certSign: {
      name: t('home.certSign.title', 'Sign with Certificate'),
      description: t('home.certSign.desc', 'Sign a PDF with a certificate or key'),
      tags: t('home.certSign.tags', 'certificate, digital signature, PEM, P12, keystore'),
    },
    timestampPdf: {
      name: t('home.timestampPdf.title', 'Timestamp PDF'),
      description: t('home.timestampPdf.desc', 'Add a trusted timestamp to a PDF'),
      tags: t('home.timestampPdf.tags', 'timestamp, time, TSA, proof'),
    },
    sign: {
      name: t('home.sign.title', 'Sign'),
      description: t('home.sign.desc', 'Draw, type or upload a signature and place it on the page'),
      tags: t('home.sign.tags', 'signature, autograph, draw, initials'),
    },
    addText: {
      name: t('home.addText.title', 'Add Text'),
      description: t('home.addText.desc', 'Place free text anywhere on a page'),
      tags: t('home.addText.tags', 'text, type, write, label'),
    },
    addImage: {
      name: t('home.addImage.title', 'Add image'),
      description: t('home.addImage.desc', 'Place an image anywhere on a page'),
      tags: t('home.addImage.tags', 'image, picture, photo, logo, insert'),
    },
    annotate: {
      name: t('home.annotate.title', 'Annotate'),
      description: t('home.annotate.desc', 'Highlight, comment and draw on pages'),
      tags: t('home.annotate.tags', 'highlight, comment, note, markup, draw'),
    },
    addPassword: {
      name: t('home.addPassword.title', 'Add Password'),
      description: t('home.addPassword.desc', 'Encrypt a PDF with a password'),
      tags: t('home.addPassword.tags', 'password, encrypt, protect, secure, lock'),
    },
    watermark: {
      name: t('home.watermark.title', 'Add Watermark'),
      description: t('home.watermark.desc', 'Repeat a text or image watermark over every page'),
      tags: t('home.watermark.tags', 'watermark, text, image, brand, overlay'),
    },
    addStamp: {
      name: t('home.addStamp.title', 'Add Stamp to PDF'),
      description: t('home.addStamp.desc', 'Put a text or image stamp on chosen pages'),
      tags: t('home.addStamp.tags', 'stamp, mark, seal, approved'),
    },
    sanitize: {
      name: t('home.sanitize.title', 'Sanitize'),
      description: t('home.sanitize.desc', 'Remove scripts, embedded files, metadata and links'),
      tags: t('home.sanitize.tags', 'clean, purge, remove scripts, privacy'),
    },
    flatten: {
      name: t('home.flatten.title', 'Flatten'),
      description: t('home.flatten.desc', 'Turn forms and annotations into fixed page content'),
      tags: t('home.flatten.tags', 'flatten, forms, fixed, static'),
    },
    unlockPDFForms: {
      name: t('home.unlockPDFForms.title', 'Unlock PDF Forms'),
      description: t('home.unlockPDFForms.desc', 'Make read-only form fields editable again'),
      tags: t('home.unlockPDFForms.tags', 'forms, unlock, read-only, fields'),
    },
    formFill: {
      name: t('home.formFill.title', 'Form Editor'),
      description: t('home.formFill.desc', 'Fill in, create and edit form fields'),
    },
    autoFormDetection: {
      name: t('home.autoFormDetection.title', 'Auto Form Detection'),
      description: t('home.autoFormDetection.desc', 'Find fillable areas in a flat PDF and turn them into form fields'),
    },
    changePermissions: {
      name: t('home.changePermissions.title', 'Change Permissions'),
      description: t('home.changePermissions.desc', 'Allow or forbid printing, copying and editing'),
      tags: t('home.changePermissions.tags', 'permissions, restrict, print, copy, edit'),
    },
    getPdfInfo: {
      name: t('home.getPdfInfo.title', 'Get ALL Info on PDF'),
      description: t('home.getPdfInfo.desc', 'Show everything there is to know about a PDF'),
      tags: t('home.getPdfInfo.tags', 'info, details, properties, fonts, report'),
    },
    validateSignature: {
      name: t('home.validateSignature.title', 'Validate PDF Signature'),
      description: t('home.validateSignature.desc', 'Check the digital signatures and certificates of a PDF'),
      tags: t('home.validateSignature.tags', 'verify, validate, signature, certificate, trust'),
    },
    read: {
      name: t('home.read.title', 'Read'),
      description: t('home.read.desc', 'View, search and read PDFs'),
      tags: t('home.read.tags', 'view, open, read, display'),
    },
    changeMetadata: {
      name: t('home.changeMetadata.title', 'Change Metadata'),
      description: t('home.changeMetadata.desc', 'Change the title, author, dates and other properties'),
      tags: t('home.changeMetadata.tags', 'metadata, title, author, properties'),
    },
    editTableOfContents: {
      name: t('home.editTableOfContents.title', 'Edit Table of Contents'),
      description: t('home.editTableOfContents.desc', 'Add and edit the bookmarks of a PDF'),
      tags: t('home.editTableOfContents.tags', 'bookmarks, outline, contents, chapters'),
    },
    crop: {
      name: t('home.crop.title', 'Crop PDF'),
      description: t('home.crop.desc', 'Cut the pages down to an area'),
      tags: t('home.crop.tags', 'trim, cut, resize, margins, shrink'),
    },
    rotate: {
      name: t('home.rotate.title', 'Rotate'),
      description: t('home.rotate.desc', 'Turn pages by a quarter turn'),
      tags: t('home.rotate.tags', 'turn, flip, orientation, landscape, portrait'),
    },
    autoRotate: {
      name: t('home.autoRotate.title', 'Auto Rotate'),
      description: t('home.autoRotate.desc', 'Turn pages upright from the direction of their text'),
      tags: t('home.autoRotate.tags', 'upright, straighten, orientation, scans'),
    },
    split: {
      name: t('home.split.title', 'Split'),
      description: t('home.split.desc', 'Split a PDF into several documents'),
      tags: t('home.split.tags', 'divide, separate, break, pages, chapters'),
    },
    reorganizePages: {
      name: t('home.reorganizePages.title', 'Reorganize Pages'),
      description: t('home.reorganizePages.desc', 'Rearrange, duplicate or reverse pages'),
      tags: t('home.reorganizePages.tags', 'reorder, rearrange, sort, move, order'),
    },
    scalePages: {
      name: t('home.scalePages.title', 'Adjust page size/scale'),
      description: t('home.scalePages.desc', 'Change the page size and scale the content'),
      tags: t('home.scalePages.tags', 'resize, scale, A4, letter, size'),
    },
    addPageNumbers: {
      name: t('home.addPageNumbers.title', 'Add Page Numbers'),
      description: t('home.addPageNumbers.desc', 'Number the pages of a document'),
      tags: t('home.addPageNumbers.tags', 'numbers, numbering, pagination, footer'),
    },
    pageLayout: {
      name: t('home.pageLayout.title', 'Multi-Page Layout'),
      description: t('home.pageLayout.desc', 'Put several pages on one sheet'),
      tags: t('home.pageLayout.tags', 'n-up, pages per sheet, layout, grid'),
    },
    bookletImposition: {
      name: t('home.bookletImposition.title', 'Booklet Imposition'),
      description: t('home.bookletImposition.desc', 'Arrange pages for printing and folding as a booklet'),
      tags: t('home.bookletImposition.tags', 'booklet, imposition, fold, print, saddle stitch'),
    },
    pdfToSinglePage: {
      name: t('home.pdfToSinglePage.title', 'PDF to Single Large Page'),
      description: t('home.pdfToSinglePage.desc', 'Join all pages into one long page'),
      tags: t('home.pdfToSinglePage.tags', 'single page, long, join, continuous'),
    },
    addAttachments: {
      name: t('home.addAttachments.title', 'Manage Attachments'),
      description: t('home.addAttachments.desc', 'Add, list and extract files embedded in a PDF'),
      tags: t('home.addAttachments.tags', 'attachments, embed, files, extract'),
    },
    createPortfolio: {
      name: t('home.createPortfolio.title', 'Create Portfolio'),
      description: t('home.createPortfolio.desc', 'Bundle several files into one PDF portfolio'),
      tags: t('home.createPortfolio.tags', 'portfolio, bundle, package, collection'),
    },
    extractPages: {
      name: t('home.extractPages.title', 'Extract Pages'),
      description: t('home.extractPages.desc', 'Copy chosen pages into a new document'),
      tags: t('home.extractPages.tags', 'extract, select, pick, pages, copy'),
    },
    extractImages: {
      name: t('home.extractImages.title', 'Extract Images'),
      description: t('home.extractImages.desc', 'Save the images of a PDF as image files'),
      tags: t('home.extractImages.tags', 'images, pictures, export, save'),
    },
    removePages: {
      name: t('home.removePages.title', 'Remove Pages'),
      description: t('home.removePages.desc', 'Delete chosen pages'),
      tags: t('home.removePages.tags', 'delete, remove, pages, drop'),
    },
    removeBlanks: {
      name: t('home.removeBlanks.title', 'Remove Blank pages'),
      description: t('home.removeBlanks.desc', 'Find and delete empty pages'),
      tags: t('home.removeBlanks.tags', 'blank, empty, white, pages, delete'),
    },
    removeAnnotations: {
      name: t('home.removeAnnotations.title', 'Remove Annotations'),
      description: t('home.removeAnnotations.desc', 'Remove comments, highlights and other annotations'),
      tags: t('home.removeAnnotations.tags', 'annotations, comments, highlights, clean'),
    },
    removeImage: {
      name: t('home.removeImage.title', 'Remove image'),
      description: t('home.removeImage.desc', 'Remove every image from a PDF'),
      tags: t('home.removeImage.tags', 'images, pictures, remove, text only'),
    },
    removePassword: {
      name: t('home.removePassword.title', 'Remove Password'),
      description: t('home.removePassword.desc', 'Remove the password protection of a PDF'),
      tags: t('home.removePassword.tags', 'unlock, decrypt, password, open'),
    },
    removeCertSign: {
      name: t('home.removeCertSign.title', 'Remove Certificate Sign'),
      description: t('home.removeCertSign.desc', 'Remove the certificate signatures of a PDF'),
      tags: t('home.removeCertSign.tags', 'remove signature, certificate, unsign'),
    },
    automate: {
      name: t('home.automate.title', 'Automate'),
      description: t('home.automate.desc', 'Run several tools one after another'),
      tags: t('home.automate.tags', 'workflow, pipeline, batch, sequence, chain'),
    },
    autoRename: {
      name: t('home.autoRename.title', 'Auto Rename PDF File'),
      description: t('home.autoRename.desc', 'Name a PDF after the title found in its content'),
      tags: t('home.autoRename.tags', 'rename, name, title, file name'),
    },
    adjustContrast: {
      name: t('home.adjustContrast.title', 'Adjust Colors/Contrast'),
      description: t('home.adjustContrast.desc', 'Change contrast, brightness and saturation'),
      tags: t('home.adjustContrast.tags', 'contrast, brightness, saturation, colours'),
    },
    repair: {
      name: t('home.repair.title', 'Repair'),
      description: t('home.repair.desc', 'Try to fix a damaged PDF'),
      tags: t('home.repair.tags', 'fix, recover, broken, corrupt, damaged'),
    },
    scannerImageSplit: {
      name: t('home.scannerImageSplit.title', 'Detect & Split Scanned Photos'),
      description: t('home.scannerImageSplit.desc', 'Detect and split scanned photos into separate pages'),
      tags: t('home.scannerImageSplit.tags', 'photos, scans, detect, split, crop'),
    },
    overlayPdfs: {
      name: t('home.overlay-pdfs.title', 'Overlay PDFs'),
      description: t('home.overlay-pdfs.desc', 'Lay the pages of one PDF over those of another'),
      tags: t('home.overlay-pdfs.tags', 'overlay, layer, letterhead, background'),
    },
    replaceColor: {
      name: t('home.replaceColor.title', 'Replace & Invert Color'),
      description: t('home.replaceColor.desc', 'Replace text and background colours or invert them'),
      tags: t('home.replaceColor.tags', 'colour, invert, high contrast, dark'),
    },
    showJS: {
      name: t('home.showJS.title', 'Show Javascript'),
      description: t('home.showJS.desc', 'Show the scripts inside a PDF'),
      tags: t('home.showJS.tags', 'javascript, scripts, code, inspect'),
    },
    devApi: {
      name: t('home.devApi.title', 'API'),
      description: t('home.devApi.desc', 'Open the processing server interface documentation'),
      tags: t('home.devApi.tags', 'api, developer, documentation, endpoints'),
    },
    compare: {
      name: t('home.compare.title', 'Compare'),
      description: t('home.compare.desc', 'Show the differences between two PDFs'),
      tags: t('home.compare.tags', 'difference, diff, changes, versions'),
    },
    classify: {
      name: t('home.classify.title', 'Classify'),
      description: t('home.classify.desc', 'Sort documents by their content'),
    },
    compress: {
      name: t('home.compress.title', 'Compress'),
      description: t('home.compress.desc', 'Make PDFs smaller'),
      tags: t('home.compress.tags', 'shrink, reduce, optimise, size, smaller'),
    },
    convert: {
      name: t('home.convert.title', 'Convert'),
      description: t('home.convert.desc', 'Convert files to and from PDF'),
      tags: t('home.convert.tags', 'transform, export, word, image, office'),
    },
    ocr: {
      name: t('home.ocr.title', 'OCR / Cleanup scans'),
      description: t('home.ocr.desc', 'Make the text of scans searchable and clean them up'),
      tags: t('home.ocr.tags', 'text recognition, scan, searchable, extract text'),
    },
    redact: {
      name: t('home.redact.title', 'Redact'),
      description: t('home.redact.desc', 'Black out text and areas for good'),
      tags: t('home.redact.tags', 'censor, black out, hide, remove text'),
    },
  };
}

/** Fixed search words of the form tools. */
export const FIXED_SYNONYMS: Record<string, string[]> = {
  formFill: ['form', 'fill', 'fillable', 'input', 'field', 'acroform', 'edit', 'create', 'editor', 'modify', 'builder'],
  autoFormDetection: ['form', 'detect', 'fillable', 'acroform', 'ai', 'fields', 'auto'],
};

export function autoFormDetectionUnavailable(t: TFunction): string {
  return t(
    'home.autoFormDetection.unavailable',
    "Needs the AI detection model, which isn't installed on this server. An administrator can add it under Settings > Features > AI Form Detection.",
  );
}
