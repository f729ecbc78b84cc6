// A process-wide read cache of file bytes. Bytes are held weakly: they stay only while something else
// (an open document, a pending render) keeps them alive, so the cache never pins memory by itself.

const MAX_KEYS = 64;

interface KeyEntry {
  ref: WeakRef<ArrayBuffer>;
  length: number;
}

const byObject = new WeakMap<Blob, WeakRef<ArrayBuffer>>();
const byKey = new Map<string, KeyEntry>();
const readingByObject = new WeakMap<Blob, Promise<ArrayBuffer>>();
const readingByKey = new Map<string, Promise<ArrayBuffer>>();
/** Workbench file id → content key, so that clean-up by id can find the entry. */
const keyById = new Map<string, string>();

export function contentKey(file: Blob): string {
  const f = file as Partial<File>;
  return `${f.name ?? ''}\0${file.size}\0${file.type}\0${f.lastModified ?? 0}`;
}

function remember(file: Blob, key: string, bytes: ArrayBuffer): void {
  byObject.set(file, new WeakRef(bytes));
  byKey.delete(key);
  byKey.set(key, { ref: new WeakRef(bytes), length: bytes.byteLength });
  while (byKey.size > MAX_KEYS) {
    const oldest = byKey.keys().next().value as string;
    byKey.delete(oldest);
  }
  const id = (file as { fileId?: unknown }).fileId;
  if (typeof id === 'string') keyById.set(id, key);
}

/** The file's bytes, shared with any read of the same file under way and cached weakly. */
export function readFileBytes(file: Blob): Promise<ArrayBuffer> {
  const own = byObject.get(file)?.deref();
  if (own) return Promise.resolve(own);
  const key = contentKey(file);
  const entry = byKey.get(key);
  if (entry) {
    const bytes = entry.ref.deref();
    if (bytes && entry.length === file.size) {
      byObject.set(file, new WeakRef(bytes));
      return Promise.resolve(bytes);
    }
    byKey.delete(key);
  }
  const pending = readingByKey.get(key) ?? readingByObject.get(file);
  if (pending) return pending;
  const read = file.arrayBuffer().then((bytes) => {
    remember(file, key, bytes);
    return bytes;
  });
  readingByKey.set(key, read);
  readingByObject.set(file, read);
  const settle = () => {
    if (readingByKey.get(key) === read) readingByKey.delete(key);
    if (readingByObject.get(file) === read) readingByObject.delete(file);
  };
  // Failed reads are forgotten like finished ones; the caller sees the failure.
  read.then(settle, settle);
  return read;
}

/** Forgets the cached bytes of a file (by the file itself or by its workbench id). */
export function forgetFileBytes(file: Blob | string): void {
  if (typeof file === 'string') {
    const key = keyById.get(file);
    keyById.delete(file);
    if (key) byKey.delete(key);
    return;
  }
  byObject.delete(file);
  const key = contentKey(file);
  byKey.delete(key);
  const id = (file as { fileId?: unknown }).fileId;
  if (typeof id === 'string') keyById.delete(id);
}

/** The number of content keys remembered (for diagnostics and tests). */
export function cachedKeyCount(): number {
  return byKey.size;
}
