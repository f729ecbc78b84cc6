// The Drive import's configuration, from the server configuration.

export interface GoogleDriveConfig {
  clientId: string;
  apiKey: string;
  appId: string;
  /** Where the API loader and the identity client come from. */
  apiScriptUrl: string;
  identityScriptUrl: string;
}

export const GOOGLE_API_SCRIPT = 'https://apis.google.com/js/api.js';
export const GOOGLE_IDENTITY_SCRIPT = 'https://accounts.google.com/gsi/client';
export const DRIVE_READONLY_SCOPE = 'https://www.googleapis.com/auth/drive.readonly';
export const DRIVE_DISCOVERY_DOC = 'https://www.googleapis.com/discovery/v1/apis/drive/v3/rest';

const text = (value: unknown) => (typeof value === 'string' ? value.trim() : '');

/** A replacement script address is taken only from this computer (test and offline set-ups); otherwise Google's own. */
export function localScriptOverride(value: unknown, fallback: string): string {
  const candidate = text(value);
  if (!candidate) return fallback;
  try {
    const url = new URL(candidate);
    return (url.protocol === 'http:' || url.protocol === 'https:') && (url.hostname === '127.0.0.1' || url.hostname === 'localhost') ? url.href : fallback;
  } catch {
    return fallback;
  }
}

/** The feature is on only when the server enables it and names the client, the key and the app. */
export function googleDriveConfigFrom(config: Record<string, unknown> | null | undefined): GoogleDriveConfig | null {
  if (!config || config.googleDriveEnabled !== true) return null;
  const clientId = text(config.googleDriveClientId);
  const apiKey = text(config.googleDriveApiKey);
  const appId = text(config.googleDriveAppId);
  if (!clientId || !apiKey || !appId) return null;
  return {
    clientId,
    apiKey,
    appId,
    apiScriptUrl: localScriptOverride(config.googleDriveApiScriptUrl, GOOGLE_API_SCRIPT),
    identityScriptUrl: localScriptOverride(config.googleDriveIdentityScriptUrl, GOOGLE_IDENTITY_SCRIPT),
  };
}

/** The picker's MIME filter: none for no list or "*\/*"; else the trimmed entries with "image/*" spelled out. */
export function pickerMimeFilter(mimeTypes: string | null | undefined): string | null {
  if (!mimeTypes) return null;
  const entries = mimeTypes.split(',').map((m) => m.trim()).filter(Boolean);
  if (entries.length === 0 || entries.includes('*/*')) return null;
  return entries.flatMap((m) => (m === 'image/*' ? ['image/jpeg', 'image/png', 'image/svg+xml'] : [m])).join(',');
}

/** Bytes of a body received as a binary string: each character code is one byte. */
export function bytesOfBinaryString(body: string): Uint8Array {
  const bytes = new Uint8Array(body.length);
  for (let i = 0; i < body.length; i++) bytes[i] = body.charCodeAt(i) & 0xff;
  return bytes;
}
