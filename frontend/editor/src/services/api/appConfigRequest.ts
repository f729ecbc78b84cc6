import { apiClient } from '../http/apiClient';

/** The processing server's application configuration (also its readiness path). */
export interface AppConfigRequestFlags {
  suppressErrorToast?: boolean;
  skipAuthRedirect?: boolean;
}

export async function requestAppConfig(
  flags: AppConfigRequestFlags = {},
  signal?: AbortSignal,
): Promise<Record<string, unknown>> {
  const response = await apiClient.get<unknown>('/api/v1/config/app-config', { ...flags, signal, background: true });
  if (!response.data || typeof response.data !== 'object') throw new Error('The application configuration is not JSON');
  return response.data as Record<string, unknown>;
}
