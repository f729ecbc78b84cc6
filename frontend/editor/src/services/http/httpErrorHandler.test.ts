import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../../app/toast', () => ({ showToast: vi.fn(() => 'toast-id') }));

import { showToast } from '../../app/toast';
import { primeBackendForTests, resetBackendBootstrapForTests } from '../../desktop/backendBootstrap';
import { apiClient } from './apiClient';
import { describeFailure, isSafeReturnPath, resetHttpErrorHandlerForTests, setAuthRedirectNavigator } from './httpErrorHandler';

const BASE = 'http://127.0.0.1:40001';
const ID_A = '0b8e7a52-3c1f-4a8e-9d2b-5f6a7b8c9d01';
const ID_B = '1c9f8b63-4d2a-4b9f-8e3c-6a7b8c9d0e12';

type Answer = [number, string] | Error;

function serverAnswers(...answers: Answer[]) {
  const fetch = vi.fn(async () => {
    const next = answers.length > 1 ? answers.shift()! : answers[0];
    if (next instanceof Error) throw next;
    return new Response(next[1], { status: next[0] });
  });
  vi.stubGlobal('fetch', fetch);
  return fetch;
}

const toasts = () => vi.mocked(showToast).mock.calls.map(([options]) => ({ title: options.title, body: options.body }));

beforeEach(() => {
  resetBackendBootstrapForTests();
  resetHttpErrorHandlerForTests();
  primeBackendForTests(BASE);
  vi.mocked(showToast).mockClear();
  window.history.pushState({}, '', '/');
});

afterEach(() => {
  vi.useRealTimers();
});

describe('central error handling', () => {
  const long = 'x'.repeat(1000);
  it.each([
    ['422 naming failed files', [422, JSON.stringify({ errorFileIds: [ID_A, ID_B] })], 'Request error', 'Process failed due to invalid/corrupted file(s)'],
    ['422 without a body', [422, ''], 'Request error', 'Process failed due to invalid/corrupted file(s)'],
    ['422 with a message', [422, JSON.stringify({ message: 'Page 9 does not exist' })], 'Request error', 'Page 9 does not exist'],
    ['500 whose text begins with its number', [500, '500 Internal Server Error'], 'Server error', 'There was an error processing your request.'],
    ['500 with a JSON message', [500, JSON.stringify({ message: 'Disk full' })], 'Server error', 'Disk full'],
    ['400 with an empty object', [400, '{}'], 'Request error', 'There was an error processing your request.'],
    ['404 saying only that it failed', [404, 'Request failed with status code 404'], 'Request error', 'There was an error processing your request.'],
    ['400 naming a file id in its text', [400, `file ${ID_A} is broken`], 'Request error', 'Process failed due to invalid/corrupted file(s)'],
    ['400 about an encryption dictionary', [400, 'Error: PDF contains an encryption dictionary'], 'Request error', 'This PDF is encrypted. Please remove its password with the Remove Password tool.'],
    ['500 about a password', [500, 'The PDF document is passworded and either the password was not provided or was incorrect'], 'Server error', 'The PDF password is incorrect or not provided.'],
    ['400 with a long text', [400, long], 'Request error', `${'x'.repeat(400)}…`],
    ['no answer at all', new TypeError('Failed to fetch'), 'Network error', 'There was an error processing your request.'],
  ] as Array<[string, Answer, string, string]>)('%s toasts its title and body', async (_name, answer, title, body) => {
    serverAnswers(answer);
    await expect(apiClient.post('/api/v1/general/merge-pdfs', new FormData())).rejects.toBeTruthy();
    expect(toasts()).toEqual([{ title, body }]);
    expect(vi.mocked(showToast).mock.calls[0][0]).toMatchObject({ alertType: 'error', expandable: true, isPersistentPopup: false });
  });

  it('a failure that is not an HTTP failure shows its own message under "Network error"', () => {
    expect(describeFailure(new Error('The local backend did not answer in time.'))).toEqual({
      title: 'Network error',
      body: 'The local backend did not answer in time.',
    });
    expect(describeFailure(new Error('Network error'))).toEqual({
      title: 'Network error',
      body: 'There was an error processing your request.',
    });
  });

  it('marks the failed files, and stays silent when the caller asks for it', async () => {
    const marked: unknown[] = [];
    const onMark = (event: Event) => marked.push((event as CustomEvent).detail);
    window.addEventListener('files:markError', onMark);
    try {
      serverAnswers([422, JSON.stringify({ errorFileIds: [ID_A, ID_A, ID_B] })]);
      await expect(apiClient.post('/api/v1/misc/repair', {})).rejects.toBeTruthy();
      await expect(apiClient.post('/api/v1/misc/repair', {}, { suppressErrorToast: true })).rejects.toBeTruthy();
    } finally {
      window.removeEventListener('files:markError', onMark);
    }
    expect(marked).toEqual([{ fileIds: [ID_A, ID_B] }]);
    expect(toasts()).toHaveLength(1);
  });

  it('after a file error, other failures on the same URL are muted for 1500 ms; file errors never are', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(1_000_000);
    serverAnswers([422, ''], [500, 'boom'], [409, 'conflict'], [500, 'boom'], [500, 'boom'], [500, 'boom']);
    const call = (path = '/api/v1/misc/compress-pdf') => apiClient.post(path, {}).catch(() => {});
    await call(); // 422 shown
    vi.setSystemTime(1_001_000);
    await call(); // 500 within 1 s: muted
    await call(); // 409 is a file error: shown
    await call('/api/v1/misc/other'); // another URL: shown
    vi.setSystemTime(1_002_400);
    await call(); // 1.4 s after the 409: still muted
    vi.setSystemTime(1_002_600);
    await call(); // 1.6 s after: shown
    expect(toasts().map((t) => t.title)).toEqual(['Request error', 'Request error', 'Server error', 'Server error']);
  });

  it('names files that can no longer be read when a form request got no answer', async () => {
    const gone = new File(['%PDF'], 'report.pdf', { type: 'application/pdf' });
    const broken = () => Promise.reject(new DOMException('gone', 'NotReadableError'));
    Object.assign(gone, { arrayBuffer: broken, slice: () => ({ arrayBuffer: broken }) });
    const form = new FormData();
    form.append('fileInput', gone);
    form.append('fileInput', new File(['ok'], 'fine.pdf'));
    serverAnswers(new TypeError('Failed to fetch'));
    await expect(apiClient.post('/api/v1/general/merge-pdfs', form)).rejects.toBeTruthy();
    const [only] = toasts();
    expect(only.title).toBe("Couldn't read the file");
    expect(only.body).toMatch(/^report\.pdf can no longer be read\./);
  });
});

describe('401 replies', () => {
  let navigate: ReturnType<typeof vi.fn<(href: string) => void>>;
  beforeEach(() => {
    navigate = vi.fn<(href: string) => void>();
    setAuthRedirectNavigator(navigate);
  });

  it('sends the page to sign-in once, keeping a safe return path', async () => {
    serverAnswers([401, '']);
    window.history.pushState({}, '', '/merge?x=1');
    localStorage.setItem('vantorel_jwt', 'old');
    await apiClient.get('/api/v1/info/status').catch(() => {});
    await apiClient.get('/api/v1/info/status').catch(() => {});
    expect(navigate).toHaveBeenCalledTimes(1);
    expect(navigate).toHaveBeenCalledWith('/login?expired=true&from=%2Fmerge%3Fx%3D1');
    expect(sessionStorage.getItem('vantorel_post_login_path')).toBe('/merge?x=1');
    expect(toasts()).toEqual([]);
  });

  it.each([
    ['a sign-in page', '/auth/callback', {}],
    ['a phone page', '/mobile-sign', {}],
    ['a request that skips the redirect', '/merge', { skipAuthRedirect: true }],
  ])('on %s nothing happens', async (_name, path, options) => {
    serverAnswers([401, '']);
    window.history.pushState({}, '', path);
    await apiClient.get('/api/v1/info/status', options).catch(() => {});
    expect(navigate).not.toHaveBeenCalled();
    expect(toasts()).toEqual([]);
  });

  it.each([
    ['/merge?x=1', true],
    ['//evil.example/x', false],
    ['/\\evil.example', false],
    ['/Login?from=x', false],
    ['/AUTH/callback', false],
    ['merge', false],
  ])('the return path %s is kept: %s', (path, safe) => {
    expect(isSafeReturnPath(path)).toBe(safe);
  });
});
