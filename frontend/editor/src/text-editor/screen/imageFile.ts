import type { ImageSource } from '../commands/objectCommands';
import type { Rect } from '../model/types';

// Images the user adds: a JPEG that is already upright goes in as it is, anything else from its
// decoded pixels; the image is placed in the middle of the page at 40 % of its width.

/** The EXIF orientation of a JPEG (1–8), or null when it is not a JPEG or states none. */
export function jpegOrientation(bytes: Uint8Array): number | null {
  if (bytes.length < 4 || bytes[0] !== 0xff || bytes[1] !== 0xd8) return null;
  try {
    return readOrientation(bytes);
  } catch {
    // A block that runs past the end of the file.
    return null;
  }
}

function readOrientation(bytes: Uint8Array): number | null {
  const v = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let at = 2;
  while (at + 4 <= bytes.length && bytes[at] === 0xff) {
    const marker = bytes[at + 1];
    const length = v.getUint16(at + 2);
    if (marker === 0xda || length < 2) break;
    const start = at + 4;
    // APP1 "Exif\0\0", then a TIFF header and the first directory.
    if (marker === 0xe1 && length >= 16 && String.fromCharCode(...bytes.subarray(start, start + 4)) === 'Exif') {
      const tiff = start + 6;
      const little = bytes[tiff] === 0x49;
      const u16 = (o: number) => v.getUint16(o, little);
      const ifd = tiff + v.getUint32(tiff + 4, little);
      if (ifd + 2 > bytes.length) return null;
      for (let k = 0; k < u16(ifd) && ifd + 2 + (k + 1) * 12 <= bytes.length; k += 1) {
        const entry = ifd + 2 + k * 12;
        if (u16(entry) === 0x0112) {
          const value = u16(entry + 8);
          return value >= 1 && value <= 8 ? value : null;
        }
      }
      return null;
    }
    at = start + length - 2;
  }
  return null;
}

export class ImageDecodeError extends Error {}

/** The image of a chosen file with its pixel size; a file that is no readable image is an ImageDecodeError. */
export async function imageSourceFromFile(file: Blob): Promise<{ source: ImageSource; width: number; height: number }> {
  const bytes = new Uint8Array(await file.arrayBuffer());
  let bitmap: ImageBitmap;
  try {
    bitmap = await createImageBitmap(new Blob([bytes]));
  } catch {
    throw new ImageDecodeError('not an image');
  }
  try {
    const { width, height } = bitmap;
    if (!width || !height) throw new ImageDecodeError('empty image');
    if (jpegOrientation(bytes) === 1) return { source: { jpeg: bytes }, width, height };
    const canvas = new OffscreenCanvas(width, height);
    const context = canvas.getContext('2d');
    if (!context) throw new ImageDecodeError('no canvas');
    context.drawImage(bitmap, 0, 0);
    const data = context.getImageData(0, 0, width, height).data;
    return { source: { pixels: { data, width, height } }, width, height };
  } finally {
    bitmap.close();
  }
}

/** Where an added image goes: centred on the page, 40 % of its width, keeping its aspect ratio. */
export function centredPlacement(page: { width: number; height: number }, image: { width: number; height: number }): Rect {
  const width = page.width * 0.4;
  const height = (width * image.height) / image.width;
  return { x: (page.width - width) / 2, y: (page.height - height) / 2, width, height };
}
