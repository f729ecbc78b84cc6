// The attachment manager's requests: list, save (one batch request, else one request per change),
// extract all and extract one.
import JSZip from 'jszip';
import { apiClient, isApiError, objectToFormData } from '../../services/http';
import { getBaseName } from '../../documents/fileNames';
import { changesOf, findArchiveEntry, type AttachmentItem, type AttachmentListEntry } from './attachmentItems';

const MISC = '/api/v1/misc';
/** The failure stays with the panel, which shows its own text. */
const quiet = { suppressErrorToast: true } as const;

/** The server does not offer the endpoint. */
const notOffered = (error: unknown) => isApiError(error) && (error.status === 404 || error.status === 501);

/** The reply's JSON "message" or "error", else its text, else the failure's message, else the fallback. */
export function attachmentErrorText(error: unknown, fallback: string): string {
  if (isApiError(error) && error.response) {
    const text = error.response.bodyText ?? '';
    try {
      const body = JSON.parse(text) as { message?: unknown; error?: unknown };
      for (const value of [body?.message, body?.error]) if (typeof value === 'string' && value.trim()) return value;
    } catch {
      /* not JSON */
    }
    if (text.trim()) return text;
  }
  if (error instanceof Error && error.message.trim()) return error.message;
  return fallback;
}

export async function listAttachments(file: File): Promise<AttachmentListEntry[]> {
  const response = await apiClient.post<unknown>(`${MISC}/list-attachments`, objectToFormData({}, { fileInput: file }), { ...quiet, responseType: 'json' });
  const list = Array.isArray(response.data) ? response.data : [];
  return list.map((entry) => {
    const e = (entry ?? {}) as Partial<AttachmentListEntry>;
    return { filename: String(e.filename ?? ''), size: Number(e.size ?? 0), contentType: String(e.contentType ?? 'application/octet-stream') };
  });
}

async function postForPdf(path: string, form: FormData, name: string): Promise<File> {
  const response = await apiClient.post<Blob>(`${MISC}/${path}`, form, { ...quiet, responseType: 'blob' });
  return new File([response.data], name, { type: 'application/pdf', lastModified: Date.now() });
}

/** Saves the staged changes; the result keeps the input's name. */
export async function saveAttachmentChanges(file: File, items: readonly AttachmentItem[], convertToPdfA3b: boolean): Promise<File> {
  const { ops, additions } = changesOf(items);
  const pdfA = convertToPdfA3b ? { convertToPdfA3b: true } : {};
  try {
    return await postForPdf(
      'batch-process-attachments',
      objectToFormData({ opsJson: JSON.stringify(ops), ...pdfA }, { fileInput: file, attachments: additions }),
      file.name,
    );
  } catch (error) {
    if (!notOffered(error)) throw error;
  }
  // Step by step, each change on the previous result.
  let current = file;
  for (const { oldName, newName } of ops.renames) {
    current = await postForPdf('rename-attachment', objectToFormData({ attachmentName: oldName, newName }, { fileInput: current }), file.name);
  }
  for (const name of ops.deletions) {
    current = await postForPdf('delete-attachment', objectToFormData({ attachmentName: name }, { fileInput: current }), file.name);
  }
  if (additions.length > 0) {
    current = await postForPdf('add-attachments', objectToFormData({ ...pdfA }, { fileInput: current, attachments: additions }), file.name);
  }
  return current;
}

async function allAttachmentsArchive(file: File): Promise<Blob> {
  const response = await apiClient.post<Blob>(`${MISC}/extract-attachments`, objectToFormData({}, { fileInput: file }), { ...quiet, responseType: 'blob' });
  return response.data;
}

/** Every attachment in one archive, named after the input. */
export async function extractAllAttachments(file: File): Promise<File> {
  const blob = await allAttachmentsArchive(file);
  return new File([blob], `${getBaseName(file.name, { preserveCase: true })}_attachments.zip`, { type: 'application/zip' });
}

/** One attachment; a server without the single-file endpoint sends the whole archive and it is found there. */
export async function extractOneAttachment(file: File, name: string): Promise<File> {
  try {
    const response = await apiClient.post<Blob>(
      `${MISC}/extract-single-attachment`,
      objectToFormData({ attachmentName: name }, { fileInput: file }),
      { ...quiet, responseType: 'blob' },
    );
    return new File([response.data], name, { type: response.data.type || 'application/octet-stream' });
  } catch (error) {
    if (!notOffered(error)) throw error;
  }
  const archive = await JSZip.loadAsync(new Uint8Array(await (await allAttachmentsArchive(file)).arrayBuffer()));
  const entry = findArchiveEntry(Object.keys(archive.files).filter((n) => !archive.files[n].dir), name);
  if (!entry) throw new Error(`Attachment file '${name}' not found in archive.`);
  const bytes = await archive.files[entry].async('uint8array');
  return new File([bytes as BlobPart], name, { type: 'application/octet-stream' });
}
