import { beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../../app/toast', () => ({ showToast: vi.fn(() => 'toast-id') }));

import { primeBackendForTests, resetBackendBootstrapForTests } from '../../desktop/backendBootstrap';
import { markStartup, noteLaunchFiles, resetStartupTimelineForTests } from '../../app/boot/startupTimeline';
import { ApiError } from './ApiError';
import { apiClient } from './apiClient';
import { extractErrorMessage, handle422FileErrors, isCancellation, passwordErrorMessage } from './errorMessages';
import { objectToFormData } from './formData';
import { reportFileRunFailure, reportRemovedFiles } from './reports';
import { createFileFromApiResponse, getFilenameFromHeaders, processResponse } from './responses';

const BASE = 'http://127.0.0.1:40002';

function failure(status: number | undefined, bodyText: string, data: unknown = bodyText): ApiError {
  const request = { method: 'POST', url: `${BASE}/api/v1/x`, body: null, suppressErrorToast: false, skipAuthRedirect: false };
  if (status === undefined) return new ApiError('Network Error', 'ERR_NETWORK', request);
  return new ApiError(`Request failed with status code ${status}`, 'ERR_BAD_RESPONSE', request, {
    status,
    statusText: '',
    headers: new Headers(),
    data,
    bodyText,
  });
}

beforeEach(() => {
  resetBackendBootstrapForTests();
  primeBackendForTests(BASE);
});

describe('objectToFormData', () => {
  it('repeats lists, writes numbers and booleans as text, skips null and undefined, and refuses objects', () => {
    const file = new File(['a'], 'a.pdf');
    const form = objectToFormData({ fileInput: file, pages: [1, 3], flatten: false, scale: 12.5, note: null, skip: undefined });
    expect([...form.entries()].map(([k, v]) => [k, v instanceof File ? v.name : v])).toEqual([
      ['fileInput', 'a.pdf'],
      ['pages', '1'],
      ['pages', '3'],
      ['flatten', 'false'],
      ['scale', '12.5'],
    ]);
    expect(() => objectToFormData({ pages: [1, 3], flatten: false, meta: { a: 1 } })).toThrow(
      'objectToFormData: field "meta" has an unsupported value of type "object"; expected a string, number, boolean, or File.',
    );
  });

  it('appends the second object as it is', () => {
    const form = objectToFormData({ a: 'x' }, { ids: ['1', '2'], gone: undefined, raw: 'y' });
    expect([...form.entries()]).toEqual([
      ['a', 'x'],
      ['ids', '1'],
      ['ids', '2'],
      ['raw', 'y'],
    ]);
  });
});

describe('reply helpers', () => {
  it.each([
    ['attachment; filename="a%20b.pdf"', 'a b.pdf'],
    ['attachment; filename=plain.pdf; size=3', 'plain.pdf'],
    ["attachment; filename*=UTF-8''r%C3%A9sum%C3%A9.pdf", 'résumé.pdf'],
    ['attachment; filename="100%.pdf"', '100%.pdf'],
    ['inline', null],
    [null, null],
  ])('the name in %s is %s', (value, name) => {
    expect(getFilenameFromHeaders(value)).toBe(name);
  });

  it('names and types result files', async () => {
    const headers = new Headers({ 'content-disposition': 'attachment; filename="out.pdf"', 'content-type': 'application/pdf' });
    expect(createFileFromApiResponse(new Uint8Array([1]), headers, 'x.bin')).toMatchObject({ name: 'out.pdf', type: 'application/pdf' });
    expect(createFileFromApiResponse(new Uint8Array([1]), {}, 'x.bin')).toMatchObject({ name: 'x.bin', type: 'application/octet-stream' });

    const input = new File(['in'], 'in.pdf');
    const blob = new Blob(['out']);
    expect((await processResponse(blob, [input], 'compressed_'))[0].name).toBe('compressed_in.pdf');
    expect((await processResponse(blob, [], undefined))[0]).toMatchObject({ name: 'result.pdf', type: 'application/octet-stream' });
    expect((await processResponse(blob, [input], 'p_', undefined, headers))[0]).toMatchObject({ name: 'out.pdf', type: 'application/pdf' });
    const handled = await processResponse(blob, [input], 'p_', () => [new File(['1'], 'one'), new File(['2'], 'two')]);
    expect(handled.map((f) => f.name)).toEqual(['one', 'two']);
  });

  it('extracts the texts callers show', () => {
    expect(extractErrorMessage(failure(500, 'Disk full'))).toBe('Disk full');
    expect(extractErrorMessage(failure(500, '{"message":"x"}', { message: 'x' }))).toBe('Request failed with status code 500');
    expect(extractErrorMessage(new Error(''), 'fallback')).toBe('fallback');
    expect(extractErrorMessage(null)).toBe('There was an error processing your request.');

    const wrong = 'Wrong password';
    expect(passwordErrorMessage(failure(500, 'anything'), wrong, 'fb')).toBe(wrong);
    expect(passwordErrorMessage(failure(400, 'error pdf-password'), wrong, 'fb')).toBe(wrong);
    expect(passwordErrorMessage(failure(400, 'bad page range'), wrong, 'fb')).toBe('bad page range');
    expect(passwordErrorMessage(failure(undefined, ''), wrong, 'fb')).toBe('Network Error');
  });

  it('marks the files of a 422 reply', () => {
    const marked: string[] = [];
    expect(handle422FileErrors(failure(422, '{"errorFileIds":["a","b"]}', { errorFileIds: ['a', 'b'] }), (id) => marked.push(id))).toBe(true);
    expect(handle422FileErrors(failure(500, '{"errorFileIds":["c"]}'), (id) => marked.push(id))).toBe(false);
    expect(marked).toEqual(['a', 'b']);
  });

  it.each([
    [{ code: 'ERR_CANCELED' }, true],
    [{ name: 'CanceledError' }, true],
    [new Error('Operation was cancelled'), true],
    [new Error('x', { cause: { code: 'ERR_CANCELED' } }), true],
    [new Error('Network Error'), false],
  ])('%o is a cancellation: %s', (error, expected) => {
    expect(isCancellation(error)).toBe(expected);
  });
});

describe('the server client', () => {
  it('stamps the browser id, sends cookies, and sends in-memory copies of the file parts', async () => {
    const fetch = vi.fn(async (_url: string, _init: RequestInit) => new Response('{"ok":true}', { status: 200 }));
    vi.stubGlobal('fetch', fetch);
    const original = new File(['%PDF-1.7'], 'in.pdf', { type: 'application/pdf', lastModified: 1234 });
    const form = new FormData();
    form.append('fileInput', original);
    form.append('pages', '1');
    const response = await apiClient.post('/api/v1/general/rotate-pdf', form, { params: { angle: 90 } });
    expect(response.data).toEqual({ ok: true });
    const [url, init] = fetch.mock.calls[0];
    expect(url).toBe(`${BASE}/api/v1/general/rotate-pdf?angle=90`);
    expect(init.credentials).toBe('include');
    const id = new Headers(init.headers).get('X-Browser-Id');
    expect(id).toMatch(/^[0-9a-f-]{36}$/);
    expect(localStorage.getItem('vantorel_browser_id')).toBe(id);
    const sent = [...(init.body as FormData).entries()];
    expect(sent.map(([k]) => k)).toEqual(['fileInput', 'pages']);
    const copy = sent[0][1] as File;
    expect(copy).not.toBe(original);
    expect([copy.name, copy.type, copy.lastModified, await copy.text()]).toEqual(['in.pdf', 'application/pdf', 1234, '%PDF-1.7']);
  });

  it("holds the interface's own requests until page 1 of a launch file is drawn, never the user's", async () => {
    const fetch = vi.fn(async (_url: string, _init: RequestInit) => new Response('{}', { status: 200 }));
    vi.stubGlobal('fetch', fetch);
    resetStartupTimelineForTests();
    performance.clearMarks();
    noteLaunchFiles(Promise.resolve(true));
    try {
      const background = apiClient.get('/api/v1/config/app-config', { background: true });
      await apiClient.get('/api/v1/info/status');
      await new Promise((resolve) => setTimeout(resolve, 20));
      expect(fetch.mock.calls.map(([url]) => url)).toEqual([`${BASE}/api/v1/info/status`]);
      markStartup('page-1-drawn');
      await background;
      expect(fetch.mock.calls.map(([url]) => url)).toEqual([`${BASE}/api/v1/info/status`, `${BASE}/api/v1/config/app-config`]);
    } finally {
      resetStartupTimelineForTests();
      performance.clearMarks();
    }
  });

  it('fails a request with the bootstrap failure when the server cannot be started', async () => {
    resetBackendBootstrapForTests();
    await expect(apiClient.get('/api/v1/info/status', { suppressErrorToast: true })).rejects.toThrow(
      'The desktop shell is not available',
    );
  });
});

describe('run reports', () => {
  it('reports a failed run with the server error code, and logs a refused report', async () => {
    const fetch = vi.fn(async (_url: string, _init: RequestInit) => new Response('{"detail":"unknown operation"}', { status: 400 }));
    vi.stubGlobal('fetch', fetch);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await reportFileRunFailure('compress', failure(422, '{"errorCode":"CORRUPT"}', { errorCode: 'CORRUPT' }), ['f1']);
    expect(JSON.parse(fetch.mock.calls[0][1].body as string)).toEqual({
      operation: 'compress',
      errorCode: 'CORRUPT',
      fileIds: ['f1'],
      detail: 'Request failed with status code 422',
    });
    expect(warn).toHaveBeenCalledWith('Failure report for "compress" was rejected by the server: unknown operation');
  });

  it('sends nothing for an unnamed operation, a cancellation or no ids', async () => {
    const fetch = vi.fn(async (_url: string, _init: RequestInit) => new Response('', { status: 200 }));
    vi.stubGlobal('fetch', fetch);
    await reportFileRunFailure('', new Error('x'), ['f1']);
    await reportFileRunFailure('merge', { code: 'ERR_CANCELED' }, ['f1']);
    await reportRemovedFiles(['', 3, null]);
    expect(fetch).not.toHaveBeenCalled();
    await reportRemovedFiles(['f2', '']);
    expect(fetch.mock.calls[0][0]).toBe(`${BASE}/api/v1/file-run-events/removed-files`);
    expect(JSON.parse(fetch.mock.calls[0][1].body as string)).toEqual({ fileIds: ['f2'] });
  });
});
