import { apiClient } from '../http';
import { SERVER_TOKEN_KEY } from '../../app/onboarding/onboardingRules';

/** The server session's token, when the user signed in to a server with accounts. */
export function serverToken(): string | null {
  try {
    return localStorage.getItem(SERVER_TOKEN_KEY);
  } catch {
    return null;
  }
}

/** Request options of calls on the server session: its token, and errors and sign-in pages left to the caller. */
export const serverSession = () => {
  const token = serverToken();
  return { suppressErrorToast: true, skipAuthRedirect: true, headers: token ? { Authorization: `Bearer ${token}` } : undefined };
};

const form = (parts: Record<string, string>) => {
  const body = new FormData();
  for (const [name, value] of Object.entries(parts)) body.append(name, value);
  return body;
};

/**
 * The account calls of a processing server that has user accounts, for the start-up screens and the settings.
 * Failures are the HTTP client's errors; their answer body may carry "message" or "error" for the caller to show.
 * Passwords only ever travel in request bodies.
 */
export const accountService = {
  async getLoginPageData<T = Record<string, unknown>>(): Promise<T> {
    return ((await apiClient.get<T>('/api/v1/proprietary/ui-data/login', serverSession())).data ?? {}) as T;
  },
  async getAccountData<T = { username?: string | null } & Record<string, unknown>>(): Promise<T> {
    return ((await apiClient.get<T>('/api/v1/proprietary/ui-data/account', serverSession())).data ?? {}) as T;
  },
  async changePassword(currentPassword: string, newPassword: string): Promise<void> {
    await apiClient.post('/api/v1/user/change-password', form({ currentPassword, newPassword }), serverSession());
  },
  async changePasswordOnLogin(currentPassword: string, newPassword: string, confirmPassword: string): Promise<void> {
    await apiClient.post('/api/v1/user/change-password-on-login', form({ currentPassword, newPassword, confirmPassword }), serverSession());
  },
  async changeUsername(newUsername: string, currentPassword: string): Promise<void> {
    await apiClient.post('/api/v1/user/change-username', form({ currentPasswordChangeUsername: currentPassword, newUsername }), serverSession());
  },
  async requestMfaSetup<T = { otpauthUri: string; secret: string }>(): Promise<T> {
    return (await apiClient.get<T>('/api/v1/auth/mfa/setup', serverSession())).data;
  },
  async enableMfa(code: string): Promise<void> {
    await apiClient.post('/api/v1/auth/mfa/enable', { code }, serverSession());
  },
  async disableMfa(code: string): Promise<void> {
    await apiClient.post('/api/v1/auth/mfa/disable', { code }, serverSession());
  },
  async cancelMfaSetup(): Promise<void> {
    await apiClient.post('/api/v1/auth/mfa/setup/cancel', undefined, serverSession());
  },
};
