export type HeaderSource = Headers | Record<string, string | undefined> | null | undefined;

export function headerValue(headers: HeaderSource, name: string): string | null {
  if (!headers) return null;
  if (headers instanceof Headers) return headers.get(name);
  const wanted = name.toLowerCase();
  for (const [key, value] of Object.entries(headers)) {
    if (key.toLowerCase() === wanted && typeof value === 'string') return value;
  }
  return null;
}

/** The file name in a "content-disposition" value, or null. */
export function getFilenameFromHeaders(disposition: string | null | undefined): string | null {
  if (!disposition) return null;
  const match = /filename(\*?)\s*=\s*(?:"([^"]*)"|([^;\r\n]*))/i.exec(disposition);
  if (!match) return null;
  let raw = (match[2] ?? match[3] ?? '').trim().replace(/"/g, '');
  // The starred form carries its character set first: UTF-8''name
  if (match[1] === '*') raw = raw.replace(/^[\w!#$%&+^`{}~-]*'[\w-]*'/, '');
  if (!raw) return null;
  try {
    return decodeURIComponent(raw);
  } catch {
    return raw;
  }
}

/** A file of the reply's bytes, named by its "content-disposition" header or the fallback name. */
export function createFileFromApiResponse(data: BlobPart, headers: HeaderSource, fallbackName: string): File {
  const type = headerValue(headers, 'content-type') || 'application/octet-stream';
  const name = getFilenameFromHeaders(headerValue(headers, 'content-disposition')) ?? fallbackName;
  return new File([data], name, { type });
}

export type ResponseHandler = (blob: Blob, originalFiles: File[]) => File | File[] | Promise<File | File[]>;

/** The result files of one tool reply. */
export async function processResponse(
  blob: Blob,
  originalFiles: File[],
  filePrefix?: string,
  responseHandler?: ResponseHandler,
  headers?: HeaderSource,
): Promise<File[]> {
  if (responseHandler) {
    const result = await responseHandler(blob, originalFiles);
    return Array.isArray(result) ? result : [result];
  }
  if (headers) {
    const name = getFilenameFromHeaders(headerValue(headers, 'content-disposition'));
    if (name) {
      const type = blob.type || headerValue(headers, 'content-type') || 'application/octet-stream';
      return [new File([blob], name, { type })];
    }
  }
  const name = `${filePrefix ?? ''}${originalFiles[0]?.name ?? 'result.pdf'}`;
  return [new File([blob], name, { type: blob.type || 'application/octet-stream', lastModified: Date.now() })];
}
