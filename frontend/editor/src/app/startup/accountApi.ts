import { apiClient } from '../../services/http/apiClient';
import { SERVER_TOKEN_KEY } from '../onboarding/onboardingRules';
import { withBasePath } from '../basePath';
import type { AccountData } from './startupRules';

/** The server session's token, when the user signed in to a server with accounts. */
export function serverToken(): string | null {
  try {
    return localStorage.getItem(SERVER_TOKEN_KEY);
  } catch {
    return null;
  }
}

const quiet = () => {
  const token = serverToken();
  return { suppressErrorToast: true, skipAuthRedirect: true, headers: token ? { Authorization: `Bearer ${token}` } : undefined };
};

export async function fetchAccount(): Promise<AccountData> {
  return (await apiClient.get<AccountData>('/api/v1/proprietary/ui-data/account', quiet())).data ?? {};
}

export async function fetchLoginData(): Promise<{ showDefaultCredentials?: boolean }> {
  return (await apiClient.get<{ showDefaultCredentials?: boolean }>('/api/v1/proprietary/ui-data/login', quiet())).data ?? {};
}

export async function changePasswordOnLogin(fields: { currentPassword: string; newPassword: string; confirmPassword: string }) {
  const form = new FormData();
  form.append('currentPassword', fields.currentPassword);
  form.append('newPassword', fields.newPassword);
  form.append('confirmPassword', fields.confirmPassword);
  await apiClient.post('/api/v1/user/change-password-on-login', form, quiet());
}

export async function startMfaSetup(): Promise<{ otpauthUri: string; secret: string }> {
  return (await apiClient.get<{ otpauthUri: string; secret: string }>('/api/v1/auth/mfa/setup', quiet())).data;
}
export async function enableMfa(code: string) {
  await apiClient.post('/api/v1/auth/mfa/enable', { code }, quiet());
}
export async function cancelMfaSetup() {
  await apiClient.post('/api/v1/auth/mfa/setup/cancel', undefined, quiet());
}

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
