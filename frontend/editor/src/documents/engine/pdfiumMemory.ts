import type { PdfiumModule } from './pdfiumModule';

// Small helpers over the engine's linear memory.

export function heapU8(m: PdfiumModule): Uint8Array {
  return (m.pdfium as unknown as { HEAPU8: Uint8Array }).HEAPU8;
}

export function malloc(m: PdfiumModule, size: number): number {
  const ptr = m.pdfium.wasmExports.malloc(size);
  if (!ptr) throw new Error(`PDFium: out of memory (${size} bytes)`);
  return ptr;
}

export function free(m: PdfiumModule, ptr: number): void {
  if (ptr) m.pdfium.wasmExports.free(ptr);
}

/** Copies bytes into engine memory; the caller frees the block. */
export function copyIn(m: PdfiumModule, bytes: Uint8Array): number {
  const ptr = malloc(m, Math.max(1, bytes.length));
  heapU8(m).set(bytes, ptr);
  return ptr;
}

export function asBytes(data: ArrayBuffer | Uint8Array): Uint8Array {
  return data instanceof Uint8Array ? data : new Uint8Array(data);
}

/**
 * Calls an engine function that writes into a caller buffer and answers the size it needs
 * (call once with no buffer, then again with one); answers the bytes written.
 */
export function readBuffer(m: PdfiumModule, call: (buf: number, len: number) => number): Uint8Array {
  const needed = call(0, 0);
  if (!needed || needed <= 0) return new Uint8Array(0);
  const buf = malloc(m, needed);
  try {
    const written = call(buf, needed);
    return heapU8(m).slice(buf, buf + Math.min(needed, Math.max(0, written)));
  } finally {
    free(m, buf);
  }
}

/** A UTF-16LE text written by the engine (length in bytes including the terminator). */
export function readUtf16(m: PdfiumModule, call: (buf: number, len: number) => number): string {
  const bytes = readBuffer(m, call);
  if (bytes.length < 2) return '';
  let end = bytes.length - (bytes.length % 2);
  while (end >= 2 && bytes[end - 1] === 0 && bytes[end - 2] === 0) end -= 2;
  return new TextDecoder('utf-16le').decode(bytes.subarray(0, end));
}

/** A NUL-terminated byte text (ASCII or Latin-1) written by the engine. */
export function readAscii(m: PdfiumModule, call: (buf: number, len: number) => number): string {
  const bytes = readBuffer(m, call);
  let end = bytes.length;
  while (end > 0 && bytes[end - 1] === 0) end -= 1;
  return new TextDecoder('latin1').decode(bytes.subarray(0, end));
}

/** A scratch block of 64 bytes per module for out-parameters (rectangles, sizes, matrices). */
const scratchBlocks = new WeakMap<PdfiumModule, number>();
export function scratch(m: PdfiumModule): number {
  let ptr = scratchBlocks.get(m);
  if (!ptr) {
    ptr = malloc(m, 64);
    scratchBlocks.set(m, ptr);
  }
  return ptr;
}

export function readF32(m: PdfiumModule, ptr: number, count: number): number[] {
  const view = new DataView(heapU8(m).buffer);
  const out: number[] = [];
  for (let i = 0; i < count; i += 1) out.push(view.getFloat32(ptr + i * 4, true));
  return out;
}

export function writeF32(m: PdfiumModule, ptr: number, values: readonly number[]): void {
  const view = new DataView(heapU8(m).buffer);
  values.forEach((v, i) => view.setFloat32(ptr + i * 4, v, true));
}

export function readI32(m: PdfiumModule, ptr: number, count: number): number[] {
  const view = new DataView(heapU8(m).buffer);
  const out: number[] = [];
  for (let i = 0; i < count; i += 1) out.push(view.getInt32(ptr + i * 4, true));
  return out;
}

/**
 * One growing pixel buffer per module, reused by every render so that no page allocates its own
 * block or copies it out of engine memory.
 */
const pixelBuffers = new WeakMap<PdfiumModule, { ptr: number; size: number }>();
export function pixelBuffer(m: PdfiumModule, size: number): number {
  const current = pixelBuffers.get(m);
  if (current && current.size >= size) return current.ptr;
  if (current) {
    pixelBuffers.delete(m);
    free(m, current.ptr);
  }
  const grown = Math.max(size, current ? current.size * 2 : 0);
  const ptr = malloc(m, grown);
  pixelBuffers.set(m, { ptr, size: grown });
  return ptr;
}
