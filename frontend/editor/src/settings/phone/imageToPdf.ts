// A photo from the phone as a one-page PDF, made with the PDF engine.
import { createImageDocument } from '../../tools/browserTools/engineEdits';

export type ImageResolution = 'full' | 'reduced';
export type PageFormat = 'A4' | 'letter' | 'keep';

export interface ImageToPdfOptions {
  imageResolution?: ImageResolution;
  pageFormat?: PageFormat;
  stretchToFit?: boolean;
}

export const REDUCED_LONG_SIDE = 1200;
const A4: [number, number] = [595.276, 841.89];
const LETTER: [number, number] = [612, 792];

/** The size a "reduced" image is shrunk to: its longer side 1,200 px; an image within that is kept. */
export function reducedSize(width: number, height: number): { width: number; height: number } {
  const longer = Math.max(width, height);
  if (longer <= REDUCED_LONG_SIDE) return { width, height };
  const scale = REDUCED_LONG_SIDE / longer;
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

export interface PageLayout {
  page: { width: number; height: number };
  place: { left: number; bottom: number; width: number; height: number };
}

/** The page size in points and where the image goes on it. */
export function pageLayout(imageWidth: number, imageHeight: number, format: string, stretch: boolean): PageLayout {
  let page: { width: number; height: number };
  if (format === 'keep') page = { width: imageWidth, height: imageHeight };
  else {
    const [short, long] = format === 'letter' ? LETTER : A4;
    page = imageWidth > imageHeight ? { width: long, height: short } : { width: short, height: long };
  }
  if (stretch || format === 'keep') return { page, place: { left: 0, bottom: 0, width: page.width, height: page.height } };
  const scale = Math.min(page.width / imageWidth, page.height / imageHeight);
  const width = imageWidth * scale;
  const height = imageHeight * scale;
  return { page, place: { left: (page.width - width) / 2, bottom: (page.height - height) / 2, width, height } };
}

/** "photo.jpg" → "photo.pdf"; a name without extension gets ".pdf". */
export function pdfNameFor(name: string): string {
  const dot = name.lastIndexOf('.');
  return `${dot > 0 ? name.slice(0, dot) : name}.pdf`;
}

async function decode(blob: Blob): Promise<ImageBitmap> {
  return createImageBitmap(blob);
}

function canvasWith(bitmap: ImageBitmap, width: number, height: number): CanvasRenderingContext2D {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d');
  if (!context) throw new Error('no 2D canvas');
  context.drawImage(bitmap, 0, 0, width, height);
  return context;
}

/** The image shrunk for "reduced", encoded in its own type (JPEG for anything but an image type) at 0.9. */
async function shrink(file: File): Promise<Blob> {
  const bitmap = await decode(file);
  try {
    const size = reducedSize(bitmap.width, bitmap.height);
    if (size.width === bitmap.width && size.height === bitmap.height) return file;
    const context = canvasWith(bitmap, size.width, size.height);
    const type = file.type.startsWith('image/') ? file.type : 'image/jpeg';
    return await new Promise<Blob>((resolve, reject) =>
      context.canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error('could not encode the image'))), type, 0.9),
    );
  } finally {
    bitmap.close();
  }
}

export async function convertImageToPdf(file: File, options: ImageToPdfOptions = {}): Promise<File> {
  try {
    const source = options.imageResolution === 'reduced' ? await shrink(file) : file;
    const bitmap = await decode(source);
    let pixels: ImageData;
    try {
      pixels = canvasWith(bitmap, bitmap.width, bitmap.height).getImageData(0, 0, bitmap.width, bitmap.height);
    } finally {
      bitmap.close();
    }
    const { page, place } = pageLayout(pixels.width, pixels.height, options.pageFormat ?? 'A4', options.stretchToFit ?? false);
    const doc = await createImageDocument();
    try {
      const failure = doc.addPage(pixels.data, pixels.width, pixels.height, page.width, page.height, place);
      if (failure) throw new Error(failure);
      const bytes = await doc.save();
      return new File([bytes as BlobPart], pdfNameFor(file.name), { type: 'application/pdf' });
    } finally {
      doc.close();
    }
  } catch (error) {
    console.error('Error converting image to PDF:', error);
    throw new Error(`Failed to convert image to PDF: ${error instanceof Error ? error.message : String(error)}`);
  }
}
