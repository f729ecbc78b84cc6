import { getShellTransport, type ShellEventHandler } from './transport';

/** The text of a rejection: the shell answers plain texts, other failures carry a message. */
export function shellErrorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  if (error && typeof error === 'object' && typeof (error as { message?: unknown }).message === 'string') {
    return (error as { message: string }).message;
  }
  return String(error);
}

/**
 * Runs a native command with camelCase JSON arguments. Rejects with an Error whose message is the
 * command's error text (or the access-control refusal).
 */
export async function invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T> {
  try {
    return (await getShellTransport().invoke(command, args)) as T;
  } catch (error) {
    throw error instanceof Error ? error : new Error(shellErrorText(error));
  }
}

/** Listens to a native event addressed to this window or to all windows; resolves with the remover. */
export function listen<T = unknown>(event: string, handler: ShellEventHandler<T>): Promise<() => void> {
  return getShellTransport().listen(event, handler as ShellEventHandler);
}

/** Turns a byte reply (ArrayBuffer, typed array or, from older shells, a number list) into bytes. */
export function toBytes(value: unknown): Uint8Array {
  if (value instanceof Uint8Array) return value;
  // Checked by tag, not instanceof: the buffer may come from another realm (the shell's bridge frame).
  if (Object.prototype.toString.call(value) === '[object ArrayBuffer]') return new Uint8Array(value as ArrayBuffer);
  if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  if (Array.isArray(value)) return Uint8Array.from(value as number[]);
  throw new Error('The shell answered no bytes');
}

/** Reads a whole file by its path through the shell's file-system plugin. */
export async function readFileBytes(path: string): Promise<Uint8Array> {
  return toBytes(await invoke('plugin:fs|read_file', { path }));
}
