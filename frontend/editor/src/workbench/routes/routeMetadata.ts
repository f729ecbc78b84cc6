// English page titles and descriptions of the tool addresses; the paths of one row share its texts.

/** The application's own description, also used where a row has none of its own. */
export const APP_DESCRIPTION = 'A free, private PDF editor you can run on any infrastructure.';

export interface RouteMetadata {
  title: string;
  description: string;
}

const ROWS: ReadonlyArray<readonly [paths: readonly string[], title: string, description: string]> = [
  [['/pdf-to-word'], 'PDF to Word Converter', 'Convert PDF files into editable Microsoft Word (DOCX) documents. Free, fast, and private - no signup or email required.'],
  [['/pdf-to-xlsx'], 'PDF to Excel Converter', 'Convert the tables of PDF files into editable Excel (XLSX) spreadsheets.'],
  [['/pdf-to-csv'], 'PDF to CSV Converter', 'Extract the tables of PDF files into CSV files.'],
  [['/pdf-to-img'], 'PDF to Image Converter', 'Convert PDF pages into PNG, JPG and other image formats.'],
  [['/pdf-to-presentation'], 'PDF to PowerPoint Converter', 'Convert PDF files into editable PowerPoint (PPTX) presentations.'],
  [['/pdf-to-text'], 'PDF to Text Converter', 'Extract the text of PDF files as plain text or RTF.'],
  [['/pdf-to-markdown'], 'PDF to Markdown Converter', 'Convert PDF files into Markdown documents.'],
  [['/pdf-to-html'], 'PDF to HTML Converter', 'Convert PDF files into HTML web pages.'],
  [['/pdf-to-xml'], 'PDF to XML Converter', 'Convert PDF files into XML documents.'],
  [['/pdf-to-pdfa'], 'PDF to PDF/A Converter', 'Convert PDF files into PDF/A for long-term archiving.'],
  [['/img-to-pdf'], 'Image to PDF Converter', 'Turn JPG, PNG and other images into PDF documents.'],
  [['/html-to-pdf'], 'HTML to PDF Converter', 'Convert HTML files and web pages into PDF documents.'],
  [['/markdown-to-pdf'], 'Markdown to PDF Converter', 'Convert Markdown files into formatted PDF documents.'],
  [['/eml-to-pdf'], 'Email to PDF Converter', 'Convert EML email messages and their attachments into PDF documents.'],
  [['/file-to-pdf'], 'File to PDF Converter', 'Convert Office documents, images and other files into PDF.'],
  [['/cbr-to-pdf'], 'CBR to PDF Converter', 'Convert CBR comic book archives into PDF documents.'],
  [['/pdf-to-cbr'], 'PDF to CBR Converter', 'Convert PDF files into CBR comic book archives.'],
  [['/cbz-to-pdf'], 'CBZ to PDF Converter', 'Convert CBZ comic book archives into PDF documents.'],
  [['/pdf-to-cbz'], 'PDF to CBZ Converter', 'Convert PDF files into CBZ comic book archives.'],
  [['/compress', '/compress-pdf'], 'Compress PDF', 'Compress PDFs to reduce their file size.'],
  [['/merge', '/merge-pdfs'], 'Merge PDFs', 'Combine several PDF files into one document.'],
  [
    ['/split', '/split-pdfs', '/auto-split-pdf', '/auto-size-split-pdf', '/split-by-size-or-count', '/split-pdf-by-sections', '/split-pdf-by-chapters'],
    'Split PDF',
    'Split a PDF into several files by pages, size, sections or chapters.',
  ],
  [['/rotate', '/rotate-pdf'], 'Rotate PDF', 'Rotate the pages of PDF documents.'],
  [['/convert', '/convert-pdf'], 'Convert PDF', 'Convert PDF files to and from Office documents, images and other formats.'],
  [['/ocr', '/ocr-pdf'], 'OCR PDF', 'Make scanned PDFs searchable and their text selectable with text recognition.'],
  [['/watermark', '/add-watermark'], 'Add Watermark', 'Add a text or image watermark to PDF files.'],
  [['/sign'], 'Sign PDF', 'Add a drawn, typed or uploaded signature to PDF documents.'],
  [['/cert-sign', '/manage-signatures'], 'Sign PDF with Certificate', 'Sign PDF documents digitally with a certificate.'],
  [['/redact', '/auto-redact'], 'Redact PDF', 'Permanently remove sensitive text and areas from PDF documents.'],
  [['/crop'], 'Crop PDF', 'Crop the pages of a PDF document to the area you choose.'],
  [['/flatten'], 'Flatten PDF', 'Flatten form fields and annotations into the page content.'],
  [['/repair'], 'Repair PDF', 'Repair damaged or corrupted PDF files.'],
  [['/compare'], 'Compare PDFs', 'Compare two PDF documents and see what changed.'],
  [['/sanitize', '/sanitize-pdf'], 'Sanitize PDF', 'Remove scripts, metadata, links and other hidden content from PDF files.'],
  [['/add-password'], 'Add Password to PDF', 'Protect PDF files with a password and encryption.'],
  [['/remove-password'], 'Remove PDF Password', 'Remove the password protection from PDF files.'],
  [['/change-permissions'], 'Change PDF Permissions', 'Choose what others may do with a PDF: print, copy, edit and more.'],
  [['/add-page-numbers'], 'Add Page Numbers', 'Add page numbers to PDF documents.'],
  [['/add-text'], 'Add Text to PDF', 'Place text anywhere on the pages of a PDF.'],
  [['/add-image'], 'Add Image to PDF', 'Place images on the pages of a PDF document.'],
  [['/add-stamp', '/stamp'], 'Add Stamp to PDF', 'Add text or image stamps to PDF pages.'],
  [['/add-attachments'], 'Add Attachments to PDF', 'Embed files as attachments in a PDF document.'],
  [['/extract-pages', '/extract-page'], 'Extract Pages', 'Copy the pages you choose from a PDF into a new document.'],
  [['/remove-pages'], 'Remove Pages', 'Delete unwanted pages from a PDF document.'],
  [['/remove-blanks'], 'Remove Blank Pages', 'Find and remove the blank pages of PDF documents.'],
  [['/remove-image', '/remove-image-pdf'], 'Remove Images from PDF', 'Remove every image from PDF documents.'],
  [['/remove-annotations'], 'Remove Annotations', 'Remove comments, highlights and other annotations from PDF files.'],
  [['/reorganize-pages', '/pdf-organizer'], 'Reorganize PDF Pages', 'Reorder, duplicate and rearrange the pages of a PDF.'],
  [['/extract-images'], 'Extract Images from PDF', 'Save the images embedded in a PDF as separate files.'],
  [['/page-layout', '/multi-page-layout'], 'Multi-Page Layout', 'Put several PDF pages onto one sheet.'],
  [['/scale-pages'], 'Scale PDF Pages', 'Change the page size of a PDF and scale its content to fit.'],
  [['/pdf-to-single-page', '/single-large-page'], 'PDF to Single Page', 'Join all pages of a PDF into one long page.'],
  [['/adjust-contrast'], 'Adjust Colours and Contrast', 'Adjust the colours, contrast and brightness of PDF pages.'],
  [['/replace-color', '/replace-color-pdf', '/replace-and-invert-color-pdf'], 'Replace and Invert Colours', 'Replace or invert the colours of PDF pages for easier reading.'],
  [['/change-metadata'], 'Change PDF Metadata', 'Edit the title, author, keywords and other metadata of PDF files.'],
  [['/get-pdf-info', '/get-info-on-pdf'], 'Get PDF Information', 'See everything about a PDF: metadata, fonts, images, security and more.'],
  [['/overlay-pdfs', '/overlay-pdf'], 'Overlay PDFs', APP_DESCRIPTION],
  [['/edit-table-of-contents'], 'Edit Table of Contents', 'Add, edit and remove the bookmarks of a PDF document.'],
  [['/pdf-text-editor'], 'PDF Text Editor', 'Edit the text and images of PDF documents in place.'],
  [['/form-fill'], 'Fill PDF Forms', 'Fill in the form fields of PDF documents.'],
  [['/multi-tool'], 'PDF Page Editor', 'Use multiple tools on a single PDF document'],
  [['/read', '/view-pdf'], 'PDF Viewer', 'View, search and read PDF documents.'],
  [['/annotate', '/annotations'], 'Annotate PDF', 'Highlight, comment on and draw on PDF documents.'],
  [['/automate', '/pipeline'], 'Automate PDF Workflows', 'Chain PDF tools into automations you can run again.'],
  [['/scanner-image-split', '/extract-image-scans'], 'Detect and Split Scanned Photos', 'Find the photos on a scan and save each as an image of its own.'],
  [['/auto-rename'], 'Auto Rename PDF', 'Rename PDF files automatically from their content.'],
  [['/booklet-imposition'], 'Booklet Imposition', 'Arrange the pages of a PDF for printing as a folded booklet.'],
  [['/unlock-p-d-f-forms', '/unlock-pdf-forms'], 'Unlock PDF Forms', 'Remove the read-only lock from the form fields of a PDF.'],
  [['/remove-cert-sign', '/remove-certificate-sign'], 'Remove Certificate Signatures', 'Remove digital certificate signatures from PDF documents.'],
  [['/validate-signature'], 'Validate PDF Signature', 'Check the digital signatures and certificates of a PDF document.'],
  [['/timestamp-pdf'], 'Timestamp PDF', 'Add a trusted timestamp to PDF documents.'],
  [['/show-j-s', '/show-js', '/show-javascript'], 'Show JavaScript', 'See the JavaScript embedded in a PDF document.'],
];

export const ROUTE_METADATA: ReadonlyMap<string, RouteMetadata> = new Map(
  ROWS.flatMap(([paths, title, description]) => paths.map((path) => [path, { title, description }] as const)),
);

/** The table's texts for an address, used while the interface speaks English. */
export function routeMetadataFor(pathname: string, language: string): RouteMetadata | null {
  if (!language.toLowerCase().startsWith('en')) return null;
  return ROUTE_METADATA.get(pathname) ?? null;
}
