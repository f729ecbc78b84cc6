// The library of saved signatures: on the processing server when it offers the store, else in this browser.
import { apiClient } from '../../services/http';
import { isApiError } from '../../services/http/ApiError';

export type SavedSignatureType = 'canvas' | 'image' | 'text';
export type SignatureScope = 'personal' | 'shared' | 'localStorage';

export interface SavedSignature {
  id: string;
  type: SavedSignatureType;
  dataUrl: string;
  signerName?: string;
  fontFamily?: string;
  fontSize?: number;
  textColor?: string;
  label: string;
  scope: SignatureScope;
  createdAt: number;
  updatedAt: number;
}

export type StorageType = 'backend' | 'localStorage';

export interface StorageCapabilities {
  supportsBackend: boolean;
  storageType: StorageType;
}

export const LOCAL_SIGNATURES_KEY = 'vantorel:saved-signatures:v1';
export const SIGNATURES_PATH = '/api/v1/proprietary/signatures';
export const SERVER_IMAGE_PREFIX = '/api/v1/general/signatures/';
export const PROBE_TIMEOUT_MS = 3000;

export const MAX_BACKEND_SIGNATURES = 20;
export const MAX_LOCAL_SIGNATURES = 10;

/** The own-signature limit of a store (the browser's while the store is not known yet). */
export const maxLimitFor = (type: StorageType | null) => (type === 'backend' ? MAX_BACKEND_SIGNATURES : MAX_LOCAL_SIGNATURES);

/** Signatures that count against the limit: every one not shared with everyone. */
export const ownCountOf = (list: SavedSignature[]) => list.filter((s) => s.scope !== 'shared').length;

/** What the store needs of the server client; the real one by default. */
export interface SignatureHttp {
  get<T>(path: string, options?: { responseType?: 'json' | 'blob'; signal?: AbortSignal }): Promise<{ data: T; headers: Headers }>;
  post(path: string, body: unknown): Promise<unknown>;
  delete(path: string): Promise<unknown>;
}

const quiet = { suppressErrorToast: true, skipAuthRedirect: true } as const;

const defaultHttp: SignatureHttp = {
  get: (path, options) => apiClient.get(path, { ...quiet, ...options }),
  post: (path, body) => apiClient.post(path, body, quiet),
  delete: (path) => apiClient.delete(path, quiet),
};

function statusOf(error: unknown): number | undefined {
  if (isApiError(error)) return error.response?.status;
  return (error as { status?: number } | null)?.status;
}

function blobToDataUrl(blob: Blob, type: string): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error('Failed to read image'));
    reader.readAsDataURL(blob.type ? blob : new Blob([blob], { type }));
  });
}

export class SignatureStorage {
  private detection: Promise<StorageCapabilities> | null = null;
  private type: StorageType | null = null;

  constructor(
    private readonly http: SignatureHttp = defaultHttp,
    private readonly storage: () => Storage = () => window.localStorage,
  ) {}

  /** Probes the server once per page life; concurrent callers share the probe. */
  detectCapabilities(): Promise<StorageCapabilities> {
    if (!this.detection) this.detection = this.probe();
    return this.detection;
  }

  getStorageType(): StorageType | null {
    return this.type;
  }

  private async probe(): Promise<StorageCapabilities> {
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), PROBE_TIMEOUT_MS);
    try {
      await this.http.get(SIGNATURES_PATH, { signal: controller.signal });
      console.log('[SignatureStorage] Backend signature API detected and accessible (authenticated)');
      this.type = 'backend';
    } catch (error) {
      const status = statusOf(error);
      if (status === 401 || status === 403) console.log('[SignatureStorage] Backend signature API requires authentication, using localStorage');
      else if (status === 404) console.log('[SignatureStorage] Backend signature API not available (not in proprietary mode), using localStorage');
      else console.log('[SignatureStorage] Backend signature API not available, using localStorage');
      this.type = 'localStorage';
    } finally {
      clearTimeout(timer);
    }
    return { supportsBackend: this.type === 'backend', storageType: this.type };
  }

  private readLocal(): SavedSignature[] {
    try {
      const raw = this.storage().getItem(LOCAL_SIGNATURES_KEY);
      const list = raw ? JSON.parse(raw) : [];
      if (!Array.isArray(list)) return [];
      return list.map((s: SavedSignature) => ({ ...s, scope: 'localStorage' as const }));
    } catch {
      return [];
    }
  }

  private writeLocal(list: SavedSignature[]) {
    this.storage().setItem(LOCAL_SIGNATURES_KEY, JSON.stringify(list));
  }

  private async withImage(record: SavedSignature): Promise<SavedSignature> {
    if (!record.dataUrl?.startsWith(SERVER_IMAGE_PREFIX)) return record;
    try {
      const reply = await this.http.get<Blob>(record.dataUrl, { responseType: 'blob' });
      const type = reply.headers?.get('content-type') || 'image/png';
      return { ...record, dataUrl: await blobToDataUrl(reply.data, type) };
    } catch (error) {
      console.warn(`[SignatureStorage] Failed to load image for ${record.id}:`, error);
      return record;
    }
  }

  async loadSignatures(): Promise<SavedSignature[]> {
    const { storageType } = await this.detectCapabilities();
    if (storageType === 'localStorage') return this.readLocal();
    try {
      const reply = await this.http.get<SavedSignature[]>(SIGNATURES_PATH);
      const list = Array.isArray(reply.data) ? reply.data : [];
      return await Promise.all(list.map((record) => this.withImage(record)));
    } catch (error) {
      console.warn('[SignatureStorage] Failed to load from backend:', error);
      return [];
    }
  }

  async saveSignature(record: SavedSignature): Promise<void> {
    const { storageType } = await this.detectCapabilities();
    if (storageType === 'backend' && record.scope !== 'localStorage') {
      await this.http.post(SIGNATURES_PATH, record);
      return;
    }
    const local = { ...record, scope: 'localStorage' as const };
    const list = this.readLocal();
    const at = list.findIndex((s) => s.id === record.id);
    if (at >= 0) list[at] = local;
    else list.unshift(local);
    this.writeLocal(list);
  }

  async deleteSignature(id: string): Promise<void> {
    const { storageType } = await this.detectCapabilities();
    if (storageType === 'backend') {
      await this.http.delete(`${SIGNATURES_PATH}/${encodeURIComponent(id)}`);
      return;
    }
    this.writeLocal(this.readLocal().filter((s) => s.id !== id));
  }

  async updateSignatureLabel(id: string, label: string): Promise<void> {
    const { storageType } = await this.detectCapabilities();
    if (storageType === 'backend') {
      await this.http.post(`${SIGNATURES_PATH}/${encodeURIComponent(id)}/label`, { label });
      return;
    }
    const list = this.readLocal();
    const entry = list.find((s) => s.id === id);
    if (!entry) return;
    entry.label = label;
    entry.updatedAt = Date.now();
    this.writeLocal(list);
  }

  /** Moves the browser's signatures to the server store; the browser list goes only when all moved. */
  async migrateToBackend(): Promise<{ migrated: number; failed: number }> {
    const { storageType } = await this.detectCapabilities();
    const local = this.readLocal();
    if (storageType !== 'backend' || local.length === 0) return { migrated: 0, failed: 0 };
    let migrated = 0;
    let failed = 0;
    for (const record of local) {
      try {
        await this.http.post(SIGNATURES_PATH, record);
        migrated += 1;
      } catch (error) {
        console.warn(`[SignatureStorage] Failed to migrate signature ${record.id}:`, error);
        failed += 1;
      }
    }
    if (migrated > 0 && failed === 0) {
      this.storage().removeItem(LOCAL_SIGNATURES_KEY);
      console.log(`[SignatureStorage] Successfully migrated ${migrated} signatures to backend`);
    }
    return { migrated, failed };
  }
}

/** The one store of the page. */
export const signatureStorage = new SignatureStorage();
