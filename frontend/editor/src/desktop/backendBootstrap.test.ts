import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeShell } from '../test/fakeShell';
import { setShellTransport } from './bridge/transport';
import {
  ensureBackend,
  getBackendBaseUrl,
  getBackendStatus,
  resetBackendBootstrapForTests,
  subscribeBackendStatus,
  LIVENESS_POLL_INTERVAL_MS,
  MAX_QUICK_RESTARTS,
  RESTART_DELAY_MS,
  type BackendStatus,
} from './backendBootstrap';

let shell: FakeShell;
let statuses: BackendStatus['status'][];

beforeEach(() => {
  vi.useFakeTimers();
  resetBackendBootstrapForTests();
  shell = new FakeShell().install();
  statuses = [];
  subscribeBackendStatus((s) => statuses.push(s.status));
});

afterEach(() => {
  vi.useRealTimers();
  setShellTransport(null);
});

/** Settles a promise under fake timers; answers its outcome. */
async function settle<T>(promise: Promise<T>, ms: number): Promise<{ value?: T; error?: Error }> {
  const outcome: { value?: T; error?: Error; done?: boolean } = {};
  promise.then(
    (value) => Object.assign(outcome, { value, done: true }),
    (error) => Object.assign(outcome, { error, done: true }),
  );
  await vi.advanceTimersByTimeAsync(ms);
  expect(outcome.done).toBe(true);
  return outcome;
}

describe('local server bootstrap', () => {
  it('polls for the port, then for readiness (503 keeps polling), and callers share one attempt', async () => {
    let portAsks = 0;
    shell.on('start_backend', () => 'Backend startup initiated successfully with bundled JRE');
    shell.on('get_backend_port', () => (++portAsks < 3 ? null : 8123));
    const fetch = vi.fn(async () => new Response('{}', { status: fetch.mock.calls.length < 2 ? 503 : 200 }));
    vi.stubGlobal('fetch', fetch);

    const first = ensureBackend();
    const second = ensureBackend();
    expect(first).toBe(second);
    expect(getBackendStatus().status).toBe('starting');
    const { value } = await settle(first, 3_000);
    expect(value).toBe('http://127.0.0.1:8123');
    expect(getBackendStatus()).toEqual({ status: 'healthy', baseUrl: 'http://127.0.0.1:8123', error: null });
    expect(window.__LUDRIN_BACKEND_STATUS__?.status).toBe('healthy');
    expect(getBackendBaseUrl()).toBe('http://127.0.0.1:8123');
    expect(shell.commands().filter((c) => c === 'start_backend')).toHaveLength(1);
    expect(portAsks).toBe(3);
    expect(fetch).toHaveBeenCalledTimes(2);
    expect(fetch).toHaveBeenCalledWith('http://127.0.0.1:8123/api/v1/config/app-config', expect.objectContaining({ cache: 'no-store' }));

    // Remembered for the page: nothing is asked again.
    expect(await ensureBackend()).toBe('http://127.0.0.1:8123');
    expect(shell.commands().filter((c) => c === 'start_backend')).toHaveLength(1);
    expect(statuses).toEqual(['starting', 'healthy']);
  });

  it('fails after 120 s without a port, and the next call starts a fresh attempt', async () => {
    shell.on('start_backend', () => 'ok');
    shell.on('get_backend_port', () => null);
    const { error } = await settle(ensureBackend(), 121_000);
    expect(error?.message).toBe('The local backend did not report a port in time.');
    expect(getBackendStatus()).toEqual({
      status: 'unhealthy',
      baseUrl: null,
      error: 'The local backend did not report a port in time.',
    });

    shell.on('get_backend_port', () => 9000);
    vi.stubGlobal('fetch', vi.fn(async () => new Response('{}', { status: 200 })));
    const { value } = await settle(ensureBackend(), 1_000);
    expect(value).toBe('http://127.0.0.1:9000');
    expect(shell.commands().filter((c) => c === 'start_backend')).toHaveLength(2);
    expect(statuses).toEqual(['starting', 'unhealthy', 'starting', 'healthy']);
  });

  it('a readiness request that never answers cannot overrun the deadline', async () => {
    shell.on('start_backend', () => 'ok');
    let portAsks = 0;
    // The port arrives after about 119 s; about 1 s is left for the readiness poll.
    shell.on('get_backend_port', () => (++portAsks * 500 < 119_000 ? null : 7000));
    const fetch = vi.fn(
      (_url: string, init: RequestInit) =>
        new Promise<Response>((_, reject) => init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')))),
    );
    vi.stubGlobal('fetch', fetch);
    const started = Date.now();
    const { error } = await settle(ensureBackend(), 121_000);
    expect(error?.message).toBe('The local backend did not answer in time.');
    expect(Date.now() - started).toBeLessThanOrEqual(121_000);
    expect(fetch).toHaveBeenCalled();
  });

  it('a server that stops is shown as not ready and started again, a bounded number of times', async () => {
    let port: number | null = 8100;
    let starts = 0;
    shell.on('start_backend', () => {
      starts += 1;
      if (starts >= 2 && starts <= 3) throw 'spawn failed';
      return 'ok';
    });
    shell.on('get_backend_port', () => port);
    vi.stubGlobal('fetch', vi.fn(async () => new Response('{}', { status: 200 })));
    await settle(ensureBackend(), 1_000);
    await vi.advanceTimersByTimeAsync(LIVENESS_POLL_INTERVAL_MS * 3);
    expect(starts).toBe(1); // still on its port: nothing to do

    // The process died: the shell forgets its port.
    port = null;
    await vi.advanceTimersByTimeAsync(LIVENESS_POLL_INTERVAL_MS);
    expect(getBackendStatus().status).not.toBe('healthy');
    expect(getBackendBaseUrl()).toBeNull();
    port = 8200;
    await vi.advanceTimersByTimeAsync(RESTART_DELAY_MS * MAX_QUICK_RESTARTS + 1_000);
    expect(starts).toBe(4); // two failed restarts, the third worked
    expect(getBackendStatus()).toEqual({ status: 'healthy', baseUrl: 'http://127.0.0.1:8200', error: null });

    // Gone again and every restart fails: it stops after the bounded number of tries.
    shell.on('start_backend', () => {
      starts += 1;
      throw 'spawn failed';
    });
    port = null;
    await vi.advanceTimersByTimeAsync(LIVENESS_POLL_INTERVAL_MS + (RESTART_DELAY_MS + 10) * MAX_QUICK_RESTARTS * 2);
    expect(starts).toBe(4 + MAX_QUICK_RESTARTS);
    expect(getBackendStatus()).toEqual({ status: 'unhealthy', baseUrl: null, error: 'spawn failed' });
  });

  it('a refused start fails the attempt with the shell text', async () => {
    shell.on('start_backend', () => {
      throw 'Bundled runtime not found';
    });
    const { error } = await settle(ensureBackend(), 10);
    expect(error?.message).toBe('Bundled runtime not found');
    expect(getBackendStatus().error).toBe('Bundled runtime not found');
  });
});
