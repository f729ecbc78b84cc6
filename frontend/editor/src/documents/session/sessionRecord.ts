import type { VantorelFileStub } from '../fileIdentity';

// What a browser tab remembers of its workbench: which version chains were open, the selection, the
// active file and the view, tied to the signed-in user.

export const SESSION_KEY = 'vantorel.workbench.session';
export const SESSION_VERSION = 2;

export interface WorkbenchSessionRecord {
  v: typeof SESSION_VERSION;
  fileIds: string[];
  selectedFileIds: string[];
  workbench: string;
  activeFileId?: string;
  userId: string | null;
}

const SIGN_IN_PATHS = ['/login', '/signup', '/auth', '/invite', '/forgot-password', '/reset-password', '/oauth/consent'];

export function isSignInPath(pathname: string): boolean {
  return SIGN_IN_PATHS.some((prefix) => pathname.startsWith(prefix));
}

const texts = (value: unknown): string[] => (Array.isArray(value) ? value.filter((x): x is string => typeof x === 'string') : []);

/** The stored record, or null when there is none or it is void. */
export function readSessionRecord(storage: Storage = sessionStorage): WorkbenchSessionRecord | null {
  let parsed: unknown;
  try {
    const raw = storage.getItem(SESSION_KEY);
    if (raw === null) return null;
    parsed = JSON.parse(raw);
  } catch {
    return null;
  }
  if (!parsed || typeof parsed !== 'object') return null;
  const r = parsed as Record<string, unknown>;
  if (r.v !== SESSION_VERSION || !Array.isArray(r.fileIds)) return null;
  return {
    v: SESSION_VERSION,
    fileIds: texts(r.fileIds),
    selectedFileIds: texts(r.selectedFileIds),
    workbench: typeof r.workbench === 'string' ? r.workbench : 'viewer',
    ...(typeof r.activeFileId === 'string' ? { activeFileId: r.activeFileId } : {}),
    userId: typeof r.userId === 'string' ? r.userId : null,
  };
}

/** Writes the record; a failed write removes the key rather than leave an old one behind. */
export function writeSessionRecord(record: WorkbenchSessionRecord, storage: Storage = sessionStorage): void {
  try {
    storage.setItem(SESSION_KEY, JSON.stringify(record));
  } catch {
    try {
      storage.removeItem(SESSION_KEY);
    } catch {
      /* storage unavailable */
    }
  }
}

export function removeSessionRecord(storage: Storage = sessionStorage): void {
  try {
    storage.removeItem(SESSION_KEY);
  } catch {
    /* storage unavailable */
  }
}

/** The id a version chain is remembered by. */
export const chainIdOf = (stub: Pick<VantorelFileStub, 'id' | 'originalFileId'>) => stub.originalFileId || stub.id;

export function fnv1aHex(text: string): string {
  let hash = 2166136261;
  for (const byte of new TextEncoder().encode(text)) {
    hash ^= byte;
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return hash.toString(16);
}

/** The user's id as stored in the record: the first 32 hex digits of its SHA-256, else an FNV-1a hash. */
export async function hashUserId(id: string): Promise<string> {
  const subtle = globalThis.crypto?.subtle;
  if (subtle) {
    try {
      const digest = new Uint8Array(await subtle.digest('SHA-256', new TextEncoder().encode(id)));
      return [...digest].map((b) => b.toString(16).padStart(2, '0')).join('').slice(0, 32);
    } catch {
      /* fall through to the plain hash */
    }
  }
  return `fnv-${fnv1aHex(id)}`;
}

export interface StubSource {
  getVantorelFileStub(id: string): Promise<VantorelFileStub | null>;
  getLeafVantorelFileStubs(): Promise<VantorelFileStub[]>;
}

/**
 * Maps each remembered chain id to the stub to open: the stored stubs themselves when all exist and
 * are leaves, else each chain's newest leaf. Ids that map to nothing are left out of the map.
 */
export async function resolveRecordIds(ids: string[], source: StubSource): Promise<Map<string, VantorelFileStub>> {
  const direct = await Promise.all(ids.map((id) => source.getVantorelFileStub(id).catch(() => null)));
  if (direct.every((stub) => stub && stub.isLeaf !== false)) {
    return new Map(ids.map((id, i) => [id, direct[i]!]));
  }
  const newest = new Map<string, VantorelFileStub>();
  for (const leaf of await source.getLeafVantorelFileStubs()) {
    const chain = chainIdOf(leaf);
    const known = newest.get(chain);
    if (!known || (leaf.versionNumber ?? 1) > (known.versionNumber ?? 1)) newest.set(chain, leaf);
  }
  const resolved = new Map<string, VantorelFileStub>();
  for (const id of ids) {
    const leaf = newest.get(id);
    if (leaf) resolved.set(id, leaf);
  }
  return resolved;
}

// A view restore in progress: the workbench navigation does not switch views on its own meanwhile.
let viewRestoreToken = 0;
let viewRestoreActive = false;

export function isViewRestoreInProgress(): boolean {
  return viewRestoreActive;
}

export function startViewRestore(): number {
  viewRestoreToken += 1;
  viewRestoreActive = true;
  return viewRestoreToken;
}

export function endViewRestore(token: number): void {
  if (token === viewRestoreToken) viewRestoreActive = false;
}
