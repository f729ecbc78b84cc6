/**
 * The request for the processing server's application configuration.
 *
 * Seam: the server client (base address from the local-server bootstrap, central error handling)
 * takes this over; until then the request goes to the page's own origin. Callers pass the flags the
 * client will honour.
 */
export interface AppConfigRequestFlags {
  suppressErrorToast?: boolean;
  skipAuthRedirect?: boolean;
}

export class HttpError extends Error {
  constructor(
    readonly status: number,
    readonly data: unknown,
  ) {
    super(`Request failed with status ${status}`);
  }
}

export async function requestAppConfig(
  _flags: AppConfigRequestFlags = {},
  signal?: AbortSignal,
): Promise<Record<string, unknown>> {
  const response = await fetch('/api/v1/config/app-config', { signal, headers: { accept: 'application/json' } });
  let data: unknown = null;
  try {
    data = await response.json();
  } catch {
    if (response.ok) throw new Error('The application configuration is not JSON');
  }
  if (!response.ok) throw new HttpError(response.status, data);
  return data as Record<string, unknown>;
}
