import type { BrowserContext } from 'playwright-core';

export interface FakeShellOptions {
  /** The token the shell's token store holds at start (null: nobody signed in). */
  token?: string | null;
  /** The port `get_backend_port` reports (null: the server never reports one). */
  backendPort?: number | null;
}

declare global {
  interface Window {
    __FAKE_SHELL__?: {
      calls: string[];
      token: () => string | null;
      restarted?: boolean;
      /** Hands a file over as the desktop does when the user opens it with the app: queued, then announced. */
      handOver?: (path: string, bytes: number[]) => void;
    };
    /** An update the fake shell offers: its version, and `release` set by the test to let the download finish. */
    __FAKE_UPDATE__?: { version: string; release?: boolean };
  }
}

/**
 * Puts a fake desktop shell into every page of the context before the app's scripts run: the token
 * store in the tab's memory, the server commands, and the HTTP plugin carried out with the page's fetch.
 */
export async function installFakeShell(context: BrowserContext, options: FakeShellOptions = {}): Promise<void> {
  await context.addInitScript((opts: FakeShellOptions) => {
    // The shell talks to the app's own window only; a sandboxed frame (an HTML preview) has no storage to read.
    if (window !== window.top) return;
    const TOKEN_KEY = '__fake_shell_token';
    if (sessionStorage.getItem(TOKEN_KEY) === null && opts.token) sessionStorage.setItem(TOKEN_KEY, opts.token);
    const calls: string[] = [];
    const requests = new Map<number, { url: string; init: RequestInit; controller: AbortController }>();
    const bodies = new Map<number, ArrayBuffer>();
    let nextRid = 1;
    const listeners = new Map<string, Set<(e: { event: string; payload: unknown }) => void>>();
    const opened: string[] = [];
    const disk = new Map<string, number[]>();

    const commands: Record<string, (args: Record<string, unknown>) => unknown> = {
      get_auth_token: () => sessionStorage.getItem(TOKEN_KEY),
      save_auth_token: (args) => {
        const token = String(args.token ?? '').trim();
        if (!token) throw 'Attempted to save empty auth token';
        sessionStorage.setItem(TOKEN_KEY, token);
        return null;
      },
      clear_auth_token: () => {
        sessionStorage.removeItem(TOKEN_KEY);
        return null;
      },
      start_backend: () => 'Backend startup initiated successfully with bundled JRE',
      get_backend_port: () => opts.backendPort ?? null,
      get_desktop_os: () => 'linux',
      get_app_version: () => '3.3.0',
      check_for_update: () => {
        const offer = window.__FAKE_UPDATE__;
        return offer ? { version: offer.version, currentVersion: '3.3.0', releaseNotes: null } : null;
      },
      // Two chunks of 400 and 600 bytes; the second waits until the test releases it.
      download_and_install_update: async () => {
        const offer = window.__FAKE_UPDATE__;
        if (!offer) throw 'No update is currently available';
        const emit = (event: string, payload: unknown) => listeners.get(event)?.forEach((h) => h({ event, payload }));
        emit('update-download-progress', { downloaded: 400, total: 1000, percent: 40 });
        while (!offer.release) await new Promise((r) => setTimeout(r, 20));
        emit('update-download-progress', { downloaded: 1000, total: 1000, percent: 100 });
        emit('update-download-finished', null);
        return null;
      },
      restart_app: () => {
        window.__FAKE_SHELL__!.restarted = true;
        return null;
      },
      pop_opened_files: () => opened.splice(0),
      'plugin:fs|read_file': (args) => {
        const bytes = disk.get(String(args.path));
        if (!bytes) throw `No such file: ${String(args.path)}`;
        return bytes;
      },
      pop_window_file_ids: () => [],
      'plugin:app|name': () => 'Ludrin Rivor',
      'plugin:window|set_title': () => null,
      'plugin:shell|open': () => null,
      'plugin:http|fetch': (args) => {
        const config = args.clientConfig as { method: string; url: string; headers: [string, string][]; data: string | null };
        const rid = nextRid++;
        const controller = new AbortController();
        requests.set(rid, {
          url: config.url,
          init: { method: config.method, headers: config.headers, body: config.data ?? undefined, signal: controller.signal },
          controller,
        });
        return rid;
      },
      'plugin:http|fetch_send': async (args) => {
        const request = requests.get(args.rid as number);
        if (!request) throw 'unknown request';
        const response = await fetch(request.url, request.init);
        const rid = nextRid++;
        bodies.set(rid, await response.arrayBuffer());
        return { status: response.status, statusText: response.statusText, url: response.url, headers: [...response.headers], rid };
      },
      'plugin:http|fetch_read_body': (args) => bodies.get(args.rid as number) ?? new ArrayBuffer(0),
      'plugin:http|fetch_cancel': (args) => {
        requests.get(args.rid as number)?.controller.abort();
        return null;
      },
      'plugin:http|fetch_cancel_body': () => null,
    };

    window.__VELUN__ = {
      core: {
        invoke: async (command: string, args?: unknown) => {
          calls.push(command);
          const handler = commands[command];
          if (!handler) throw `Command ${command} not found`;
          return handler((args ?? {}) as Record<string, unknown>);
        },
      },
      event: {
        listen: async (event: string, handler: (e: { event: string; payload: unknown }) => void) => {
          const set = listeners.get(event) ?? new Set();
          set.add(handler);
          listeners.set(event, set);
          return () => set.delete(handler);
        },
      },
    };
    window.__FAKE_SHELL__ = {
      calls,
      token: () => sessionStorage.getItem(TOKEN_KEY),
      handOver: (path, bytes) => {
        disk.set(path, bytes);
        opened.push(path);
        listeners.get('files-changed')?.forEach((h) => h({ event: 'files-changed', payload: null }));
      },
    };
  }, options);
}
