// The pieces of a phone hand-over session that need no React: its id, the address the QR code carries,
// and the server calls.
import { apiClient } from '../../services/http';
import { getBasePath } from '../../app/basePath';

export const SECURE_ID_MISSING = 'Web Crypto API not available. Cannot generate secure session ID.';
/** Header carrying the owner key the create answer gave; only the desktop that opened a session holds it. */
export const OWNER_KEY_HEADER = 'X-Session-Key';
export const SERVER_URL_KEY = 'server_url';

/** A version-4 UUID text from the browser's secure random source. */
export function newSessionId(source: Pick<Crypto, 'getRandomValues'> | null | undefined = globalThis.crypto): string {
  if (!source?.getRandomValues) throw new Error(SECURE_ID_MISSING);
  const b = source.getRandomValues(new Uint8Array(16));
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const hex = [...b].map((x) => x.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

/** The address a phone opens for route `route` and session `id` (see the QR dialog). */
export function mobileAddress(
  route: string,
  id: string,
  configured: string | null | undefined,
  page: { origin: string; basePath: string } = { origin: window.location.origin, basePath: getBasePath() },
): string {
  const tail = `/${route}?session=${id}`;
  const text = (configured ?? '').trim();
  if (text) {
    try {
      const url = new URL(text);
      if (url.protocol === 'http:' || url.protocol === 'https:') {
        const path = url.pathname.replace(/\/+$/, '');
        return path ? url.origin + path + tail : url.origin + page.basePath + tail;
      }
    } catch {
      // not an address: the page's own is used
    }
  }
  return page.origin + page.basePath + tail;
}

/** The configured address: localStorage "server_url", else the server configuration's frontendUrl. */
export function configuredAddress(frontendUrl: unknown): string {
  let stored: string | null = null;
  try {
    stored = localStorage.getItem(SERVER_URL_KEY);
  } catch {
    stored = null;
  }
  return (stored && stored.trim()) || (typeof frontendUrl === 'string' ? frontendUrl : '');
}

/** What the create call answers; the owner key stays with the hook and is never shown or stored. */
export interface SessionInfo {
  sessionId: string;
  createdAt?: number;
  expiresAt: number;
  [key: string]: unknown;
}

export interface ServerFileEntry {
  filename: string;
  contentType?: string;
}

const QUIET = { suppressErrorToast: true, skipAuthRedirect: true } as const;
const base = '/api/v1/mobile-scanner';

export const sessionCalls = {
  async create(id: string): Promise<{ info: SessionInfo; ownerKey: string | null }> {
    const response = await apiClient.post<SessionInfo & { ownerKey?: string }>(`${base}/create-session/${id}`, undefined, QUIET);
    if (response.status !== 200) throw new Error(`status ${response.status}`);
    const { ownerKey, ...info } = response.data;
    return { info: info as SessionInfo, ownerKey: typeof ownerKey === 'string' ? ownerKey : null };
  },
  async list(id: string, ownerKey: string | null): Promise<ServerFileEntry[]> {
    const response = await apiClient.get<{ files?: ServerFileEntry[] }>(`${base}/files/${id}`, { ...QUIET, headers: owner(ownerKey) });
    if (response.status !== 200) throw new Error(`status ${response.status}`);
    return Array.isArray(response.data?.files) ? response.data.files : [];
  },
  /** The file's bytes, or null for an answer other than 200 (tried again at the next poll). */
  async fetchOne(id: string, filename: string, ownerKey: string | null): Promise<Blob | null> {
    const response = await apiClient.get<Blob>(`${base}/download/${id}/${encodeURIComponent(filename)}`, {
      ...QUIET,
      responseType: 'blob',
      headers: owner(ownerKey),
    });
    return response.status === 200 ? response.data : null;
  },
  async end(id: string, ownerKey: string | null): Promise<void> {
    await apiClient.delete(`${base}/session/${id}`, { ...QUIET, headers: owner(ownerKey) });
  },
};

function owner(ownerKey: string | null): Record<string, string> {
  return ownerKey ? { [OWNER_KEY_HEADER]: ownerKey } : {};
}
