import { apiClient } from '../../services/http/apiClient';
import { isApiError } from '../../services/http/ApiError';

// The server storage calls under "/api/v1/storage".

const BASE = '/api/v1/storage';
const quiet = { suppressErrorToast: true } as const;
const quietNoRedirect = { suppressErrorToast: true, skipAuthRedirect: true } as const;

export type AccessRole = 'editor' | 'commenter' | 'viewer';
export const ACCESS_ROLES: AccessRole[] = ['editor', 'commenter', 'viewer'];

export interface ShareLink {
  token: string;
  accessRole?: string;
  createdAt?: string | number;
}

export interface SharedUser {
  username: string;
  accessRole?: string;
}

export interface ShareAccess {
  username?: string;
  accessedAt?: string;
  accessType?: string;
}

export interface StoredFileInfo {
  id: number;
  fileName?: string;
  contentType?: string;
  sizeBytes?: number;
  owner?: string;
  ownedByCurrentUser?: boolean;
  accessRole?: string;
  shareLinks?: ShareLink[];
  sharedUsers?: SharedUser[];
  sharedWithUsers?: string[];
  filePurpose?: string;
  folderId?: string | number | null;
  createdAt?: string;
  updatedAt?: string;
}

export interface AccessedShareLink {
  shareToken: string;
  fileId?: number;
  fileName?: string;
  owner?: string;
  lastAccessedAt?: string;
  createdAt?: string;
}

/** The HTTP status of a failed call, if the server answered. */
export const statusOf = (error: unknown): number | undefined => (isApiError(error) ? error.status : undefined);

const fileUrl = (id: number | string) => `${BASE}/files/${encodeURIComponent(String(id))}`;

export const storageApi = {
  async listFiles(): Promise<StoredFileInfo[]> {
    const { data } = await apiClient.get<unknown>(`${BASE}/files`, quietNoRedirect);
    return Array.isArray(data) ? (data as StoredFileInfo[]) : [];
  },
  async storeFile(form: FormData): Promise<{ id?: number; updatedAt?: unknown }> {
    const { data } = await apiClient.post<{ id?: number; updatedAt?: unknown }>(`${BASE}/files`, form);
    return data ?? {};
  },
  async updateFile(id: number | string, form: FormData): Promise<{ updatedAt?: unknown }> {
    const { data } = await apiClient.put<{ updatedAt?: unknown }>(fileUrl(id), form);
    return data ?? {};
  },
  async getFile(id: number | string): Promise<StoredFileInfo> {
    const { data } = await apiClient.get<StoredFileInfo>(fileUrl(id), quiet);
    return data;
  },
  async download(id: number | string): Promise<{ blob: Blob; headers: Headers }> {
    const { data, headers } = await apiClient.get<Blob>(`${fileUrl(id)}/download`, { ...quietNoRedirect, responseType: 'blob' });
    return { blob: data, headers };
  },
  async deleteFile(id: number | string): Promise<void> {
    try {
      await apiClient.delete(fileUrl(id));
    } catch (error) {
      if (statusOf(error) !== 404) throw error;
    }
  },
  async createShareLink(id: number | string, accessRole: AccessRole): Promise<{ token: string }> {
    const { data } = await apiClient.post<{ token: string }>(`${fileUrl(id)}/shares/links`, { accessRole });
    if (!data?.token) throw new Error('Missing share token in response.');
    return data;
  },
  async removeShareLink(id: number | string, token: string): Promise<void> {
    await apiClient.delete(`${fileUrl(id)}/shares/links/${encodeURIComponent(token)}`);
  },
  async linkAccesses(id: number | string, token: string): Promise<ShareAccess[]> {
    const { data } = await apiClient.get<unknown>(`${fileUrl(id)}/shares/links/${encodeURIComponent(token)}/accesses`, quiet);
    return Array.isArray(data) ? (data as ShareAccess[]) : [];
  },
  async shareWithUser(id: number | string, username: string, accessRole: AccessRole): Promise<void> {
    await apiClient.post(`${fileUrl(id)}/shares/users`, { username, accessRole });
  },
  async unshareUser(id: number | string, username: string): Promise<void> {
    await apiClient.delete(`${fileUrl(id)}/shares/users/${encodeURIComponent(username)}`);
  },
  async accessedLinks(): Promise<AccessedShareLink[]> {
    const { data } = await apiClient.get<unknown>(`${BASE}/share-links/accessed`, quietNoRedirect);
    return Array.isArray(data) ? (data as AccessedShareLink[]) : [];
  },
  async downloadSharedLink(token: string): Promise<{ blob: Blob; headers: Headers }> {
    const { data, headers } = await apiClient.get<Blob>(`${BASE}/share-links/${encodeURIComponent(token)}`, { ...quiet, responseType: 'blob' });
    return { blob: data, headers };
  },
};

export type StorageApi = typeof storageApi;
