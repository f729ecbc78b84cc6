// The server's folder calls. Folders from the server are checked and converted into browser records.
import { apiClient } from '../../services/http';
import { checkFolderId, type FolderId, type FolderRecord } from './folderRecord';

interface ServerFolder {
  id: unknown;
  name: string;
  parentFolderId?: unknown;
  color?: string | null;
  icon?: string | null;
  createdAt?: string | null;
  updatedAt?: string | null;
}

function parseTime(field: 'createdAt' | 'updatedAt', value: string | null | undefined): number {
  if (value === undefined || value === null || value === '') {
    console.warn(`[folderSyncService] missing ${field} from server response; defaulting to now`);
    return Date.now();
  }
  const ms = Date.parse(value);
  if (Number.isNaN(ms)) throw new Error(`Invalid ${field} timestamp from server: ${value}`);
  return ms;
}

export function fromServerFolder(raw: ServerFolder): FolderRecord {
  const folder: FolderRecord = {
    id: checkFolderId(raw.id),
    kind: 'server',
    name: raw.name,
    parentFolderId: raw.parentFolderId === null || raw.parentFolderId === undefined ? null : checkFolderId(raw.parentFolderId),
    createdAt: parseTime('createdAt', raw.createdAt),
    updatedAt: parseTime('updatedAt', raw.updatedAt),
  };
  if (raw.color !== null && raw.color !== undefined) folder.color = raw.color;
  if (raw.icon !== null && raw.icon !== undefined) folder.icon = raw.icon;
  return folder;
}

export interface FolderChanges {
  name?: string;
  /** Set to move the folder; `parentFolderId` null is the root. */
  reparent?: boolean;
  parentFolderId?: FolderId | null;
  color?: string | null;
  icon?: string | null;
}

const BASE = '/api/v1/storage';
const quiet = { suppressErrorToast: true, skipAuthRedirect: true };

export const folderSyncService = {
  async list(): Promise<FolderRecord[]> {
    const { data } = await apiClient.get<ServerFolder[] | { folders?: ServerFolder[] }>(`${BASE}/folders`, quiet);
    const list = Array.isArray(data) ? data : (data?.folders ?? []);
    return list.map(fromServerFolder);
  },

  async create(folder: { id: FolderId; name: string; parentFolderId: FolderId | null; color?: string; icon?: string }): Promise<FolderRecord> {
    const { data } = await apiClient.post<ServerFolder>(`${BASE}/folders`, folder, { suppressErrorToast: true });
    return fromServerFolder(data);
  },

  async update(id: FolderId, changes: FolderChanges): Promise<FolderRecord> {
    const body: Record<string, unknown> = {};
    if (changes.name !== undefined) body.name = changes.name;
    if (changes.reparent) {
      body.reparent = true;
      body.parentFolderId = changes.parentFolderId ?? null;
    }
    if (changes.color !== undefined) body.color = changes.color ?? '';
    if (changes.icon !== undefined) body.icon = changes.icon ?? '';
    const { data } = await apiClient.patch<ServerFolder>(`${BASE}/folders/${encodeURIComponent(id)}`, body, { suppressErrorToast: true });
    return fromServerFolder(data);
  },

  async delete(id: FolderId): Promise<FolderId[]> {
    const { data } = await apiClient.delete<{ removedFolderIds?: unknown[] }>(`${BASE}/folders/${encodeURIComponent(id)}`, { suppressErrorToast: true });
    return (data && typeof data === 'object' && Array.isArray(data.removedFolderIds) ? data.removedFolderIds : []).map(checkFolderId);
  },

  async moveFileToFolder(fileId: string | number, folderId: FolderId | null): Promise<void> {
    await apiClient.patch(`${BASE}/files/${encodeURIComponent(String(fileId))}/folder`, { folderId }, { suppressErrorToast: true });
  },

  async bulkMoveFiles(fileIds: (string | number)[], folderId: FolderId | null): Promise<unknown> {
    const { data } = await apiClient.patch(`${BASE}/files/folder`, { folderId, fileIds }, { suppressErrorToast: true });
    return data;
  },
};

export type FolderSyncService = typeof folderSyncService;
