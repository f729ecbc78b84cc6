import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderHook, waitFor } from '@testing-library/react';
import { apiClient } from '../http';
import { accountService } from './accountService';

const appConfig = vi.hoisted(() => ({ value: { config: { enableLogin: false } as Record<string, unknown> | null, loading: false } }));
const session = vi.hoisted(() => ({ value: { displayName: null as string | null, loading: false, isAnonymous: false } }));
vi.mock('../../app/config/AppConfigProvider', () => ({ useAppConfig: () => appConfig.value }));
vi.mock('../auth/useAccountSession', () => ({ useAccountSession: () => session.value }));

const { useDisplayName } = await import('./useDisplayName');

const okResponse = (data: unknown) => ({ status: 200, statusText: 'OK', headers: new Headers(), data });

afterEach(() => {
  appConfig.value = { config: { enableLogin: false }, loading: false };
  session.value = { displayName: null, loading: false, isAnonymous: false };
});

describe('accountService', () => {
  it('sends the new user name and the password in their own parts', async () => {
    const post = vi.spyOn(apiClient, 'post').mockResolvedValue(okResponse(undefined));
    await accountService.changeUsername('new-name', 's3cret-pass');
    const [path, body] = post.mock.calls[0];
    expect(path).toBe('/api/v1/user/change-username');
    const form = body as FormData;
    expect(form.get('newUsername')).toBe('new-name');
    expect(form.get('currentPasswordChangeUsername')).toBe('s3cret-pass');
  });

  it.each([
    ['changePassword', ['old', 'new'], '/api/v1/user/change-password', { currentPassword: 'old', newPassword: 'new' }],
    [
      'changePasswordOnLogin',
      ['old', 'new', 'new'],
      '/api/v1/user/change-password-on-login',
      { currentPassword: 'old', newPassword: 'new', confirmPassword: 'new' },
    ],
  ] as const)('%s posts its fields as a form', async (operation, args, path, fields) => {
    const post = vi.spyOn(apiClient, 'post').mockResolvedValue(okResponse(undefined));
    await (accountService[operation] as (...a: string[]) => Promise<void>)(...args);
    expect(post.mock.calls[0][0]).toBe(path);
    expect(Object.fromEntries((post.mock.calls[0][1] as FormData).entries())).toEqual(fields);
  });

  it('asks for the second factor with a JSON code, on the server session, without sending the user to the login page', async () => {
    const post = vi.spyOn(apiClient, 'post').mockResolvedValue(okResponse(undefined));
    await accountService.enableMfa('123456');
    localStorage.setItem('vantorel_jwt', 'server-token');
    await accountService.enableMfa('654321');
    localStorage.removeItem('vantorel_jwt');
    expect(post.mock.calls.map((c) => c.slice(0, 2))).toEqual([
      ['/api/v1/auth/mfa/enable', { code: '123456' }],
      ['/api/v1/auth/mfa/enable', { code: '654321' }],
    ]);
    // The start-up screens and the settings use these calls alike: on the server session, errors left to them.
    expect(post.mock.calls[0][2]).toEqual({ suppressErrorToast: true, skipAuthRedirect: true, headers: undefined });
    expect(post.mock.calls[1][2]).toMatchObject({ skipAuthRedirect: true, headers: { Authorization: 'Bearer server-token' } });
  });
});

describe('display name', () => {
  it('never asks the server while login is off, and shows the sign-in name or "User"', async () => {
    const get = vi.spyOn(apiClient, 'get');
    session.value = { displayName: 'Ada Example', loading: false, isAnonymous: false };
    expect(renderHook(() => useDisplayName()).result.current).toMatchObject({ displayName: 'Ada Example', loading: false });
    session.value = { displayName: null, loading: false, isAnonymous: false };
    expect(renderHook(() => useDisplayName()).result.current).toMatchObject({ displayName: 'User', loading: false, profilePictureUrl: null });
    expect(get).not.toHaveBeenCalled();
  });

  it('takes the account user name on a server with accounts', async () => {
    appConfig.value = { config: { enableLogin: true }, loading: false };
    vi.spyOn(apiClient, 'get').mockResolvedValue(okResponse({ username: 'grace' }));
    const { result } = renderHook(() => useDisplayName());
    expect(result.current.loading).toBe(true);
    await waitFor(() => expect(result.current).toMatchObject({ displayName: 'grace', loading: false }));
  });

  it('settles on "User" when the account cannot be read', async () => {
    appConfig.value = { config: { enableLogin: true }, loading: false };
    const get = vi.spyOn(apiClient, 'get').mockRejectedValue(new Error('down'));
    const { result } = renderHook(() => useDisplayName());
    await waitFor(() => expect(result.current).toMatchObject({ displayName: 'User', loading: false }));
    expect(get).toHaveBeenCalledWith('/api/v1/proprietary/ui-data/account', expect.objectContaining({ suppressErrorToast: true }));
  });
});
