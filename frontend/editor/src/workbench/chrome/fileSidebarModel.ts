// What the file sidebar lists and how: the library's current files, their groups and badges, new names.

import type { VantorelFileStub } from '../../documents/fileIdentity';
import { splitFileName } from '../../documents/fileNames';

export const FILE_SIDEBAR_COLLAPSED_KEY = 'ludrin.fileSidebar.collapsed';
/** Storage reads of the list are kept at least this far apart. */
export const LIBRARY_REFRESH_GAP_MS = 300;
/** A bulk add shows its progress from this many files on. */
export const ADD_PROGRESS_MIN_FILES = 8;
/** Rows a collapsed group shows before "View all". */
export const COLLAPSED_GROUP_ROWS = 5;

type Listed = Pick<VantorelFileStub, 'id' | 'lastModified' | 'isLeaf' | 'parentFileId'>;

/**
 * The library's current files: stored leaves plus workbench leaves not yet stored (the workbench's copy of a
 * stored record wins), without any record another one descends from, newest first.
 */
export function libraryFiles<T extends Listed>(stored: readonly T[], workbench: readonly T[]): T[] {
  const parents = new Set<string>();
  for (const stub of [...stored, ...workbench]) if (stub.parentFileId) parents.add(stub.parentFileId);
  const byId = new Map<string, T>();
  for (const stub of stored) if (stub.isLeaf !== false) byId.set(stub.id, stub);
  for (const stub of workbench) {
    const stored = byId.get(stub.id);
    if (stored) byId.set(stub.id, { ...stored, ...stub });
    else if (stub.isLeaf !== false) byId.set(stub.id, stub);
  }
  return [...byId.values()]
    .filter((stub) => stub.isLeaf !== false && !parents.has(stub.id))
    .sort((a, b) => (b.lastModified ?? 0) - (a.lastModified ?? 0));
}

export type LibraryGroupId = 'open' | 'library';

export interface LibraryGroup<T> {
  id: LibraryGroupId;
  files: T[];
}

/** Files open in the workbench first, then the rest of the library; empty groups are left out. */
export function groupLibrary<T extends Pick<VantorelFileStub, 'id'>>(files: readonly T[], openIds: readonly string[]): LibraryGroup<T>[] {
  const open = new Set(openIds);
  const groups: LibraryGroup<T>[] = [
    { id: 'open', files: files.filter((f) => open.has(f.id)) },
    { id: 'library', files: files.filter((f) => !open.has(f.id)) },
  ];
  return groups.filter((g) => g.files.length > 0);
}

/** How many rows of a group show, and whether "View all" is offered. */
export function groupRows(count: number, expanded: boolean, limit = COLLAPSED_GROUP_ROWS): { shown: number; viewAll: boolean } {
  if (expanded || count <= limit) return { shown: count, viewAll: false };
  return { shown: limit, viewAll: true };
}

export type FileBadge = 'savedToServer' | 'dataLost' | null;

/** Lost bytes matter more than a server copy. */
export function fileBadge(stub: Pick<VantorelFileStub, 'dataUnavailable' | 'remoteStorageId'>): FileBadge {
  if (stub.dataUnavailable) return 'dataLost';
  if (stub.remoteStorageId !== undefined && stub.remoteStorageId !== null && stub.remoteStorageId !== '') return 'savedToServer';
  return null;
}

/** A stored file owned by the user on the server: deleting it is a question of where. */
export function isOwnedStoredFile(stub: Pick<VantorelFileStub, 'remoteStorageId' | 'remoteOwnedByCurrentUser' | 'remoteSharedViaLink'>): boolean {
  return fileBadge({ remoteStorageId: stub.remoteStorageId }) === 'savedToServer' && stub.remoteOwnedByCurrentUser !== false && !stub.remoteSharedViaLink;
}

/** "<base> (copy)<ext>", else "<base> (copy <n>)<ext>" from 2 on: the first name nobody uses. */
export function duplicateName(name: string, taken: Iterable<string>): string {
  const used = new Set(taken);
  const [base, extension] = splitFileName(name);
  let candidate = `${base} (copy)${extension}`;
  for (let n = 2; used.has(candidate); n += 1) candidate = `${base} (copy ${n})${extension}`;
  return candidate;
}

/** A renamed file keeps its extension; the typed base is trimmed. Null when nothing usable is left. */
export function renamedFileName(oldName: string, typedBase: string): string | null {
  const base = typedBase.trim();
  if (!base || /[\\/:*?"<>|]/.test(base)) return null;
  return `${base}${splitFileName(oldName)[1]}`;
}

/**
 * Runs `run` at most once per `gapMs`: a trigger sooner than that after the last start waits for the rest of
 * the time, and further triggers meanwhile join the waiting one. `cancel` drops a waiting run.
 */
export function createRefreshThrottle(run: () => void, gapMs = LIBRARY_REFRESH_GAP_MS, now: () => number = Date.now) {
  let lastStart = -Infinity;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const start = () => {
    timer = null;
    lastStart = now();
    run();
  };
  return {
    trigger() {
      if (timer) return;
      const wait = lastStart + gapMs - now();
      if (wait <= 0) start();
      else timer = setTimeout(start, wait);
    },
    cancel() {
      if (timer) clearTimeout(timer);
      timer = null;
    },
  };
}
