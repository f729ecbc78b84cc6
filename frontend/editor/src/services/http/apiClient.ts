import { ensureBackend } from '../../desktop/backendBootstrap';
import { firstPageOrTimeout } from '../../app/boot/startupTimeline';
import { ApiError, type ApiErrorResponse, type ApiRequestInfo } from './ApiError';
import { getBrowserId } from './browserId';
import { withStableFileCopies } from './formData';
import { httpErrorHandler } from './httpErrorHandler';
import { isCancellation } from './errorMessages';

export type ResponseType = 'json' | 'blob' | 'text' | 'arraybuffer';

export interface ApiRequestOptions {
  /** Query parameters; undefined values are left out. */
  params?: Record<string, string | number | boolean | null | undefined>;
  headers?: Record<string, string>;
  /** How the answer is read (default "json": parsed when it parses, else text). */
  responseType?: ResponseType;
  signal?: AbortSignal;
  /** The failure reaches only the caller: no toast, no redirect, no file marking. */
  suppressErrorToast?: boolean;
  /** A 401 neither redirects nor toasts. */
  skipAuthRedirect?: boolean;
  /**
   * A request the interface makes on its own, not one the user asked for: in a window started with files it waits
   * for the first page to be drawn (the server's start would take the processor from it).
   */
  background?: boolean;
}

export interface ApiResponse<T = unknown> {
  status: number;
  statusText: string;
  headers: Headers;
  data: T;
}

type Method = 'GET' | 'POST' | 'PUT' | 'PATCH' | 'DELETE';

function buildUrl(baseUrl: string, path: string, params?: ApiRequestOptions['params']): string {
  const url = new URL(/^https?:\/\//i.test(path) ? path : baseUrl + (path.startsWith('/') ? path : `/${path}`));
  for (const [key, value] of Object.entries(params ?? {})) {
    if (value !== undefined && value !== null) url.searchParams.append(key, String(value));
  }
  return url.href;
}

function encodeBody(body: unknown, headers: Headers): BodyInit | undefined {
  if (body === undefined || body === null) return undefined;
  if (
    typeof body === 'string' ||
    body instanceof FormData ||
    body instanceof Blob ||
    body instanceof URLSearchParams ||
    body instanceof ArrayBuffer ||
    ArrayBuffer.isView(body)
  ) {
    return body as BodyInit;
  }
  if (!headers.has('content-type')) headers.set('content-type', 'application/json');
  return JSON.stringify(body);
}

async function readBody(response: Response, responseType: ResponseType): Promise<unknown> {
  switch (responseType) {
    case 'blob':
      return response.blob();
    case 'arraybuffer':
      return response.arrayBuffer();
    case 'text':
      return response.text();
    default: {
      const text = await response.text();
      if (text === '') return '';
      try {
        return JSON.parse(text);
      } catch {
        return text;
      }
    }
  }
}

async function failureResponse(response: Response, responseType: ResponseType): Promise<ApiErrorResponse> {
  let bodyText = '';
  let data: unknown = '';
  try {
    if (responseType === 'blob') {
      const blob = await response.blob();
      data = blob;
      bodyText = await blob.text();
    } else {
      bodyText = await response.text();
      data = bodyText;
      if (responseType === 'json' && bodyText) {
        try {
          data = JSON.parse(bodyText);
        } catch {
          data = bodyText;
        }
      }
    }
  } catch {
    // an unreadable error body counts as none
  }
  return { status: response.status, statusText: response.statusText, headers: response.headers, data, bodyText };
}

/** The HTTP client of the local processing server. */
class ApiClient {
  async request<T = unknown>(method: Method, path: string, body: unknown, options: ApiRequestOptions = {}): Promise<ApiResponse<T>> {
    const responseType = options.responseType ?? 'json';
    const info: ApiRequestInfo = {
      method,
      url: path,
      body,
      suppressErrorToast: options.suppressErrorToast ?? false,
      skipAuthRedirect: options.skipAuthRedirect ?? false,
    };
    try {
      if (options.background) await firstPageOrTimeout();
      const baseUrl = await ensureBackend();
      info.url = buildUrl(baseUrl, path, options.params);
      const preparedBody = body instanceof FormData ? await withStableFileCopies(body) : body;
      const headers = new Headers(options.headers);
      headers.set('X-Browser-Id', getBrowserId());
      const init: RequestInit = {
        method,
        headers,
        body: encodeBody(preparedBody, headers),
        credentials: 'include',
        signal: options.signal,
      };
      let response: Response;
      try {
        response = await fetch(info.url, init);
      } catch (cause) {
        if (options.signal?.aborted || (cause as { name?: string } | null)?.name === 'AbortError') {
          throw new ApiError('canceled', 'ERR_CANCELED', info, undefined, { cause });
        }
        throw new ApiError((cause as Error | null)?.message || 'Network Error', 'ERR_NETWORK', info, undefined, { cause });
      }
      if (!response.ok) {
        const failure = await failureResponse(response, responseType);
        throw new ApiError(`Request failed with status code ${response.status}`, 'ERR_BAD_RESPONSE', info, failure);
      }
      const data = (await readBody(response, responseType)) as T;
      return { status: response.status, statusText: response.statusText, headers: response.headers, data };
    } catch (error) {
      // A request the caller cancelled is not a failure to report.
      if (!isCancellation(error)) {
        try {
          await httpErrorHandler(error);
        } catch (handlerError) {
          console.error('[apiClient] error handler failed', handlerError);
        }
      }
      throw error;
    }
  }

  get<T = unknown>(path: string, options?: ApiRequestOptions) {
    return this.request<T>('GET', path, undefined, options);
  }
  delete<T = unknown>(path: string, options?: ApiRequestOptions) {
    return this.request<T>('DELETE', path, undefined, options);
  }
  post<T = unknown>(path: string, body?: unknown, options?: ApiRequestOptions) {
    return this.request<T>('POST', path, body, options);
  }
  put<T = unknown>(path: string, body?: unknown, options?: ApiRequestOptions) {
    return this.request<T>('PUT', path, body, options);
  }
  patch<T = unknown>(path: string, body?: unknown, options?: ApiRequestOptions) {
    return this.request<T>('PATCH', path, body, options);
  }
}

/** The one client every part of the interface uses to reach the local processing server. */
export const apiClient = new ApiClient();
