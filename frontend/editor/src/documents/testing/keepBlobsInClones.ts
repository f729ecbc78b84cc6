// jsdom's Blob does not survive the platform's structured clone, so the in-memory IndexedDB of the unit
// tests would store an empty object. Blobs are immutable, so keeping the same object is a faithful clone.
export function keepBlobsInClones(): () => void {
  const original = globalThis.structuredClone;
  const clone = (value: unknown): unknown => {
    if (value instanceof Blob) return value;
    if (Array.isArray(value)) return value.map(clone);
    if (value && typeof value === 'object' && Object.getPrototypeOf(value) === Object.prototype) {
      return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, clone(v)]));
    }
    return original(value);
  };
  globalThis.structuredClone = clone as typeof structuredClone;
  return () => {
    globalThis.structuredClone = original;
  };
}

export const pdfBytes = (text = 'PDF') => new TextEncoder().encode(`%PDF-1.7\n${text}\n%%EOF`);

export const makeFile = (name: string, text = name, lastModified = 1_700_000_000_000) =>
  new File([pdfBytes(text)], name, { type: 'application/pdf', lastModified });
