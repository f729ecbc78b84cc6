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

/**
 * A File with the same name, type and modification time whose bytes live in memory, so a later change
 * of the original on disk cannot change or break the workbench copy. Files over 256 MiB, and files
 * whose bytes cannot be read, are answered unchanged.
 */
export async function copyIntoMemory(file: File): Promise<File> {
  if (file.size > IN_MEMORY_COPY_LIMIT) return file;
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
