// Thumbnails of image files: the size is read from the file header (never decoding the whole image at
// full size), then the browser decodes it already scaled down.

const HEADER_BYTES = 256 * 1024;
const JPEG_HEADER_LIMIT = 4 * 1024 * 1024;

export interface ImageHeaderInfo {
  width: number;
  height: number;
  /** EXIF orientation of a JPEG (1 to 8), when present. */
  orientation?: number;
}

const u16be = (b: Uint8Array, o: number) => (b[o] << 8) | b[o + 1];
const u16le = (b: Uint8Array, o: number) => b[o] | (b[o + 1] << 8);
const u24le = (b: Uint8Array, o: number) => b[o] | (b[o + 1] << 8) | (b[o + 2] << 16);
const u32be = (b: Uint8Array, o: number) => ((b[o] << 24) | (b[o + 1] << 16) | (b[o + 2] << 8) | b[o + 3]) >>> 0;
const u32le = (b: Uint8Array, o: number) => (b[o] | (b[o + 1] << 8) | (b[o + 2] << 16) | (b[o + 3] << 24)) >>> 0;
const i32le = (b: Uint8Array, o: number) => b[o] | (b[o + 1] << 8) | (b[o + 2] << 16) | (b[o + 3] << 24);
const ascii = (b: Uint8Array, o: number, n: number) => String.fromCharCode(...b.subarray(o, o + n));

/** EXIF orientation from an APP1 segment's data (after the marker and length), or undefined. */
function exifOrientation(b: Uint8Array, start: number, end: number): number | undefined {
  if (end - start < 14 || ascii(b, start, 4) !== 'Exif' || b[start + 4] !== 0 || b[start + 5] !== 0) return undefined;
  const tiff = start + 6;
  const order = ascii(b, tiff, 2);
  if (order !== 'II' && order !== 'MM') return undefined;
  const le = order === 'II';
  const r16 = (o: number) => (le ? u16le(b, o) : u16be(b, o));
  const r32 = (o: number) => (le ? u32le(b, o) : u32be(b, o));
  const ifd = tiff + r32(tiff + 4);
  if (ifd + 2 > end) return undefined;
  const count = r16(ifd);
  for (let i = 0; i < count; i += 1) {
    const entry = ifd + 2 + i * 12;
    if (entry + 12 > end) break;
    if (r16(entry) === 274) {
      const value = r16(entry + 8);
      return value >= 1 && value <= 8 ? value : undefined;
    }
  }
  return undefined;
}

type JpegScan = ImageHeaderInfo | 'more' | null;

function scanJpeg(b: Uint8Array): JpegScan {
  let o = 2;
  let orientation: number | undefined;
  while (o < b.length) {
    if (b[o] !== 0xff) return null;
    while (o < b.length && b[o] === 0xff) o += 1; // fill bytes
    if (o >= b.length) return 'more';
    const marker = b[o];
    o += 1;
    if (marker === 0xd9) return null;
    if (marker === 0x01 || (marker >= 0xd0 && marker <= 0xd8)) continue;
    if (o + 2 > b.length) return 'more';
    const length = u16be(b, o);
    if (marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc) {
      if (o + 7 > b.length) return 'more';
      const info: ImageHeaderInfo = { height: u16be(b, o + 3), width: u16be(b, o + 5) };
      if (orientation !== undefined) info.orientation = orientation;
      return info;
    }
    if (marker === 0xe1 && orientation === undefined && o + length <= b.length) {
      orientation = exifOrientation(b, o + 2, o + length);
    }
    o += length;
  }
  return 'more';
}

/**
 * Width and height from the first bytes of an image (PNG, GIF, BMP, WebP, JPEG), or null; 'more'
 * when a JPEG needs more bytes to tell. For JPEG the EXIF orientation is reported as well.
 */
export function readImageHeader(b: Uint8Array): ImageHeaderInfo | 'more' | null {
  if (b.length >= 24 && b[0] === 137 && b[1] === 80 && b[2] === 78 && b[3] === 71) {
    return { width: u32be(b, 16), height: u32be(b, 20) };
  }
  if (b.length >= 10 && ascii(b, 0, 3) === 'GIF') return { width: u16le(b, 6), height: u16le(b, 8) };
  if (b.length >= 26 && b[0] === 0x42 && b[1] === 0x4d) {
    return { width: Math.abs(i32le(b, 18)), height: Math.abs(i32le(b, 22)) };
  }
  if (b.length >= 16 && ascii(b, 0, 4) === 'RIFF' && ascii(b, 8, 4) === 'WEBP') {
    const chunk = ascii(b, 12, 4);
    if (chunk === 'VP8X' && b.length >= 30) return { width: u24le(b, 24) + 1, height: u24le(b, 27) + 1 };
    if (chunk === 'VP8 ' && b.length >= 30) return { width: u16le(b, 26) & 0x3fff, height: u16le(b, 28) & 0x3fff };
    if (chunk === 'VP8L' && b.length >= 25) {
      const v = u32le(b, 21);
      return { width: (v & 0x3fff) + 1, height: ((v >>> 14) & 0x3fff) + 1 };
    }
    return null;
  }
  if (b.length >= 2 && b[0] === 0xff && b[1] === 0xd8) return scanJpeg(b);
  return null;
}

/** The image's displayed size (orientations 5 to 8 swap the sides), read from as little of it as needed. */
export async function imageDimensions(file: Blob): Promise<{ width: number; height: number }> {
  let length = Math.min(file.size, HEADER_BYTES);
  for (;;) {
    const head = new Uint8Array(await file.slice(0, length).arrayBuffer());
    const info = readImageHeader(head);
    if (info && info !== 'more' && info.width > 0 && info.height > 0) {
      const swap = info.orientation !== undefined && info.orientation >= 5;
      return swap ? { width: info.height, height: info.width } : { width: info.width, height: info.height };
    }
    const limit = Math.min(file.size, JPEG_HEADER_LIMIT);
    if (info !== 'more' || length >= limit) throw new Error('image dimensions unavailable');
    length = Math.min(length * 2, limit);
  }
}

/** The thumbnail size: the longer side at most maxSide, never enlarged, each side at least 1 px. */
export function fitWithin(width: number, height: number, maxSide: number): { width: number; height: number } {
  const scale = Math.min(1, maxSide / Math.max(width, height));
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

async function canvasToDataUrl(canvas: OffscreenCanvas | HTMLCanvasElement): Promise<string> {
  if ('toDataURL' in canvas) return canvas.toDataURL('image/jpeg', 0.8);
  const blob = await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.8 });
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error('could not read the encoded image'));
    reader.readAsDataURL(blob);
  });
}

/** A JPEG data URL of the image scaled so that its longer side is at most maxSide, on white. */
export async function generateImageThumbnail(file: Blob, maxSide: number): Promise<string> {
  const natural = await imageDimensions(file);
  const size = fitWithin(natural.width, natural.height, maxSide);
  const bitmap = await createImageBitmap(file, {
    resizeWidth: size.width,
    resizeHeight: size.height,
    resizeQuality: 'high',
    imageOrientation: 'from-image',
  });
  try {
    const canvas: OffscreenCanvas | HTMLCanvasElement =
      typeof OffscreenCanvas !== 'undefined' ? new OffscreenCanvas(size.width, size.height) : document.createElement('canvas');
    canvas.width = size.width;
    canvas.height = size.height;
    const ctx = canvas.getContext('2d') as CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D | null;
    if (!ctx) throw new Error('no 2D canvas for the image thumbnail');
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(0, 0, size.width, size.height);
    ctx.drawImage(bitmap, 0, 0, size.width, size.height);
    return await canvasToDataUrl(canvas);
  } finally {
    bitmap.close();
  }
}
