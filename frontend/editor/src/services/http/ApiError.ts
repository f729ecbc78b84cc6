/** What a failed request knows of the server's answer. */
export interface ApiErrorResponse {
  status: number;
  statusText: string;
  headers: Headers;
  /** The body as the request asked for it (a Blob for blob requests, parsed JSON or text otherwise). */
  data: unknown;
  /** The body read as text, once, when the failure was built. */
  bodyText: string;
}

export interface ApiRequestInfo {
  method: string;
  url: string;
  body: unknown;
  suppressErrorToast: boolean;
  skipAuthRedirect: boolean;
}

export type ApiErrorCode = 'ERR_BAD_RESPONSE' | 'ERR_NETWORK' | 'ERR_CANCELED';

/** A failed server request: either an answer with a 4xx/5xx status, no answer at all, or a cancellation. */
export class ApiError extends Error {
  readonly isApiError = true;
  constructor(
    message: string,
    readonly code: ApiErrorCode,
    readonly request: ApiRequestInfo,
    readonly response?: ApiErrorResponse,
    options?: { cause?: unknown },
  ) {
    super(message, options);
    this.name = code === 'ERR_CANCELED' ? 'CanceledError' : 'ApiError';
  }

  get status(): number | undefined {
    return this.response?.status;
  }
}

export function isApiError(error: unknown): error is ApiError {
  return !!error && typeof error === 'object' && (error as { isApiError?: unknown }).isApiError === true;
}
