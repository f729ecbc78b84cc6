import i18n from '../../app/i18n/instance';
import { isApiError } from './ApiError';

const UUID_PATTERN = /[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}/gi;

/** The reply body parsed as JSON when it parses, else its text; undefined without a reply. */
export function replyBody(error: unknown): unknown {
  if (!isApiError(error) || !error.response) return undefined;
  const { data, bodyText } = error.response;
  if (data !== undefined && data !== null && typeof data !== 'string' && !(data instanceof Blob)) return data;
  try {
    return JSON.parse(bodyText);
  } catch {
    return bodyText;
  }
}

/** The reply body as text ("" without a reply). */
export function replyText(error: unknown): string {
  return isApiError(error) && error.response ? error.response.bodyText : '';
}

/** Ids of the input files the server named as failed: its "errorFileIds", else UUIDs in a text body. */
export function failedFileIds(body: unknown): string[] {
  if (body && typeof body === 'object' && Array.isArray((body as { errorFileIds?: unknown }).errorFileIds)) {
    return [...new Set((body as { errorFileIds: unknown[] }).errorFileIds.filter((id): id is string => typeof id === 'string' && id !== ''))];
  }
  if (typeof body === 'string') return [...new Set(body.match(UUID_PATTERN) ?? [])];
  return [];
}

export function requestFallbackText(): string {
  return i18n.t('error.requestFallback', 'There was an error processing your request.');
}

/** A non-empty text body of the reply, else the error's message, else the fallback. */
export function extractErrorMessage(error: unknown, fallback?: string): string {
  if (isApiError(error) && error.response) {
    const { data, bodyText } = error.response;
    const text = typeof data === 'string' ? data : data === undefined || data === null || data instanceof Blob ? bodyText : '';
    if (text.trim()) return text;
  }
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  if (message && message.trim()) return message;
  return fallback ?? requestFallbackText();
}

/** For a 422 reply that names failed files: marks each and answers true. */
export function handle422FileErrors(error: unknown, markFile: (fileId: string) => void): boolean {
  if (!isApiError(error) || error.status !== 422) return false;
  const ids = failedFileIds(replyBody(error));
  if (ids.length === 0) return false;
  for (const id of ids) markFile(id);
  return true;
}

/** The text shown after a failed password removal. */
export function passwordErrorMessage(error: unknown, wrongPasswordText: string, fallback: string): string {
  const status = isApiError(error) ? error.status : undefined;
  const text = replyText(error);
  if (status === 500) return wrongPasswordText;
  if (status === 400 && (text.includes('pdf-password') || text.includes('passworded'))) return wrongPasswordText;
  if (text.trim()) return text;
  return extractErrorMessage(error, fallback) || fallback;
}

function looksCancelled(value: unknown): boolean {
  if (!value || typeof value !== 'object') return false;
  const { code, name, message } = value as { code?: unknown; name?: unknown; message?: unknown };
  return code === 'ERR_CANCELED' || name === 'CanceledError' || message === 'Operation was cancelled';
}

/** True for a request the caller cancelled. */
export function isCancellation(error: unknown): boolean {
  return looksCancelled(error) || looksCancelled((error as { cause?: unknown } | null)?.cause);
}
