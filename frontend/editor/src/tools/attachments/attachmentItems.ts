// The attachment manager's staged changes: the list as the PDF has it, the renames, deletions and new
// files the user made, and the operations a save sends.

export type AttachmentKind = 'existing' | 'renamed' | 'deleted' | 'staged';

export interface AttachmentListEntry {
  filename: string;
  size: number;
  contentType: string;
}

export interface AttachmentItem {
  id: string;
  originalName: string;
  name: string;
  size: number;
  contentType: string;
  kind: AttachmentKind;
  /** Staged items only. */
  file?: File;
}

export interface AttachmentOps {
  renames: { oldName: string; newName: string }[];
  deletions: string[];
}

/** A change refused because the name is taken: by a file being added, or by a rename. */
export interface Refusal {
  reason: 'duplicateAdd' | 'duplicateRename';
  name: string;
}

export function itemsFromList(list: readonly AttachmentListEntry[]): AttachmentItem[] {
  return list.map((entry, index) => ({
    id: `existing-${entry.filename}-${index}`,
    originalName: entry.filename,
    name: entry.filename,
    size: entry.size,
    contentType: entry.contentType,
    kind: 'existing',
  }));
}

const live = (items: readonly AttachmentItem[]) => items.filter((item) => item.kind !== 'deleted');
const sameName = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();

/** Stages new files; a name already present (any case) among the items not deleted is refused. */
export function stageFiles(
  items: readonly AttachmentItem[],
  files: readonly File[],
  now = Date.now(),
): { items: AttachmentItem[]; refused: Refusal[] } {
  const next = [...items];
  const refused: Refusal[] = [];
  files.forEach((file, index) => {
    if (live(next).some((item) => sameName(item.name, file.name))) {
      refused.push({ reason: 'duplicateAdd', name: file.name });
      return;
    }
    next.push({
      id: `staged-${file.name}-${file.size}-${now}-${index}`,
      originalName: file.name,
      name: file.name,
      size: file.size,
      contentType: file.type || 'application/octet-stream',
      kind: 'staged',
      file,
    });
  });
  return { items: next, refused };
}

/** Renames an item; the trimmed name must not be used by another item that is not deleted. */
export function renameItem(items: readonly AttachmentItem[], id: string, newName: string): { items: AttachmentItem[]; refused: Refusal | null } {
  const name = newName.trim();
  const item = items.find((i) => i.id === id);
  if (!item || name === '' || item.kind === 'deleted') return { items: [...items], refused: null };
  if (live(items).some((other) => other.id !== id && sameName(other.name, name))) {
    return {
      items: [...items],
      refused: { reason: 'duplicateRename', name },
    };
  }
  const renamed = items.map((i): AttachmentItem => {
    if (i.id !== id) return i;
    if (i.kind === 'staged') {
      const file = i.file ? new File([i.file], name, { type: i.file.type, lastModified: i.file.lastModified }) : undefined;
      return { ...i, name, file };
    }
    return { ...i, name, kind: name === i.originalName ? 'existing' : 'renamed' };
  });
  return { items: renamed, refused: null };
}

/** Delete marks a listed item (a staged one is dropped); on a deleted item it restores it. */
export function toggleDelete(items: readonly AttachmentItem[], id: string): AttachmentItem[] {
  const item = items.find((i) => i.id === id);
  if (!item) return [...items];
  if (item.kind === 'staged') return items.filter((i) => i.id !== id);
  return items.map((i): AttachmentItem => {
    if (i.id !== id) return i;
    if (i.kind === 'deleted') return { ...i, kind: i.name !== i.originalName ? 'renamed' : 'existing' };
    return { ...i, kind: 'deleted' };
  });
}

/** Save is possible once any item differs from the PDF's own list. */
export const hasChanges = (items: readonly AttachmentItem[]) => items.some((item) => item.kind !== 'existing');

/** What a save sends: renames of listed items, deletions by their name in the PDF, and the staged files. */
export function changesOf(items: readonly AttachmentItem[]): { ops: AttachmentOps; additions: File[] } {
  return {
    ops: {
      renames: items.filter((i) => i.kind === 'renamed').map((i) => ({ oldName: i.originalName, newName: i.name })),
      deletions: items.filter((i) => i.kind === 'deleted').map((i) => i.originalName),
    },
    additions: items.filter((i) => i.kind === 'staged' && i.file).map((i) => i.file!),
  };
}

/** Percent-decoded (where it decodes), lower-cased, with back-slashes as slashes. */
function normalise(name: string): string {
  let decoded = name;
  try {
    decoded = decodeURIComponent(name);
  } catch {
    /* not percent-encoded */
  }
  return decoded.replace(/\\/g, '/').toLowerCase();
}

/**
 * The entry of an archive that holds the attachment: the exact name, else by normalised names (the whole
 * path, the last path part, or a path ending in "/" and the last part).
 */
export function findArchiveEntry(entries: readonly string[], name: string): string | null {
  if (entries.includes(name)) return name;
  const wanted = normalise(name);
  const wantedLast = wanted.split('/').pop() ?? wanted;
  for (const entry of entries) {
    const candidate = normalise(entry);
    const last = candidate.split('/').pop() ?? candidate;
    if (candidate === wanted || last === wantedLast || candidate.endsWith(`/${wantedLast}`)) return entry;
  }
  return null;
}
