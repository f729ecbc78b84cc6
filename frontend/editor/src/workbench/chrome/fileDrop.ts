// Reading what is dropped on the workbench: folders walked, system clutter skipped, unreadable entries collected.

export const SKIPPED_ENTRY_NAMES = new Set(['.DS_Store', 'Thumbs.db']);

/** The parts of a dropped file-system entry we use (a subset of the browser's FileSystemEntry). */
export interface DropEntry {
  name: string;
  fullPath?: string;
  isFile: boolean;
  isDirectory: boolean;
  file?: (ok: (file: File) => void, fail: (error: Error) => void) => void;
  createReader?: () => { readEntries: (ok: (entries: DropEntry[]) => void, fail: (error: Error) => void) => void };
}

export interface DropReadResult {
  files: File[];
  errors: string[];
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

async function readAllEntries(dir: DropEntry): Promise<DropEntry[]> {
  const reader = dir.createReader!();
  const all: DropEntry[] = [];
  // A directory reader hands out its entries in batches until it answers an empty one.
  for (;;) {
    const batch = await new Promise<DropEntry[]>((ok, fail) => reader.readEntries(ok, fail));
    if (batch.length === 0) return all;
    all.push(...batch);
  }
}

/** Walks the dropped entries recursively. */
export async function readDroppedEntries(entries: readonly DropEntry[], unreadable: string): Promise<DropReadResult> {
  const result: DropReadResult = { files: [], errors: [] };
  const visit = async (entry: DropEntry): Promise<void> => {
    if (SKIPPED_ENTRY_NAMES.has(entry.name)) return;
    const where = entry.fullPath || entry.name;
    try {
      if (entry.isDirectory) {
        for (const child of await readAllEntries(entry)) await visit(child);
      } else if (entry.isFile) {
        result.files.push(await new Promise<File>((ok, fail) => entry.file!(ok, fail)));
      }
    } catch (error) {
      result.errors.push(`${where}: ${messageOf(error) || unreadable}`);
    }
  };
  for (const entry of entries) await visit(entry);
  return result;
}

/** How many dropped files did not make it into the workbench (at least 1 when the add failed). */
export function failedDropCount(dropped: number, gained: number): number {
  return Math.max(1, dropped - gained);
}

export interface DropAddOutcome {
  /** Files handed to the add. */
  dropped: number;
  /** Of those, files already open (the add skips them; that is no failure). */
  alreadyOpen: number;
  /** Files the add answered, or null when it threw. */
  answered: number | null;
  /** How many files the workbench holds more than before the drop. */
  gained: number;
}

/** The number of files to report as not added, or null when the add went through. */
export function dropFailure({ dropped, alreadyOpen, answered, gained }: DropAddOutcome): number | null {
  const failed = answered === null || answered < dropped - alreadyOpen;
  return failed ? failedDropCount(dropped, gained) : null;
}
