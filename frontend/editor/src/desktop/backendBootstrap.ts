import { invoke } from './bridge/invoke';

/** The local processing server's state as the page sees it. */
export interface BackendStatus {
  status: 'starting' | 'healthy' | 'unhealthy';
  baseUrl: string | null;
  error: string | null;
}

export const PORT_POLL_INTERVAL_MS = 500;
export const READINESS_POLL_INTERVAL_MS = 500;
export const BOOTSTRAP_DEADLINE_MS = 120_000;
/** One readiness request may take this long before it counts as unanswered. */
export const READINESS_REQUEST_TIMEOUT_MS = 5_000;
export const READINESS_PATH = '/api/v1/config/app-config';
/** While healthy, the shell is asked this often whether the server still runs on its port. */
export const LIVENESS_POLL_INTERVAL_MS = 2_000;
/** A server that went away is started again at most this many times in a row, this far apart. */
export const MAX_QUICK_RESTARTS = 3;
export const RESTART_DELAY_MS = 1_000;

export const PORT_TIMEOUT_MESSAGE = 'The local backend did not report a port in time.';
export const READINESS_TIMEOUT_MESSAGE = 'The local backend did not answer in time.';

type Listener = (status: BackendStatus) => void;

const INITIAL: BackendStatus = { status: 'starting', baseUrl: null, error: null };
let current: BackendStatus = INITIAL;
let knownBaseUrl: string | null = null;
let inFlight: Promise<string> | null = null;
let livenessTimer: ReturnType<typeof setTimeout> | null = null;
const listeners = new Set<Listener>();

declare global {
  interface Window {
    /** The current server status, for the desktop test hooks and for reading in the inspector. */
    __LUDRIN_BACKEND_STATUS__?: BackendStatus;
  }
}

function publish(next: BackendStatus): void {
  current = next;
  if (typeof window !== 'undefined') window.__LUDRIN_BACKEND_STATUS__ = next;
  for (const listener of [...listeners]) {
    try {
      listener(next);
    } catch (error) {
      console.error('[backend] status listener failed', error);
    }
  }
}

export function getBackendStatus(): BackendStatus {
  return current;
}

/** Calls the listener after every change; answers the function that unsubscribes. */
export function subscribeBackendStatus(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** The base address once the server is healthy, else null. */
export function getBackendBaseUrl(): string | null {
  return knownBaseUrl;
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

class DeadlineError extends Error {}

/** Runs a call but gives up when the attempt's deadline passes first. */
function beforeDeadline<T>(work: Promise<T>, deadline: number, message: string): Promise<T> {
  const remaining = deadline - Date.now();
  if (remaining <= 0) return Promise.reject(new DeadlineError(message));
  let timer: ReturnType<typeof setTimeout> | undefined;
  const expiry = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new DeadlineError(message)), remaining);
  });
  return Promise.race([work, expiry]).finally(() => clearTimeout(timer));
}

async function isReady(baseUrl: string, deadline: number): Promise<boolean> {
  const controller = new AbortController();
  const budget = Math.min(READINESS_REQUEST_TIMEOUT_MS, Math.max(0, deadline - Date.now()));
  const timer = setTimeout(() => controller.abort(), budget);
  try {
    const response = await fetch(baseUrl + READINESS_PATH, { cache: 'no-store', signal: controller.signal });
    return response.ok;
  } catch {
    return false;
  } finally {
    clearTimeout(timer);
  }
}

async function attempt(): Promise<string> {
  publish({ status: 'starting', baseUrl: null, error: null });
  const deadline = Date.now() + BOOTSTRAP_DEADLINE_MS;
  await beforeDeadline(invoke('start_backend'), deadline, PORT_TIMEOUT_MESSAGE);

  let port: number | null = null;
  while (Date.now() < deadline) {
    const answer = await beforeDeadline(invoke<unknown>('get_backend_port'), deadline, PORT_TIMEOUT_MESSAGE);
    if (answer !== null && answer !== undefined && answer !== '' && answer !== 0) {
      port = Number(answer);
      break;
    }
    await sleep(PORT_POLL_INTERVAL_MS);
  }
  if (port === null) throw new Error(PORT_TIMEOUT_MESSAGE);

  const baseUrl = `http://127.0.0.1:${port}`;
  let ready = false;
  while (Date.now() < deadline) {
    if (await isReady(baseUrl, deadline)) {
      ready = true;
      break;
    }
    await sleep(READINESS_POLL_INTERVAL_MS);
  }
  if (!ready) throw new Error(READINESS_TIMEOUT_MESSAGE);
  return baseUrl;
}

function messageOf(error: unknown): string {
  if (error instanceof Error && error.message) return error.message;
  return String(error);
}

function stopWatching(): void {
  if (livenessTimer !== null) clearTimeout(livenessTimer);
  livenessTimer = null;
}

/**
 * While the server is healthy, asks the shell now and then for its port: the shell forgets the
 * port when the process ends (a crash, out of memory, killed). Then the page shows the server as
 * not ready and starts it again, one attempt at a time, a bounded number of times in a row.
 */
function watchServer(baseUrl: string): void {
  stopWatching();
  livenessTimer = setTimeout(async () => {
    livenessTimer = null;
    if (knownBaseUrl !== baseUrl) return;
    let port: unknown = undefined;
    try {
      port = await invoke<unknown>('get_backend_port');
    } catch {
      // The shell did not answer this time: ask again later.
    }
    if (knownBaseUrl !== baseUrl) return;
    if (port === undefined || `http://127.0.0.1:${String(port)}` === baseUrl) {
      watchServer(baseUrl);
      return;
    }
    console.warn('[backend] the local server stopped; starting it again');
    knownBaseUrl = null;
    publish({ status: 'starting', baseUrl: null, error: null });
    void restartServer();
  }, LIVENESS_POLL_INTERVAL_MS);
}

async function restartServer(): Promise<void> {
  for (let attempt = 1; attempt <= MAX_QUICK_RESTARTS; attempt += 1) {
    try {
      await ensureBackend();
      return;
    } catch {
      if (attempt < MAX_QUICK_RESTARTS) await sleep(RESTART_DELAY_MS);
    }
  }
}

/**
 * Makes sure the local server runs and answers; resolves with its base address. Callers share the
 * attempt in flight; a success is kept for the page, a failure is forgotten so the next call retries.
 */
export function ensureBackend(): Promise<string> {
  if (knownBaseUrl !== null) return Promise.resolve(knownBaseUrl);
  if (inFlight) return inFlight;
  inFlight = attempt().then(
    (baseUrl) => {
      knownBaseUrl = baseUrl;
      inFlight = null;
      publish({ status: 'healthy', baseUrl, error: null });
      watchServer(baseUrl);
      return baseUrl;
    },
    (error: unknown) => {
      inFlight = null;
      const failure = error instanceof DeadlineError ? new Error(error.message) : error;
      publish({ status: 'unhealthy', baseUrl: null, error: messageOf(failure) });
      throw failure;
    },
  );
  return inFlight;
}

/** For tests: back to the page's first state. */
export function resetBackendBootstrapForTests(): void {
  current = INITIAL;
  knownBaseUrl = null;
  inFlight = null;
  stopWatching();
  listeners.clear();
  if (typeof window !== 'undefined') delete window.__LUDRIN_BACKEND_STATUS__;
}

/** For tests: a server that is already healthy at this address. */
export function primeBackendForTests(baseUrl: string): void {
  stopWatching();
  knownBaseUrl = baseUrl;
  inFlight = null;
  publish({ status: 'healthy', baseUrl, error: null });
}
