import i18n from '../../app/i18n/instance';
import { concatBytes, deflate } from '../pdf/pdfBytes';

// "Edit in another app": an image's pixels are saved as a PNG file where the user chooses, and
// each newer version of that file is handed back to replace the image.

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n += 1) {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(parts: readonly Uint8Array[]): number {
  let c = 0xffffffff;
  for (const p of parts) for (let i = 0; i < p.length; i += 1) c = CRC_TABLE[(c ^ p[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function u32(v: number): Uint8Array {
  return new Uint8Array([(v >>> 24) & 0xff, (v >>> 16) & 0xff, (v >>> 8) & 0xff, v & 0xff]);
}

function chunk(type: string, data: Uint8Array): Uint8Array {
  const name = new TextEncoder().encode(type);
  return concatBytes([u32(data.length), name, data, u32(crc32([name, data]))]);
}

/** zlib data made of stored (uncompressed) blocks, for browsers that cannot compress. */
export function storedZlib(data: Uint8Array): Uint8Array {
  const parts: Uint8Array[] = [new Uint8Array([0x78, 0x01])];
  for (let at = 0; at < data.length || at === 0; at += 0xffff) {
    const block = data.subarray(at, Math.min(data.length, at + 0xffff));
    const last = at + 0xffff >= data.length ? 1 : 0;
    parts.push(new Uint8Array([last, block.length & 0xff, block.length >>> 8, ~block.length & 0xff, (~block.length >>> 8) & 0xff]), block);
    if (data.length === 0) break;
  }
  let a = 1;
  let b = 0;
  for (let i = 0; i < data.length; i += 1) {
    a = (a + data[i]) % 65521;
    b = (b + a) % 65521;
  }
  parts.push(u32(((b << 16) | a) >>> 0));
  return concatBytes(parts);
}

/** An 8-bit RGBA PNG of the pixels (zlib-compressed, stored blocks when the browser cannot compress). */
export async function encodePng(rgba: Uint8Array | Uint8ClampedArray, width: number, height: number, compress = true): Promise<Uint8Array> {
  const rowLen = width * 4;
  const raw = new Uint8Array((rowLen + 1) * height);
  for (let y = 0; y < height; y += 1) raw.set(rgba.subarray(y * rowLen, (y + 1) * rowLen), y * (rowLen + 1) + 1);
  const packed = (compress ? await deflate(raw) : null) ?? storedZlib(raw);
  const header = concatBytes([u32(width), u32(height), new Uint8Array([8, 6, 0, 0, 0])]);
  return concatBytes([
    new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', packed),
    chunk('IEND', new Uint8Array(0)),
  ]);
}

interface SavedFile {
  createWritable(): Promise<{ write(data: BufferSource | Blob): Promise<void>; close(): Promise<void> }>;
  getFile(): Promise<File>;
}

type SavePicker = (options: {
  suggestedName: string;
  types: { description: string; accept: Record<string, string[]> }[];
}) => Promise<SavedFile>;

/** Whether the browser offers the save-file dialog this needs. */
export function externalEditAvailable(): boolean {
  return typeof (globalThis as { showSaveFilePicker?: unknown }).showSaveFilePicker === 'function';
}

export interface ExternalEdit {
  stop(): void;
}

/**
 * Saves the pixels as a PNG through the save-file dialog and watches the saved file: each newer
 * version is handed to onNewVersion. Answers null when the dialog was cancelled or is missing.
 */
export async function editImageExternally(
  image: { data: Uint8Array | Uint8ClampedArray; width: number; height: number },
  onNewVersion: (file: File) => void,
  options: { intervalMs?: number; picker?: SavePicker } = {},
): Promise<ExternalEdit | null> {
  const picker = options.picker ?? (globalThis as { showSaveFilePicker?: SavePicker }).showSaveFilePicker;
  if (!picker) return null;
  let handle: SavedFile;
  try {
    handle = await picker({
      suggestedName: 'image.png',
      types: [{ description: i18n.t('pdfTextEditor.externalEdit.pngFileType', 'PNG image'), accept: { 'image/png': ['.png'] } }],
    });
  } catch {
    return null;
  }
  const png = await encodePng(image.data, image.width, image.height);
  const writable = await handle.createWritable();
  await writable.write(png.slice().buffer);
  await writable.close();
  let seen = (await handle.getFile()).lastModified;
  let stopped = false;
  let busy = false;
  const timer = setInterval(
    () => {
      if (busy || stopped) return;
      busy = true;
      void handle
        .getFile()
        .then((file) => {
          if (!stopped && file.lastModified > seen) {
            seen = file.lastModified;
            onNewVersion(file);
          }
        })
        .catch(() => undefined)
        .finally(() => {
          busy = false;
        });
    },
    Math.max(100, options.intervalMs ?? 1000),
  );
  return {
    stop: () => {
      stopped = true;
      clearInterval(timer);
    },
  };
}
