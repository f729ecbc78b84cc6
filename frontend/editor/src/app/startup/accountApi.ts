import { apiClient } from '../../services/http/apiClient';
import { SERVER_TOKEN_KEY } from '../onboarding/onboardingRules';
import { serverSession as quiet } from '../../services/account/accountService';
import { withBasePath } from '../basePath';

// The account calls themselves are the account service's (services/account); these are the start-up's own.

export async function sendAnalyticsChoice(enabled: boolean) {
  const form = new FormData();
  form.append('enabled', String(enabled));
  await apiClient.post('/api/v1/settings/update-enable-analytics', form, quiet());
}

export async function fetchLoginDisclaimer(lang: string) {
  return (await apiClient.get<unknown>('/api/v1/config/login-disclaimer', { ...quiet(), params: { lang } })).data;
}

/** Ends the server session and goes to the sign-in page. */
export function signOutToLogin() {
  try {
    localStorage.removeItem(SERVER_TOKEN_KEY);
  } catch {
    // nothing stored
  }
  window.location.assign(withBasePath('/login'));
}

/** The server's own message of a failed request, else the fallback. */
export function serverMessage(error: unknown, field: 'message' | 'error', fallback: string): string {
  const data = (error as { response?: { data?: unknown }; data?: unknown } | null)?.response?.data ?? (error as { data?: unknown } | null)?.data;
  const value = data && typeof data === 'object' ? (data as Record<string, unknown>)[field] : undefined;
  return typeof value === 'string' && value ? value : fallback;
}
