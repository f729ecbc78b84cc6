import { apiClient } from './apiClient';
import { isApiError } from './ApiError';
import { isCancellation, replyBody } from './errorMessages';

function textField(body: unknown, key: string): string | null {
  const value = body && typeof body === 'object' ? (body as Record<string, unknown>)[key] : undefined;
  return typeof value === 'string' && value !== '' ? value : null;
}

/** Tells the server that a run on these files failed. Never rejects. */
export async function reportFileRunFailure(operation: string, error: unknown, fileIds: string[]): Promise<void> {
  if (!operation || isCancellation(error)) return;
  const report = {
    operation,
    errorCode: textField(replyBody(error), 'errorCode'),
    fileIds,
    detail: error instanceof Error ? error.message : '',
  };
  try {
    await apiClient.post('/api/v1/file-run-events/reports', report, { suppressErrorToast: true });
  } catch (failure) {
    if (isApiError(failure) && failure.status === 400) {
      const body = replyBody(failure);
      const reason = textField(body, 'detail') ?? textField(body, 'message') ?? 'no reason given';
      console.warn(`Failure report for "${operation}" was rejected by the server: ${reason}`);
    }
  }
}

/** Tells the server that files left the workbench. Never rejects. */
export async function reportRemovedFiles(fileIds: unknown[]): Promise<void> {
  const ids = fileIds.filter((id): id is string => typeof id === 'string' && id !== '');
  if (ids.length === 0) return;
  try {
    await apiClient.post('/api/v1/file-run-events/removed-files', { fileIds: ids }, { suppressErrorToast: true });
  } catch {
    // the report is a courtesy; its failure changes nothing
  }
}
