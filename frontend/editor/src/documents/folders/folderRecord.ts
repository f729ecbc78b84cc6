// Folder records and the pure rules around them: ids, colours, paths of mounted directories, the tree.

export type FolderId = string;
export type FolderKind = 'server' | 'local' | 'virtual';

export interface FolderRecord {
  id: FolderId;
  /** "server" also when absent. */
  kind?: FolderKind;
  name: string;
  parentFolderId: FolderId | null;
  color?: string;
  icon?: string;
  /** Local folders only: the mounted path. */
  directory?: string;
  createdAt: number;
  updatedAt: number;
}

export const FOLDER_PALETTE = ['#3b82f6', '#10b981', '#f59e0b', '#ef4444', '#8b5cf6', '#ec4899', '#14b8a6', '#f97316'] as const;

/** A virtual folder may not be created or moved under a chain of this many folders (the parent included). */
export const MAX_VIRTUAL_FOLDER_DEPTH = 64;

/** The tree draws every level a folder can be created at. */
export const TREE_MAX_DEPTH = MAX_VIRTUAL_FOLDER_DEPTH;

/** Subtrees collected when a server folder is forgotten stop here. */
export const MAX_FORGOTTEN_FOLDERS = 10_000;

export const kindOf = (folder: Pick<FolderRecord, 'kind'>): FolderKind => folder.kind ?? 'server';

/** The same name always gets the same colour: a 31-based hash of its UTF-16 units. */
export function colorForName(name: string): string {
  let h = 0;
  for (let i = 0; i < name.length; i += 1) h = (Math.imul(h, 31) + name.charCodeAt(i)) | 0;
  return FOLDER_PALETTE[Math.abs(h) % FOLDER_PALETTE.length];
}

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

/** A folder id that came from the server: a UUID text in any case. */
export function checkFolderId(value: unknown): FolderId {
  if (typeof value !== 'string' || !UUID.test(value)) throw new Error(`Invalid FolderId: ${String(value)}`);
  return value;
}

// ------------------------------------------------------------------ mounted directories

/** Paths are compared in this form: forward slashes, no doubled or trailing ones, drive and network paths lower-cased. */
export function normalizePath(path: string): string {
  let p = path.replace(/\\/g, '/');
  const network = p.startsWith('//');
  p = p.replace(/\/+/g, '/');
  if (network) p = `/${p}`;
  const drive = /^[a-z]:/i.test(p);
  if (p.length > 1 && p.endsWith('/') && !/^[a-z]:\/$/i.test(p)) p = p.slice(0, -1);
  return drive || network ? p.toLowerCase() : p;
}

function toBase64Url(text: string): string {
  let binary = '';
  for (const byte of new TextEncoder().encode(text)) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64Url(encoded: string): string | null {
  try {
    const binary = atob(encoded.replace(/-/g, '+').replace(/_/g, '/'));
    return new TextDecoder('utf-8', { fatal: true }).decode(Uint8Array.from(binary, (c) => c.charCodeAt(0)));
  } catch {
    return null;
  }
}

export const DISK_FOLDER_PREFIX = 'disk:';

export const diskFolderId = (path: string): FolderId => `${DISK_FOLDER_PREFIX}${toBase64Url(path)}`;

/** The path a disk subfolder id names, or null for other ids. */
export function diskFolderPath(id: FolderId): string | null {
  return id.startsWith(DISK_FOLDER_PREFIX) ? fromBase64Url(id.slice(DISK_FOLDER_PREFIX.length)) : null;
}

/**
 * The records from a mounted folder down to the disk path `id` names, or null when the id is not a disk id, no
 * mount holds the path, or the walk does not end on `id`. The longest matching mount wins.
 */
export function diskFolderChain(id: FolderId, mounts: readonly FolderRecord[], now = Date.now()): FolderRecord[] | null {
  const path = diskFolderPath(id);
  if (path === null) return null;
  const target = normalizePath(path);
  let mount: FolderRecord | null = null;
  let mountPath = '';
  for (const folder of mounts) {
    if (kindOf(folder) !== 'local' || !folder.directory) continue;
    const dir = normalizePath(folder.directory);
    const prefix = dir.endsWith('/') ? dir : `${dir}/`;
    if (target.startsWith(prefix) && prefix.length > mountPath.length) {
      mount = folder;
      mountPath = prefix;
    }
  }
  if (!mount) return null;
  const segments = path.replace(/\\/g, '/').split('/').filter(Boolean);
  const base = mount.directory!.replace(/\\/g, '/').split('/').filter(Boolean).length;
  const chain: FolderRecord[] = [];
  let parent = mount.id;
  let sofar = mount.directory!.replace(/[\\/]+$/, '');
  for (const segment of segments.slice(base)) {
    sofar = `${sofar}/${segment}`;
    const step: FolderRecord = {
      id: diskFolderId(sofar),
      kind: 'local',
      name: segment,
      parentFolderId: parent,
      color: colorForName(segment),
      createdAt: now,
      updatedAt: now,
    };
    chain.push(step);
    parent = step.id;
  }
  return chain.length > 0 && chain[chain.length - 1].id === id ? chain : null;
}

// ------------------------------------------------------------------ hierarchy

export interface FolderTreeNode {
  folder: FolderRecord;
  depth: number;
  children: FolderTreeNode[];
}

const collator = new Intl.Collator(undefined, { sensitivity: 'base' });
export const compareNames = (a: string, b: string) => collator.compare(a, b);

/** Folders nested under their parents, each level sorted by name, drawn down to `maxDepth` levels. */
export function buildFolderTree(folders: readonly FolderRecord[], maxDepth = TREE_MAX_DEPTH): FolderTreeNode[] {
  const byParent = new Map<FolderId | null, FolderRecord[]>();
  for (const folder of folders) {
    const list = byParent.get(folder.parentFolderId ?? null) ?? [];
    list.push(folder);
    byParent.set(folder.parentFolderId ?? null, list);
  }
  const level = (parent: FolderId | null, depth: number): FolderTreeNode[] =>
    depth > maxDepth
      ? []
      : [...(byParent.get(parent) ?? [])]
          .sort((a, b) => compareNames(a.name, b.name))
          .map((folder) => ({ folder, depth, children: level(folder.id, depth + 1) }));
  return level(null, 1);
}

/** The ids from `id` up to the root, `id` first; stops at an unknown id or a repeat. */
export function ancestorChain(id: FolderId | null, byId: ReadonlyMap<FolderId, FolderRecord>): FolderId[] {
  const seen: FolderId[] = [];
  let current = id;
  while (current && !seen.includes(current)) {
    const folder = byId.get(current);
    if (!folder) break;
    seen.push(current);
    current = folder.parentFolderId;
  }
  return seen;
}

export interface Breadcrumb {
  id: FolderId | null;
  name: string;
}

export function breadcrumbsFor(current: FolderId | null, byId: ReadonlyMap<FolderId, FolderRecord>, rootName: string): Breadcrumb[] {
  const path = ancestorChain(current, byId)
    .reverse()
    .map((id) => ({ id, name: byId.get(id)!.name }));
  return [{ id: null, name: rootName }, ...path];
}

/** True for a null ancestor; walks up from `id`; false on a repeat. */
export function isDescendant(id: FolderId, ancestorId: FolderId | null, byId: ReadonlyMap<FolderId, FolderRecord>): boolean {
  if (ancestorId === null) return true;
  const seen = new Set<FolderId>();
  let current: FolderId | null = id;
  while (current) {
    if (current === ancestorId) return true;
    if (seen.has(current)) return false;
    seen.add(current);
    current = byId.get(current)?.parentFolderId ?? null;
  }
  return false;
}

/** A folder and everything below it by parent links, breadth-first, at most `limit` ids. */
export function subtreeIds(rootId: FolderId, folders: readonly FolderRecord[], limit = MAX_FORGOTTEN_FOLDERS): FolderId[] {
  const out = [rootId];
  const seen = new Set(out);
  for (let i = 0; i < out.length && out.length < limit; i += 1) {
    for (const f of folders) {
      if (f.parentFolderId === out[i] && !seen.has(f.id)) {
        seen.add(f.id);
        out.push(f.id);
        if (out.length >= limit) break;
      }
    }
  }
  return out;
}

/**
 * The depth rule of virtual folders: walking up from `parentId`, a repeat is a cycle, an unknown id an error, and
 * a chain of `MAX_VIRTUAL_FOLDER_DEPTH` folders or more is full.
 */
export function checkVirtualDepth(parentId: FolderId, byId: ReadonlyMap<FolderId, FolderRecord>): void {
  const seen = new Set<FolderId>();
  let current: FolderId | null = parentId;
  while (current) {
    if (seen.has(current)) throw new Error('Virtual folder hierarchy contains a cycle');
    const folder = byId.get(current);
    if (!folder) throw new Error(`No virtual folder: ${current}`);
    seen.add(current);
    if (seen.size >= MAX_VIRTUAL_FOLDER_DEPTH) throw new Error(`Folder depth limit reached (max ${MAX_VIRTUAL_FOLDER_DEPTH})`);
    current = folder.parentFolderId;
  }
}

/** What a failed folder call says: the reply's message, error or first field error, with the status; else its own. */
export function folderErrorText(error: unknown, fallback = 'Folder operation failed'): string {
  const e = error as { status?: number; response?: { status?: number; data?: unknown }; message?: string } | null;
  const status = e?.response?.status ?? e?.status;
  const data = e?.response?.data as { message?: unknown; error?: unknown; errors?: { defaultMessage?: unknown }[] } | undefined;
  const fromReply = [data?.message, data?.error, data?.errors?.[0]?.defaultMessage].find((v) => typeof v === 'string' && v);
  if (typeof fromReply === 'string') return status !== undefined ? `${fromReply} (HTTP ${status})` : fromReply;
  if (e?.message) return e.message;
  return fallback;
}

export const errorStatusOf = (error: unknown): number | undefined => {
  const e = error as { status?: number; response?: { status?: number } } | null;
  return e?.response?.status ?? e?.status;
};
