import { setShellTransport, type ShellEventHandler, type ShellTransport } from '../desktop/bridge/transport';

type Handler = (args: Record<string, unknown>) => unknown;

/** A stand-in for the desktop shell: named command handlers, recorded calls and events sent by the test. */
export class FakeShell implements ShellTransport {
  readonly calls: Array<{ command: string; args: Record<string, unknown> }> = [];
  private readonly handlers = new Map<string, Handler>();
  private readonly listeners = new Map<string, Set<ShellEventHandler>>();

  on(command: string, handler: Handler): this {
    this.handlers.set(command, handler);
    return this;
  }

  async invoke(command: string, args?: Record<string, unknown> | Uint8Array): Promise<unknown> {
    const plain = (args ?? {}) as Record<string, unknown>;
    this.calls.push({ command, args: plain });
    const handler = this.handlers.get(command);
    if (!handler) throw `Command ${command} not found`;
    return handler(plain);
  }

  async listen(event: string, handler: ShellEventHandler): Promise<() => void> {
    const set = this.listeners.get(event) ?? new Set();
    set.add(handler);
    this.listeners.set(event, set);
    return () => set.delete(handler);
  }

  emit(event: string, payload: unknown = null): void {
    for (const handler of this.listeners.get(event) ?? []) handler({ event, payload });
  }

  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }

  commands(): string[] {
    return this.calls.map((call) => call.command);
  }

  /** Installs this shell as the page's transport. */
  install(): this {
    setShellTransport(this);
    return this;
  }
}

/** A service behind the fake shell's HTTP plugin: gets method, URL, headers and body text, answers status and body. */
export type FakeHttpService = (request: {
  method: string;
  url: string;
  headers: Record<string, string>;
  body: string | null;
}) => { status: number; body?: string } | Promise<{ status: number; body?: string }>;

/** Adds the HTTP plugin's fetch, send, read-body and cancel commands, answered by `service`. */
export function withFakeHttp(shell: FakeShell, service: FakeHttpService): FakeShell {
  let next = 1;
  const pending = new Map<number, Parameters<FakeHttpService>[0]>();
  const bodies = new Map<number, string>();
  shell.on('plugin:http|fetch', (args) => {
    const config = args.clientConfig as { method: string; url: string; headers: [string, string][]; data: string | null };
    const rid = next++;
    pending.set(rid, { method: config.method, url: config.url, headers: Object.fromEntries(config.headers), body: config.data });
    return rid;
  });
  shell.on('plugin:http|fetch_send', async (args) => {
    const request = pending.get(args.rid as number);
    if (!request) throw 'unknown request';
    const answer = await service(request);
    const rid = next++;
    bodies.set(rid, answer.body ?? '');
    return { status: answer.status, statusText: '', url: request.url, headers: [], rid };
  });
  shell.on('plugin:http|fetch_read_body', (args) => new TextEncoder().encode(bodies.get(args.rid as number) ?? '').buffer);
  shell.on('plugin:http|fetch_cancel', () => null);
  shell.on('plugin:http|fetch_cancel_body', () => null);
  return shell;
}
