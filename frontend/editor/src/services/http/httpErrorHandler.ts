import i18n from '../../app/i18n/instance';
import { getBasePath, stripBasePath } from '../../app/basePath';
import { showToast } from '../../app/toast';
import { isApiError } from './ApiError';
import { unreadableFileParts } from './formData';
import { failedFileIds, replyBody, replyText, requestFallbackText } from './errorMessages';

export const LAST_401_REDIRECT_KEY = 'vantorel_last_401_redirect';
export const POST_LOGIN_PATH_KEY = 'vantorel_post_login_path';
export const JWT_KEY = 'vantorel_jwt';
export const REDIRECT_REPEAT_WINDOW_MS = 10_000;
export const FILE_ERROR_MUTE_MS = 1_500;
export const TOAST_BODY_LIMIT = 400;
export const MARK_ERROR_EVENT = 'files:markError';

const AUTH_PAGE_MARKERS = ['/login', '/signup', '/auth/', '/invite/', '/mobile-scanner', '/mobile-sign'];

/** When each request URL last failed with a file error. */
const lastFileError = new Map<string, number>();

export interface ErrorPresentation {
  title: string;
  body: string;
}

/** A message that says nothing a user can act on. */
export function isEmptyOfMeaning(message: string): boolean {
  const trimmed = message.trim();
  if (trimmed === '' || trimmed === '{}' || trimmed === '[]') return true;
  if (/^(request failed|network error)/i.test(trimmed)) return true;
  return /^[45]\d\d\b/.test(trimmed);
}

function titleFor(status: number | undefined): string {
  if (status === undefined) return i18n.t('error.networkError', 'Network error');
  if (status >= 500) return i18n.t('error.serverError', 'Server error');
  if (status >= 400) return i18n.t('error.requestError', 'Request error');
  return i18n.t('error.requestFailed', 'Request failed');
}

function messageFrom(body: unknown, ids: string[]): string {
  if (ids.length > 0) return i18n.t('error.failedFiles', 'Failed files: {{ids}}', { ids: ids.join(', ') });
  if (body === undefined || body === null || body === '') return '';
  if (typeof body === 'string') return body;
  const message = (body as { message?: unknown }).message;
  if (typeof message === 'string' && message) return message;
  try {
    return JSON.stringify(body) ?? '';
  } catch {
    return String(body);
  }
}

/** The title and body of the toast for a failure. */
export function describeFailure(error: unknown): ErrorPresentation {
  if (!isApiError(error)) {
    const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
    return { title: titleFor(undefined), body: isEmptyOfMeaning(message) ? requestFallbackText() : message };
  }
  const status = error.status;
  const body = replyBody(error);
  const ids = failedFileIds(body);
  const message = messageFrom(body, ids);
  const invalid = i18n.t('error.invalidOrCorruptedFiles', 'Process failed due to invalid/corrupted file(s)');
  let text: string;
  if (ids.length > 0) text = invalid;
  else if (status === 422) text = isEmptyOfMeaning(message) ? invalid : message;
  else text = isEmptyOfMeaning(message) ? requestFallbackText() : message;
  return { title: titleFor(status), body: text };
}

function truncate(text: string): string {
  return text.length > TOAST_BODY_LIMIT ? `${text.slice(0, TOAST_BODY_LIMIT)}…` : text;
}

function showErrorToast({ title, body }: ErrorPresentation): void {
  showToast({ alertType: 'error', title, body, expandable: true, isPersistentPopup: false });
}

function storage(kind: 'local' | 'session'): Storage | null {
  try {
    return kind === 'local' ? window.localStorage : window.sessionStorage;
  } catch {
    return null;
  }
}

function safeGet(kind: 'local' | 'session', key: string): string | null {
  try {
    return storage(kind)?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function safeSet(kind: 'local' | 'session', key: string, value: string): void {
  try {
    storage(kind)?.setItem(key, value);
  } catch {
    // storage that cannot be written never fails a request
  }
}

/** A return path we may send the user back to after signing in. */
export function isSafeReturnPath(path: string): boolean {
  if (!path.startsWith('/') || path.startsWith('//') || path.startsWith('/\\')) return false;
  const lower = path.toLowerCase();
  return !lower.startsWith('/login') && !lower.startsWith('/auth/');
}

/** Sends the page to sign-in after a 401 (unless on a sign-in page or just redirected). */
function handleUnauthorised(url: string, skipAuthRedirect: boolean, navigate: (href: string) => void): void {
  const pathname = window.location.pathname;
  if (skipAuthRedirect || AUTH_PAGE_MARKERS.some((marker) => pathname.includes(marker))) {
    console.debug('[httpErrorHandler] Suppressing 401 on auth page:', pathname);
    return;
  }
  const last = Number(safeGet('session', LAST_401_REDIRECT_KEY));
  if (Number.isFinite(last) && last > 0 && Date.now() - last < REDIRECT_REPEAT_WINDOW_MS) {
    console.warn(
      '[httpErrorHandler] 401 redirect already fired moments ago — suppressing repeat to avoid a login loop:',
      url,
    );
    return;
  }
  const base = getBasePath();
  const returnPath = stripBasePath(pathname, base) + window.location.search;
  if (isSafeReturnPath(returnPath)) safeSet('session', POST_LOGIN_PATH_KEY, returnPath);
  safeSet('session', LAST_401_REDIRECT_KEY, String(Date.now()));
  const expired = safeGet('local', JWT_KEY) !== null ? 'expired=true&' : '';
  navigate(`${base}/login?${expired}from=${encodeURIComponent(returnPath)}`);
}

let navigate = (href: string) => window.location.assign(href);

/** For tests: how the handler leaves the page. */
export function setAuthRedirectNavigator(fn: (href: string) => void): void {
  navigate = fn;
}

const KNOWN_SERVER_TEXTS: Array<{ match: string; body: () => string }> = [
  {
    match: 'pdf contains an encryption dictionary',
    body: () =>
      i18n.t(
        'errors.encryptedPdfMustRemovePassword',
        'This PDF is encrypted. Please remove its password with the Remove Password tool.',
      ),
  },
  {
    match: 'the pdf document is passworded and either the password was not provided or was incorrect',
    body: () => i18n.t('errors.incorrectPasswordProvided', 'The PDF password is incorrect or not provided.'),
  },
];

/**
 * Runs on every failed server request before the failure reaches the caller: one error toast or
 * silence, failed files marked, repeated noise muted.
 */
export async function httpErrorHandler(error: unknown): Promise<void> {
  const request = isApiError(error) ? error.request : undefined;
  if (request?.suppressErrorToast) return;
  const status = isApiError(error) ? error.status : undefined;
  const url = request?.url ?? '';

  if (status === 401) {
    handleUnauthorised(url, request?.skipAuthRedirect ?? false, navigate);
    return;
  }

  let presentation = describeFailure(error);

  if (isApiError(error) && !error.response && request?.body instanceof FormData) {
    const unreadable = await unreadableFileParts(request.body);
    if (unreadable.length > 0) {
      presentation = {
        title: i18n.t('error.unreadableFileTitle', "Couldn't read the file"),
        body: i18n.t(
          'error.unreadableFile',
          '{{names}} can no longer be read. It may have been moved, edited or deleted since you opened it. Open it again and try once more.',
          { names: unreadable.map((file) => file.name || 'file').join(', ') },
        ),
      };
    }
  }

  const ids = failedFileIds(replyBody(error));
  if (ids.length > 0) window.dispatchEvent(new CustomEvent(MARK_ERROR_EVENT, { detail: { fileIds: ids } }));

  const fileError =
    status === 422 ||
    status === 409 ||
    ids.length > 0 ||
    presentation.body.includes('Failed files:') ||
    /invalid\/corrupted file\(s\)/i.test(presentation.body);
  const now = Date.now();
  if (fileError) lastFileError.set(url, now);
  else {
    const last = lastFileError.get(url);
    if (last !== undefined && now - last < FILE_ERROR_MUTE_MS) return;
  }

  const text = replyText(error).toLowerCase();
  const known = KNOWN_SERVER_TEXTS.find((entry) => text.includes(entry.match));
  if (known) {
    showErrorToast({ title: presentation.title, body: known.body() });
    return;
  }
  showErrorToast({ title: presentation.title, body: truncate(presentation.body) });
}

/** For tests: forget the muted URLs. */
export function resetHttpErrorHandlerForTests(): void {
  lastFileError.clear();
  navigate = (href: string) => window.location.assign(href);
}
