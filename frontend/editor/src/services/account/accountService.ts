import { apiClient } from '../http';

const form = (parts: Record<string, string>) => {
  const body = new FormData();
  for (const [name, value] of Object.entries(parts)) body.append(name, value);
  return body;
};

/**
 * The account calls of a processing server that has user accounts. Failures are the HTTP client's errors; their
 * answer body may carry "message" or "error" for the caller to show. Passwords only ever travel in request bodies.
 */
export const accountService = {
  async getLoginPageData<T = Record<string, unknown>>(): Promise<T> {
    const { data } = await apiClient.get<T>('/api/v1/proprietary/ui-data/login', { suppressErrorToast: true, skipAuthRedirect: true });
    return data;
  },
  async getAccountData<T = { username?: string | null } & Record<string, unknown>>(): Promise<T> {
    const { data } = await apiClient.get<T>('/api/v1/proprietary/ui-data/account', { suppressErrorToast: true });
    return data;
  },
  async changePassword(currentPassword: string, newPassword: string): Promise<void> {
    await apiClient.post('/api/v1/user/change-password', form({ currentPassword, newPassword }));
  },
  async changePasswordOnLogin(currentPassword: string, newPassword: string, confirmPassword: string): Promise<void> {
    await apiClient.post('/api/v1/user/change-password-on-login', form({ currentPassword, newPassword, confirmPassword }), {
      responseType: 'json',
    });
  },
  async changeUsername(newUsername: string, currentPassword: string): Promise<void> {
    await apiClient.post('/api/v1/user/change-username', form({ currentPasswordChangeUsername: currentPassword, newUsername }));
  },
  async requestMfaSetup<T = Record<string, unknown>>(): Promise<T> {
    const { data } = await apiClient.get<T>('/api/v1/auth/mfa/setup', { suppressErrorToast: true });
    return data;
  },
  async enableMfa(code: string): Promise<void> {
    await apiClient.post('/api/v1/auth/mfa/enable', { code }, { skipAuthRedirect: true });
  },
  async disableMfa(code: string): Promise<void> {
    await apiClient.post('/api/v1/auth/mfa/disable', { code }, { skipAuthRedirect: true });
  },
  async cancelMfaSetup(): Promise<void> {
    await apiClient.post('/api/v1/auth/mfa/setup/cancel', undefined, { suppressErrorToast: true });
  },
};
