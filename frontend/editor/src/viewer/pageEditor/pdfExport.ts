import { PDFDocument } from 'pdf-lib';
import {
  closeDocument,
  createDocument,
  getEngine,
  importPages,
  insertBlankPage,
  openDocument,
  rotationCode,
  saveDocument,
  setPageRotation,
} from '../../documents/engine';
import type { TrackPage } from './pageTracksModel';

// Building a PDF from a list of page references with the PDF engine: blank pages are made, source pages are
// imported one at a time from their documents, every page gets its absolute rotation.

/** A blank page without a size (PDF points). */
export const EXPORT_BLANK_SIZE = { width: 595.276, height: 841.89 };

const IMAGE_EXTENSIONS = ['png', 'jpg', 'jpeg', 'gif', 'bmp', 'webp'];

export function isImageName(name: string): boolean {
  const ext = name.toLowerCase().split('.').pop() ?? '';
  return name.includes('.') && IMAGE_EXTENSIONS.includes(ext);
}

/** The name without its extension. */
export function baseName(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

/** A one-page PDF of an image, the page as large as the image in pixels. */
export async function imageToPdf(image: Blob): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  const bytes = new Uint8Array(await image.arrayBuffer());
  const isPng = bytes[0] === 0x89 && bytes[1] === 0x50;
  const isJpeg = bytes[0] === 0xff && bytes[1] === 0xd8;
  let embedded;
  if (isPng) embedded = await doc.embedPng(bytes);
  else if (isJpeg) embedded = await doc.embedJpg(bytes);
  else {
    // Other formats go through the browser's decoder as PNG.
    const bitmap = await createImageBitmap(image);
    const canvas = document.createElement('canvas');
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    canvas.getContext('2d')?.drawImage(bitmap, 0, 0);
    bitmap.close();
    const png = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'));
    if (!png) throw new Error('the image could not be decoded');
    embedded = await doc.embedPng(new Uint8Array(await png.arrayBuffer()));
  }
  const page = doc.addPage([embedded.width, embedded.height]);
  page.drawImage(embedded, { x: 0, y: 0, width: embedded.width, height: embedded.height });
  return doc.save();
}

/** The PDF bytes of `pages`, from the source documents' bytes by file id. */
export async function exportPages(pages: readonly TrackPage[], sources: ReadonlyMap<string, Uint8Array>): Promise<Uint8Array> {
  const m = await getEngine();
  const opened = new Map<string, number>();
  const dest = await createDocument();
  try {
    for (const [fileId, bytes] of sources) {
      try {
        // A private copy: the engine's one-document cache is keyed by the byte array.
        opened.set(fileId, await openDocument(bytes.slice(), undefined));
      } catch (error) {
        console.error(`Failed to load source file ${fileId}:`, error);
      }
    }
    for (let index = 0; index < pages.length; index++) {
      const page = pages[index];
      if (page.kind === 'blank') {
        const sized = page.width > 0 && page.height > 0;
        await insertBlankPage(dest, index, sized ? page.width : EXPORT_BLANK_SIZE.width, sized ? page.height : EXPORT_BLANK_SIZE.height);
      } else {
        const src = opened.get(page.sourceFileId);
        if (src === undefined) throw new Error(`[PDFExport] no source document for page ${index + 1} (fileId=${page.sourceFileId})`);
        const count = m.FPDF_GetPageCount(src);
        if (page.sourcePageNumber < 1 || page.sourcePageNumber > count) {
          throw new Error(`[PDFExport] page ${page.sourcePageNumber} out of range for fileId=${page.sourceFileId} (${count} pages)`);
        }
        if (!(await importPages(dest, src, String(page.sourcePageNumber), index))) {
          throw new Error(`[PDFExport] importPages failed for fileId=${page.sourceFileId} pageRange=${page.sourcePageNumber}`);
        }
      }
      await setPageRotation(dest, index, rotationCode(page.rotation));
    }
    return await saveDocument(dest);
  } finally {
    for (const doc of opened.values()) closeDocument(m, doc);
    closeDocument(m, dest);
  }
}
