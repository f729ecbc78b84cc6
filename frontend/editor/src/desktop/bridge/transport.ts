/**
 * The channel to the desktop shell. In the desktop app the shell injects `window.__VELUN__` before the
 * page's scripts run; tests and the browser harness put a fake shell in its place (see `setShellTransport`).
 */
export interface ShellEvent<T = unknown> {
  event: string;
  payload: T;
}

export type ShellEventHandler<T = unknown> = (event: ShellEvent<T>) => void;

export interface ShellTransport {
  /** Runs a named command; resolves with its JSON result (or bytes), rejects with its error text. */
  invoke(command: string, args?: Record<string, unknown> | Uint8Array): Promise<unknown>;
  /** Registers an event handler; resolves with the function that removes it. */
  listen(event: string, handler: ShellEventHandler): Promise<() => void>;
}

interface VelunGlobal {
  core?: { invoke?: ShellTransport['invoke'] };
  event?: { listen?: ShellTransport['listen'] };
}

declare global {
  interface Window {
    __VELUN__?: VelunGlobal;
  }
}

/** The error every call answers when the page runs without a desktop shell. */
export const NO_SHELL_MESSAGE = 'The desktop shell is not available';

function velunTransport(): ShellTransport | null {
  const velun = typeof window === 'undefined' ? undefined : window.__VELUN__;
  const invoke = velun?.core?.invoke;
  const listen = velun?.event?.listen;
  if (typeof invoke !== 'function' || typeof listen !== 'function') return null;
  return {
    invoke: (command, args) => invoke(command, args ?? {}),
    listen: (event, handler) => listen(event, handler),
  };
}

const missingShell: ShellTransport = {
  invoke: () => Promise.reject(new Error(NO_SHELL_MESSAGE)),
  listen: () => Promise.reject(new Error(NO_SHELL_MESSAGE)),
};

let override: ShellTransport | null = null;

/** The transport in use: a replacement set by a test, else the shell's channel, read at call time. */
export function getShellTransport(): ShellTransport {
  return override ?? velunTransport() ?? missingShell;
}

/** True when a shell (real or fake) answers commands. */
export function hasShell(): boolean {
  return override !== null || velunTransport() !== null;
}

/** Replaces the transport (tests); null goes back to the shell's own channel. */
export function setShellTransport(transport: ShellTransport | null): void {
  override = transport;
}
