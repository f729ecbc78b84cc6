import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeShell, withFakeHttp, type FakeHttpService } from '../../test/fakeShell';
import { setShellTransport } from '../../desktop/bridge/transport';
import { setTrainingServiceOriginForTests } from './trainingConfig';
import { TrainingApiError, callTrainingApi } from './trainingApi';
import { acceptTerms, getSession, refreshSession, resetSessionForTests, signIn, signOut, subscribeSession } from './session';

const ORIGIN = 'https://training.example';
const API = `${ORIGIN}/training/api/v1/`;
const USER = { id: 7, email: 'ada@example.org', full_name: 'Ada Example' };

let shell: FakeShell;
let stored: string | null;
let requests: Array<{ method: string; url: string; headers: Record<string, string>; body: string | null }>;

function setup(service: FakeHttpService, tokenStore: Partial<Record<'get' | 'save' | 'clear', () => unknown>> = {}) {
  requests = [];
  shell = withFakeHttp(new FakeShell(), (request) => {
    requests.push(request);
    return service(request);
  }).install();
  shell.on('get_auth_token', tokenStore.get ?? (() => stored));
  shell.on('save_auth_token', tokenStore.save ?? (({ token }) => void (stored = String(token))));
  shell.on('clear_auth_token', tokenStore.clear ?? (() => void (stored = null)));
}

const json = (status: number, body: unknown) => ({ status, body: JSON.stringify(body) });
const path = (url: string) => url.slice(API.length);

beforeEach(() => {
  resetSessionForTests();
  setTrainingServiceOriginForTests(ORIGIN);
  stored = null;
});
afterEach(() => {
  setShellTransport(null);
  vi.useRealTimers();
});

describe('training-service error mapping', () => {
  it.each([
    ['502 without JSON', { status: 502, body: '<html>Bad gateway</html>' }, 502, 'http_502', 'The Orbelle had a problem. Please try again.', []],
    ['404 without a body', { status: 404, body: '' }, 404, 'http_404', 'Something went wrong.', []],
    [
      '422 with an error object',
      json(422, { error: { code: 'invalid_email', message: 'That email is not valid.', errors: ['email'] } }),
      422,
      'invalid_email',
      'That email is not valid.',
      ['email'],
    ],
  ])('%s', async (_name, answer, status, code, message, errors) => {
    setup(() => answer);
    const failure = await callTrainingApi('me.php', { token: 't' }).catch((e: TrainingApiError) => e);
    expect(failure).toBeInstanceOf(TrainingApiError);
    expect(failure).toMatchObject({ status, code, message, errors });
  });

  it('an unreachable service is status 0 "offline", with the transport text', async () => {
    setup(() => {
      throw 'error sending request: connection refused';
    });
    const failure = (await callTrainingApi('me.php').catch((e) => e)) as TrainingApiError;
    expect(failure).toMatchObject({
      status: 0,
      code: 'offline',
      message: "Can't reach the Orbelle. Check your connection and try again.",
      errors: ['error sending request: connection refused'],
    });
    expect(failure.offline).toBe(true);
  });

  it('sends JSON with the bearer token and the connect time-out', async () => {
    setup(() => ({ status: 200, body: '' }));
    expect(await callTrainingApi('terms-accept.php', { method: 'POST', body: { accept: true }, token: 'tok' })).toEqual({});
    const fetchArgs = shell.calls.find((c) => c.command === 'plugin:http|fetch')!.args.clientConfig as Record<string, unknown>;
    expect(fetchArgs).toMatchObject({ method: 'POST', url: `${API}terms-accept.php`, data: '{"accept":true}', connectTimeout: 15_000 });
    expect(requests[0].headers).toEqual({
      Accept: 'application/json',
      'Content-Type': 'application/json',
      Authorization: 'Bearer tok',
    });
  });
});

describe('the sign-in session', () => {
  const service: FakeHttpService = ({ url, headers }) => {
    const token = headers.Authorization?.replace('Bearer ', '');
    switch (path(url)) {
      case 'me.php':
        if (token === 'good') return json(200, { user: USER });
        if (token === 'terms') return json(403, { error: { code: 'terms_required', message: 'Accept the terms' } });
        if (token === 'forbidden') return json(403, { error: { code: 'account_locked' } });
        if (token === 'down') return { status: 503, body: '' };
        return json(401, { error: { code: 'unauthorized' } });
      case 'auth-login.php':
        return json(200, { token: 'good', user: USER });
      case 'terms-accept.php':
        return json(200, { ok: true });
      default:
        return json(200, {});
    }
  };

  it.each([
    ['no stored token', null, { status: 'signed-out' }],
    ['a valid token', 'good', { status: 'signed-in', token: 'good', user: USER, offline: false }],
    ['pending terms', 'terms', { status: 'terms', token: 'terms' }],
    ['a 403 of another kind', 'forbidden', { status: 'signed-in', token: 'forbidden', user: null, offline: true }],
    ['a service error', 'down', { status: 'signed-in', token: 'down', user: null, offline: true }],
  ])('start-up with %s', async (_name, token, expected) => {
    stored = token;
    setup(service);
    const seen: string[] = [];
    subscribeSession((s) => seen.push(s.status));
    expect(getSession()).toEqual({ status: 'checking' });
    await refreshSession();
    expect(getSession()).toEqual(expected);
    expect(seen).toEqual([expected.status]);
    expect(stored).toBe(token);
  });

  it('a rejected token is deleted; only the first start-up check does anything', async () => {
    stored = 'revoked';
    setup(service);
    await refreshSession();
    await refreshSession();
    expect(getSession()).toEqual({ status: 'signed-out' });
    expect(stored).toBeNull();
    expect(shell.commands().filter((c) => c === 'get_auth_token')).toHaveLength(1);
  });

  it('an unusable token store counts as no token', async () => {
    setup(service, {
      get: () => {
        throw 'Secret Service unavailable';
      },
    });
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    await refreshSession();
    expect(getSession()).toEqual({ status: 'signed-out' });
    expect(error).toHaveBeenCalledWith('[session] token store unavailable', expect.anything());
  });

  it('a service that never answers lets a stored token in offline after the total time-out', async () => {
    vi.useFakeTimers();
    stored = 'good';
    setup(() => new Promise(() => {}));
    let settled = false;
    void refreshSession().then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(29_000);
    expect(getSession().status).toBe('checking');
    await vi.advanceTimersByTimeAsync(1_500);
    expect(settled).toBe(true);
    expect(getSession()).toEqual({ status: 'signed-in', token: 'good', user: null, offline: true });
    expect(shell.commands()).toContain('plugin:http|fetch_cancel');
  });

  it('signs in: trimmed e-mail, device name, token saved, then verified', async () => {
    setup(service);
    await refreshSession();
    await signIn('  ada@example.org ', 'secret-pw');
    expect(JSON.parse(requests[0].body!)).toEqual({ email: 'ada@example.org', password: 'secret-pw', device: 'ludrin-paper-desktop' });
    expect(stored).toBe('good');
    expect(getSession()).toEqual({ status: 'signed-in', token: 'good', user: USER, offline: false });
  });

  it('a token the store refuses fails sign-in with its text and stays signed out', async () => {
    setup(service, {
      save: () => {
        throw 'Attempted to save empty auth token';
      },
    });
    await refreshSession();
    await expect(signIn('ada@example.org', 'pw')).rejects.toThrow('Attempted to save empty auth token');
    expect(getSession()).toEqual({ status: 'signed-out' });
  });

  it('accepting the terms verifies the token again', async () => {
    stored = 'terms';
    let accepted = false;
    setup((request) => {
      if (path(request.url) === 'terms-accept.php') {
        accepted = true;
        return json(200, {});
      }
      return accepted ? json(200, { user: USER }) : json(403, { error: { code: 'terms_required' } });
    });
    await refreshSession();
    expect(getSession().status).toBe('terms');
    await acceptTerms();
    expect(requests.map((r) => path(r.url))).toEqual(['me.php', 'terms-accept.php', 'me.php']);
    expect(getSession()).toEqual({ status: 'signed-in', token: 'terms', user: USER, offline: false });
  });

  it('signing out while the service is unreachable still deletes the token', async () => {
    stored = 'good';
    let reachable = true;
    setup((request) => {
      if (!reachable) throw 'connection refused';
      return service(request);
    });
    await refreshSession();
    reachable = false;
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await signOut();
    expect(warn).toHaveBeenCalledWith('[session] sign-out not acknowledged by the Orbelle', expect.anything());
    expect(stored).toBeNull();
    expect(getSession()).toEqual({ status: 'signed-out' });
  });
});
