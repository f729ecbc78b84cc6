// The phone pages' calls: plain fetches against the processing server's base address. The session id
// comes from the page's address and is kept in memory only (never in the browser's storage).
import { ensureBackend } from '../../desktop/backendBootstrap';

export async function phoneBase(): Promise<string> {
  return (await ensureBackend()).replace(/\/+$/, '');
}

/** The session's validity answer; throws on a network failure. */
export async function validateSession(id: string): Promise<{ ok: boolean; valid: boolean }> {
  const response = await fetch(`${await phoneBase()}/api/v1/mobile-scanner/validate-session/${encodeURIComponent(id)}`);
  if (!response.ok) return { ok: false, valid: false };
  const body = (await response.json().catch(() => ({}))) as { valid?: unknown };
  return { ok: true, valid: body.valid === true };
}

/** Sends the files in one multipart request, each under "files"; answers the status. */
export async function uploadToSession(id: string, files: File[]): Promise<number> {
  const form = new FormData();
  for (const file of files) form.append('files', file, file.name);
  const response = await fetch(`${await phoneBase()}/api/v1/mobile-scanner/upload/${encodeURIComponent(id)}`, { method: 'POST', body: form });
  return response.status;
}

/** A data URL's bytes as a file. */
export function dataUrlToFile(dataUrl: string, name: string, type: string): File {
  const comma = dataUrl.indexOf(',');
  const meta = dataUrl.slice(0, comma);
  const payload = dataUrl.slice(comma + 1);
  let bytes: Uint8Array;
  if (meta.endsWith(';base64')) {
    const binary = atob(payload);
    bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  } else bytes = new TextEncoder().encode(decodeURIComponent(payload));
  return new File([bytes as BlobPart], name, { type });
}
