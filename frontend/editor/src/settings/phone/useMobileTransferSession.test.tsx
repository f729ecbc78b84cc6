import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mobileAddress, newSessionId, SECURE_ID_MISSING, sessionCalls } from './transferSession';
import { useMobileTransferSession, type MobileTransferOptions } from './useMobileTransferSession';

vi.mock('../../app/config/AppConfigProvider', () => ({ useAppConfig: () => ({ config: { frontendUrl: '' } }) }));

const MINUTE = 60_000;

/** A fake session server: files by session, with calls recorded. */
function fakeServer() {
  const files = new Map<string, { filename: string; contentType: string }[]>();
  const calls: string[] = [];
  let expiresIn = 10 * MINUTE;
  const server = {
    calls,
    files,
    setExpiresIn: (ms: number) => (expiresIn = ms),
    create: vi.spyOn(sessionCalls, 'create').mockImplementation(async (id) => {
      calls.push(`create ${id}`);
      files.set(id, []);
      return { info: { sessionId: id, expiresAt: Date.now() + expiresIn }, ownerKey: `key-${id}` };
    }),
    list: vi.spyOn(sessionCalls, 'list').mockImplementation(async (id, key) => {
      calls.push(`list ${id} ${key}`);
      return [...(files.get(id) ?? [])];
    }),
    fetchOne: vi.spyOn(sessionCalls, 'fetchOne').mockImplementation(async (id, name) => {
      calls.push(`fetch ${name}`);
      return new Blob([name]);
    }),
    end: vi.spyOn(sessionCalls, 'end').mockImplementation(async (id, key) => {
      calls.push(`end ${id} ${key}`);
    }),
  };
  return server;
}

function start(overrides: Partial<MobileTransferOptions> = {}) {
  const received: string[] = [];
  const options: MobileTransferOptions = {
    active: true,
    routePath: 'mobile-scanner',
    onFileReceived: (file) => {
      received.push(file.name);
    },
    sessionCreateErrorMessage: 'Failed to create session',
    pollingErrorMessage: 'Error checking for files',
    ...overrides,
  };
  const hook = renderHook((props: MobileTransferOptions) => useMobileTransferSession(props), { initialProps: options });
  return { hook, received, options };
}

/** Lets pending promises and due timers run. */
async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

describe('useMobileTransferSession', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('keeps one session open while listening: files are handed on once each, and the session ends only when left', async () => {
    const server = fakeServer();
    const { hook, received, options } = start();
    await advance(0);
    const id = hook.result.current.sessionInfo!.sessionId;
    expect(server.calls[0]).toBe(`create ${id}`);
    expect(hook.result.current.mobileUrl).toBe(`${window.location.origin}/mobile-scanner?session=${id}`);

    server.files.get(id)!.push({ filename: 'scan-1-0.jpg', contentType: 'image/jpeg' }, { filename: 'scan-1-1.jpg', contentType: '' });
    await advance(2_000);
    expect(received).toEqual(['scan-1-0.jpg', 'scan-1-1.jpg']);
    expect(hook.result.current.filesReceived).toBe(2);
    // The phone sends more into the same session: the desktop still listens, and nothing comes twice.
    server.files.get(id)!.push({ filename: 'scan-2-0.jpg', contentType: 'image/jpeg' });
    await advance(4_000);
    expect(received).toEqual(['scan-1-0.jpg', 'scan-1-1.jpg', 'scan-2-0.jpg']);
    expect(server.end).not.toHaveBeenCalled();
    expect(server.list.mock.calls.every(([, key]) => key === `key-${id}`)).toBe(true);

    hook.rerender({ ...options, active: false });
    await advance(0);
    expect(server.calls.at(-1)).toBe(`end ${id} key-${id}`);
    const listsAfterEnd = server.list.mock.calls.length;
    await advance(6_000);
    expect(server.list.mock.calls.length).toBe(listsAfterEnd);
  });

  it('never starts a poll while the previous one still downloads, and a file that failed comes at the next poll', async () => {
    const server = fakeServer();
    let release: () => void = () => undefined;
    let failOnce = true;
    server.fetchOne.mockImplementation(async (id, name) => {
      if (name === 'slow.jpg') await new Promise<void>((resolve) => (release = resolve));
      if (name === 'flaky.jpg' && failOnce) {
        failOnce = false;
        throw new Error('network');
      }
      return new Blob([name]);
    });
    const { hook, received } = start();
    await advance(0);
    const id = hook.result.current.sessionInfo!.sessionId;
    server.files.get(id)!.push({ filename: 'slow.jpg', contentType: 'image/jpeg' }, { filename: 'flaky.jpg', contentType: 'image/jpeg' });
    const before = server.list.mock.calls.length;
    await advance(2_000);
    await advance(8_000); // four more ticks while the first download hangs
    expect(server.list.mock.calls.length).toBe(before + 1);
    release();
    await advance(0);
    expect(received).toEqual(['slow.jpg']);
    await advance(2_000);
    expect(received).toEqual(['slow.jpg', 'flaky.jpg']);
    expect(server.fetchOne.mock.calls.filter(([, name]) => name === 'slow.jpg')).toHaveLength(1);
  });

  it('shows the create and polling errors; without a session nothing polls', async () => {
    const server = fakeServer();
    server.create.mockRejectedValueOnce(new Error('down'));
    const failed = start();
    await advance(10_000);
    expect(failed.hook.result.current.error).toBe('Failed to create session');
    expect(server.list).not.toHaveBeenCalled();
    expect(failed.hook.result.current.timeRemaining).toBeNull();
    failed.hook.unmount();

    server.list.mockRejectedValueOnce(new Error('500'));
    const polling = start();
    await advance(0);
    expect(polling.hook.result.current.error).toBe('Error checking for files');
    const id = polling.hook.result.current.sessionInfo!.sessionId;
    server.files.get(id)!.push({ filename: 'late.jpg', contentType: 'image/jpeg' });
    await advance(2_000);
    expect(polling.received).toEqual(['late.jpg']);
  });

  it('warns in the last minute and opens a new session at expiry', async () => {
    const server = fakeServer();
    server.setExpiresIn(90_000);
    const { hook } = start();
    await advance(0);
    const first = hook.result.current.sessionInfo!.sessionId;
    server.files.get(first)!.push({ filename: 'a.jpg', contentType: 'image/jpeg' });
    await advance(2_000);
    expect(hook.result.current.filesReceived).toBe(1);
    expect(hook.result.current.showExpiryWarning).toBe(false);
    await advance(29_000);
    expect(hook.result.current.showExpiryWarning).toBe(true);
    await advance(60_000);
    const second = hook.result.current.sessionInfo!.sessionId;
    expect(second).not.toBe(first);
    expect(hook.result.current.filesReceived).toBe(0);
    expect(hook.result.current.showExpiryWarning).toBe(false);
    expect(hook.result.current.mobileUrl).toContain(`session=${second}`);
    expect(server.calls).toContain(`end ${first} key-${first}`);
  });
});

describe('session ids and phone addresses', () => {
  it('draws version-4 ids from the secure random source, and refuses to go on without one', () => {
    const ids = new Set(Array.from({ length: 50 }, () => newSessionId()));
    expect(ids.size).toBe(50);
    for (const id of ids) expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(() => newSessionId(null)).toThrow(SECURE_ID_MISSING);
    expect(newSessionId({ getRandomValues: <T extends ArrayBufferView | null>(a: T) => a })).toBe('00000000-0000-4000-8000-000000000000');
  });

  it.each([
    ['https://pdf.example.org/tools/', 'https://pdf.example.org/tools/mobile-scanner?session=ID'],
    ['https://pdf.example.org', 'https://pdf.example.org/base/mobile-scanner?session=ID'],
    ['  http://10.0.0.5:8080//  ', 'http://10.0.0.5:8080/base/mobile-scanner?session=ID'],
    ['', 'velun://localhost/base/mobile-scanner?session=ID'],
    ['not a url', 'velun://localhost/base/mobile-scanner?session=ID'],
    ['ftp://files.example.org/x', 'velun://localhost/base/mobile-scanner?session=ID'],
  ])('configured %j gives %s', (configured, expected) => {
    expect(mobileAddress('mobile-scanner', 'ID', configured, { origin: 'velun://localhost', basePath: '/base' })).toBe(expected);
  });
});
