// Byte and text helpers shared by the PDF object reader and writer. PDF syntax is byte oriented;
// the reader works on a Latin-1 view (one character per byte) so that offsets in the text are
// offsets in the file.

const SLICE = 32 * 1024;
const latin1Cache = new WeakMap<Uint8Array, string>();

/** The bytes as Latin-1 text, built in slices and cached per byte array. */
export function latin1(bytes: Uint8Array): string {
  const cached = latin1Cache.get(bytes);
  if (cached !== undefined) return cached;
  const parts: string[] = [];
  for (let i = 0; i < bytes.length; i += SLICE) {
    parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + SLICE) as unknown as number[]));
  }
  const text = parts.join('');
  latin1Cache.set(bytes, text);
  return text;
}

/** Latin-1 text back to bytes (characters above 255 keep their low byte). */
export function latin1Bytes(text: string): Uint8Array {
  const out = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i += 1) out[i] = text.charCodeAt(i) & 0xff;
  return out;
}

export function concatBytes(parts: readonly Uint8Array[]): Uint8Array {
  let size = 0;
  for (const p of parts) size += p.length;
  const out = new Uint8Array(size);
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

/** The most bytes one decoded stream may grow to; more is treated as a hostile file. */
export const MAX_DECODED_STREAM = 256 * 1024 * 1024;

async function pump(
  data: Uint8Array,
  stream: ReadableWritablePair<Uint8Array, BufferSource>,
  limit: number,
): Promise<Uint8Array | null> {
  const writer = stream.writable.getWriter();
  // The stream reads the bytes later; give it a copy the caller cannot change meanwhile.
  // Errors of the write side surface on the read side as well.
  writer.write(data.slice()).catch(() => undefined);
  writer.close().catch(() => undefined);
  const reader = stream.readable.getReader();
  const chunks: Uint8Array[] = [];
  let size = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      size += value.length;
      if (size > limit) {
        await reader.cancel().catch(() => undefined);
        return null;
      }
      chunks.push(value);
    }
  } catch {
    return null;
  }
  return concatBytes(chunks);
}

/** Inflates zlib data, else raw deflate data; null when neither works or the result is too large. */
export async function inflate(data: Uint8Array, limit = MAX_DECODED_STREAM): Promise<Uint8Array | null> {
  if (typeof DecompressionStream === 'undefined') return null;
  const zlib = await pump(data, new DecompressionStream('deflate'), limit);
  if (zlib) return zlib;
  return pump(data, new DecompressionStream('deflate-raw'), limit);
}

/** zlib-compresses data; null when the browser cannot compress. */
export async function deflate(data: Uint8Array): Promise<Uint8Array | null> {
  if (typeof CompressionStream === 'undefined') return null;
  return pump(data, new CompressionStream('deflate'), Number.MAX_SAFE_INTEGER);
}
