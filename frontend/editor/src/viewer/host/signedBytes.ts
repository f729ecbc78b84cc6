// Whether a PDF's bytes carry a digital signature: a signature dictionary has a /ByteRange, and since that range
// points into the file as written, the dictionary is never inside a compressed object stream.

const MARKER = '/ByteRange';

export function bytesCarrySignature(bytes: ArrayBuffer | Uint8Array): boolean {
  return new TextDecoder('latin1').decode(bytes).includes(MARKER);
}

/** True when the file holds a signature's byte range. A file that cannot be read carries none. */
export async function carriesSignature(file: Blob): Promise<boolean> {
  try {
    return bytesCarrySignature(await file.arrayBuffer());
  } catch {
    return false;
  }
}
