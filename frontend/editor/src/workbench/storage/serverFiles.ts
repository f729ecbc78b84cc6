import { createQuickKey, type VantorelFileStub } from '../../documents/fileIdentity';
import { checkFolderId } from '../../documents/folders/folderRecord';
import { getFilenameFromHeaders } from '../../services/http/responses';
import { currentFiles, looksLikeZip, readHistoryBundle, serverDisplayName } from './historyBundle';
import { statusOf, type AccessedShareLink, type StorageApi, type StoredFileInfo } from './storageApi';

// How the server's stored files and opened share links meet the browser's records.

/** The fields a record carries while it has a server copy. */
export const SERVER_COPY_CLEARED: Partial<VantorelFileStub> = {
  remoteStorageId: undefined,
  remoteStorageUpdatedAt: undefined,
  remoteOwnerUsername: undefined,
  remoteOwnedByCurrentUser: undefined,
  remoteAccessRole: undefined,
  remoteHasShareLinks: undefined,
  remoteSharedViaLink: false,
};

export const SERVER_PREFIX = 'server-';
export const LINK_PREFIX = 'shared-';
export const isServerStub = (stub: Pick<VantorelFileStub, 'id'>) => stub.id.startsWith(SERVER_PREFIX) || stub.id.startsWith(LINK_PREFIX);
const isLinkStub = (stub: Pick<VantorelFileStub, 'id'>) => stub.id.startsWith(LINK_PREFIX);

/** A date text or number as ms since the epoch, or null when unreadable. */
export function parseTime(value: unknown): number | null {
  if (typeof value === 'number' && Number.isFinite(value)) return value;
  if (typeof value !== 'string' || !value.trim()) return null;
  const ms = Date.parse(value);
  return Number.isNaN(ms) ? null : ms;
}

const isGeneric = (info: StoredFileInfo) => !info.filePurpose || info.filePurpose === 'generic';
const sameId = (a: unknown, b: unknown) => a !== undefined && a !== null && a !== '' && String(a) === String(b);
const hasUserShares = (info: StoredFileInfo) => (info.sharedUsers?.length ?? 0) > 0 || (info.sharedWithUsers?.length ?? 0) > 0;

export interface MergeDeps {
  api: Pick<StorageApi, 'listFiles' | 'accessedLinks'>;
  storageEnabled: boolean;
  shareLinksEnabled: boolean;
  isAnonymous: boolean;
  /** Whether a folder id names a folder this browser knows. */
  knownFolder(id: string): boolean;
  /** Writes changed fields into browser storage (only for records it holds). */
  persist(id: string, fields: Partial<VantorelFileStub>): Promise<unknown>;
  /** The failed-pull warning. */
  pullFailed(unauthorized: boolean): void;
  /** The recent-files variant: no toast, no folders, no user shares, awaited clearing, sorted newest first. */
  recent?: boolean;
}

function serverFolder(info: StoredFileInfo): string | null {
  if (info.folderId === undefined || info.folderId === null || info.folderId === '') return null;
  try {
    return checkFolderId(String(info.folderId));
  } catch {
    console.warn('[fileSyncService] dropping invalid server folderId', info.folderId);
    return null;
  }
}

function serverStub(info: StoredFileInfo, recent: boolean): VantorelFileStub {
  const name = serverDisplayName(info.fileName);
  const size = typeof info.sizeBytes === 'number' ? info.sizeBytes : 0;
  const lastModified = parseTime(info.updatedAt) ?? parseTime(info.createdAt) ?? Date.now();
  const id = `${SERVER_PREFIX}${info.id}`;
  const stub: VantorelFileStub = {
    id,
    name,
    type: info.contentType || 'application/octet-stream',
    size,
    lastModified,
    createdAt: recent ? lastModified : (parseTime(info.createdAt) ?? lastModified),
    isLeaf: true,
    versionNumber: 1,
    toolHistory: [],
    originalFileId: id,
    quickKey: createQuickKey({ name, size, lastModified }),
    remoteStorageId: info.id,
    remoteStorageUpdatedAt: lastModified,
    remoteOwnerUsername: info.owner,
    remoteOwnedByCurrentUser: info.ownedByCurrentUser !== false,
    remoteAccessRole: info.accessRole,
    remoteHasShareLinks: (info.shareLinks?.length ?? 0) > 0 || (!recent && hasUserShares(info)),
    remoteSharedViaLink: false,
  };
  if (!recent) stub.folderId = serverFolder(info);
  return stub;
}

function linkStub(link: AccessedShareLink): VantorelFileStub {
  const name = (link.fileName ?? '').trim() || 'shared-file';
  const time = parseTime(link.lastAccessedAt) ?? parseTime(link.createdAt) ?? Date.now();
  const id = `${LINK_PREFIX}${link.shareToken}`;
  return {
    id,
    name,
    type: 'application/octet-stream',
    size: 0,
    lastModified: time,
    createdAt: time,
    isLeaf: true,
    versionNumber: 1,
    toolHistory: [],
    originalFileId: id,
    quickKey: createQuickKey({ name, size: 0, lastModified: time }),
    remoteStorageId: link.fileId,
    remoteOwnerUsername: link.owner,
    remoteOwnedByCurrentUser: false,
    remoteSharedViaLink: true,
    remoteHasShareLinks: false,
    remoteShareToken: link.shareToken,
  };
}

/**
 * The browser's leaf records merged with the server's stored files and the share links this user opened: local
 * records first (their server fields brought up to date), then server records, then link records.
 */
export async function mergeServerFiles(localStubs: VantorelFileStub[], deps: MergeDeps): Promise<VantorelFileStub[]> {
  if (!deps.storageEnabled || deps.isAnonymous) return localStubs;
  const recent = !!deps.recent;
  let listed: StoredFileInfo[];
  try {
    listed = await deps.api.listFiles();
  } catch (error) {
    if (recent) console.error('Failed to load server files:', error);
    else {
      console.error('[fileSyncService] failed to pull server files', error);
      deps.pullFailed(statusOf(error) === 401);
    }
    return localStubs;
  }
  const byId = new Map(listed.map((info) => [String(info.id), info]));
  const linked = new Set<string>();
  const local = localStubs.map((stub): VantorelFileStub => {
    if (stub.remoteStorageId === undefined || stub.remoteStorageId === null || stub.remoteStorageId === '') return stub;
    const key = String(stub.remoteStorageId);
    linked.add(key);
    const info = byId.get(key);
    if (!info) return stub.remoteSharedViaLink ? { ...stub, remoteOwnedByCurrentUser: false } : { ...stub, ...SERVER_COPY_CLEARED };
    if (!isGeneric(info)) return { ...stub, ...SERVER_COPY_CLEARED };
    const updated = parseTime(info.updatedAt) ?? parseTime(info.createdAt);
    const next: VantorelFileStub = {
      ...stub,
      remoteOwnerUsername: info.owner,
      remoteOwnedByCurrentUser: info.ownedByCurrentUser !== false,
      remoteAccessRole: info.accessRole,
      remoteHasShareLinks: (info.shareLinks?.length ?? 0) > 0 || (!recent && hasUserShares(info)),
    };
    if (updated !== null) next.remoteStorageUpdatedAt = updated;
    if (!recent) next.folderId = stub.folderId && deps.knownFolder(stub.folderId) ? stub.folderId : serverFolder(info);
    return next;
  });
  const server = listed.filter((info) => isGeneric(info) && !linked.has(String(info.id))).map((info) => serverStub(info, recent));
  const links: VantorelFileStub[] = [];
  if (deps.shareLinksEnabled) {
    let opened: AccessedShareLink[] | null = null;
    try {
      opened = await deps.api.accessedLinks();
    } catch (error) {
      if (recent) console.error('Failed to load shared links:', error);
      else console.warn('[fileSyncService] failed to pull share-links', error);
    }
    if (opened) {
      const tokens = new Set(opened.map((l) => l.shareToken));
      const clearing: Promise<unknown>[] = [];
      for (const [i, stub] of local.entries()) {
        if (!stub.remoteShareToken || tokens.has(stub.remoteShareToken)) continue;
        const fields = { ...SERVER_COPY_CLEARED, remoteShareToken: undefined };
        local[i] = { ...stub, ...fields };
        clearing.push(deps.persist(stub.id, fields).catch((e) => console.warn('[fileSyncService] could not clear a revoked link', e)));
      }
      if (recent) await Promise.all(clearing);
      const represented = new Set(local.map((s) => s.remoteShareToken).filter(Boolean));
      for (const link of opened) {
        if (!link.shareToken || represented.has(link.shareToken)) continue;
        represented.add(link.shareToken);
        links.push(linkStub(link));
      }
    }
  }
  const result = [...local, ...server, ...links];
  return recent ? result.sort((a, b) => b.lastModified - a.lastModified) : result;
}

/** The files a downloaded stored body stands for: every version of a history bundle, else the body itself. */
export async function filesOfDownload(blob: Blob, headers: Headers, fallbackName: string, currentOnly: boolean): Promise<File[]> {
  const headerName = getFilenameFromHeaders(headers.get('content-disposition'));
  const contentType = headers.get('content-type') || blob.type;
  if (looksLikeZip(contentType, headerName ?? fallbackName)) {
    const bundle = await readHistoryBundle(blob);
    if (bundle) {
      const files = currentOnly ? currentFiles(bundle) : bundle.files;
      if (files.length) return files;
    }
  }
  return [new File([blob], headerName ?? fallbackName, { type: contentType || 'application/octet-stream' })];
}

/** Downloads a server or link record: through the share-link path for link records. */
export function downloadRecord(api: Pick<StorageApi, 'download' | 'downloadSharedLink'>, stub: VantorelFileStub) {
  if (stub.remoteShareToken && (isLinkStub(stub) || stub.remoteSharedViaLink)) return api.downloadSharedLink(stub.remoteShareToken);
  if (stub.remoteStorageId === undefined || stub.remoteStorageId === null) throw new Error(`${stub.name} has no server copy.`);
  return api.download(stub.remoteStorageId);
}

/** The server fields a record opened from a server or link stub keeps. */
export function serverFieldsOf(stub: VantorelFileStub): Partial<VantorelFileStub> {
  const link = isLinkStub(stub) || !!stub.remoteSharedViaLink;
  return {
    folderId: stub.folderId ?? null,
    remoteStorageId: stub.remoteStorageId,
    remoteStorageUpdatedAt: stub.remoteStorageUpdatedAt ?? Date.now(),
    remoteOwnerUsername: stub.remoteOwnerUsername,
    remoteOwnedByCurrentUser: link ? false : stub.remoteOwnedByCurrentUser,
    remoteAccessRole: stub.remoteAccessRole,
    remoteHasShareLinks: stub.remoteHasShareLinks,
    remoteSharedViaLink: link,
    ...(link ? { remoteShareToken: stub.remoteShareToken } : {}),
  };
}

export { isLinkStub };
