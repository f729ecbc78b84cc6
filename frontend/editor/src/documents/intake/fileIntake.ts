// Intake helpers: workbench copies that do not depend on the user's file on disk, readability checks,
// and the association of a browser file with the path it was picked from.

export const IN_MEMORY_COPY_LIMIT = 256 * 1024 * 1024;

const diskPaths = new WeakMap<Blob, string>();

/** Remembers where on disk a picked file lives (held weakly: it never keeps the file alive). */
export function setFileDiskPath(file: Blob, path: string): void {
  diskPaths.set(file, path);
}

export function getFileDiskPath(file: Blob): string | undefined {
  return diskPaths.get(file);
}

/** Files made from bytes the page holds, with those bytes, for a while after they were made. */
const memoryBytes = new WeakMap<Blob, Uint8Array>();
/** How long the bytes stay beside their file: the steps of its intake and its first showing. */
export const MEMORY_BYTES_KEPT_MS = 60_000;
/** Larger files keep no second copy of their bytes. */
export const MEMORY_BYTES_LIMIT = 64 * 1024 * 1024;

/**
 * A File of `bytes` the page already holds. For a while the bytes stay beside it (up to 64 MiB), so that its intake
 * and first showing read them directly instead of back through the browser's blob store, whose reads queue behind
 * everything else while a window starts. The caller must not change `bytes` afterwards.
 */
export function fileOfBytes(bytes: Uint8Array, name: string, options?: FilePropertyBag): File {
  const file = new File([bytes as BlobPart], name, options);
  if (bytes.byteLength <= MEMORY_BYTES_LIMIT) {
    memoryBytes.set(file, bytes);
    setTimeout(() => memoryBytes.delete(file), MEMORY_BYTES_KEPT_MS);
  }
  return file;
}

/** The bytes of a file made by `fileOfBytes`, while they are kept; never to be changed. */
export function bytesInMemory(file: Blob): Uint8Array | undefined {
  return memoryBytes.get(file);
}

/** The file's bytes in a buffer of the caller's own: copied from memory when they are kept there, else read. */
export async function ownBytes(file: Blob): Promise<ArrayBuffer> {
  const known = memoryBytes.get(file);
  return known ? (known.slice().buffer as ArrayBuffer) : file.arrayBuffer();
}

/**
 * A File with the same name, type and modification time whose bytes live in memory, so a later change
 * of the original on disk cannot change or break the workbench copy. Files over 256 MiB, files made from
 * bytes in memory already (`fileOfBytes`), and files whose bytes cannot be read, are answered unchanged.
 */
export async function copyIntoMemory(file: File): Promise<File> {
  if (file.size > IN_MEMORY_COPY_LIMIT || memoryBytes.has(file)) return file;
  try {
    const bytes = await file.arrayBuffer();
    const copy = new File([bytes], file.name, { type: file.type, lastModified: file.lastModified });
    const path = diskPaths.get(file);
    if (path !== undefined) diskPaths.set(copy, path);
    return copy;
  } catch {
    return file;
  }
}

/** The names (the word "file" for a Blob without one) of the files whose first byte cannot be read. */
export async function findUnreadableFiles(files: Blob[]): Promise<string[]> {
  const names: string[] = [];
  for (const file of files) {
    try {
      await file.slice(0, 1).arrayBuffer();
    } catch {
      names.push((file as Partial<File>).name || 'file');
    }
  }
  return names;
}
