import { useSyncExternalStore } from 'react';
import { hasShell } from '../bridge/transport';
import { invoke, listen, shellErrorText } from '../bridge/invoke';

export type UpdatePhase = 'idle' | 'checking' | 'available' | 'upToDate' | 'downloading' | 'installing' | 'failed';

export interface UpdateState {
  phase: UpdatePhase;
  currentVersion: string | null;
  version: string | null;
  /** Whole download percent; null while unknown. */
  percent: number | null;
  error: string | null;
  /** Whether this copy can install updates (the shell's answer); null until it has answered. */
  installable: Installable | null;
}

/** The shell's `can_install_updates` answer. `configured` is false for a build without an update key. */
export interface Installable {
  canInstall: boolean;
  reason: string | null;
  installDir: string | null;
  configured: boolean;
}

export const FIRST_CHECK_DELAY_MS = 15_000;
export const CHECK_INTERVAL_MS = 21_600_000;

interface UpdateInfo {
  version: string;
  currentVersion: string;
  releaseNotes: string | null;
}

interface UpdateProgress {
  downloaded: number;
  total: number | null;
  percent: number;
}

const INITIAL: UpdateState = { phase: 'idle', currentVersion: null, version: null, percent: null, error: null, installable: null };

let state: UpdateState = INITIAL;
const subscribers = new Set<() => void>();
let started = false;
let timers: ReturnType<typeof setTimeout>[] = [];

function setState(change: Partial<UpdateState>): void {
  state = { ...state, ...change };
  for (const notify of [...subscribers]) notify();
}

export function getUpdateState(): UpdateState {
  return state;
}

/** One check with the shell; a failed check counts as up to date. */
export async function checkForDesktopUpdate(): Promise<void> {
  if (state.phase === 'downloading' || state.phase === 'installing' || state.phase === 'checking') return;
  setState({ phase: 'checking', error: null });
  try {
    const info = await invoke<UpdateInfo | null>('check_for_update');
    if (info && typeof info.version === 'string') {
      setState({ phase: 'available', version: info.version, currentVersion: info.currentVersion ?? state.currentVersion });
    } else {
      setState({ phase: 'upToDate', version: null });
    }
  } catch {
    setState({ phase: 'upToDate', version: null });
  }
}

/** Downloads, installs and restarts; a failure leaves the dialog's "Try again". */
export async function installDesktopUpdate(): Promise<void> {
  if (state.phase === 'downloading' || state.phase === 'installing' || !state.version) return;
  if (state.installable && !state.installable.canInstall) return;
  setState({ phase: 'downloading', percent: null, error: null });
  const removers: Array<() => void> = [];
  try {
    removers.push(
      await listen<UpdateProgress>('update-download-progress', ({ payload }) => {
        if (state.phase !== 'downloading') return;
        const known = payload && payload.total != null && Number.isFinite(payload.percent);
        setState({ percent: known ? Math.min(100, Math.max(0, Math.round(payload.percent))) : null });
      }),
    );
    removers.push(await listen('update-download-finished', () => setState({ phase: 'installing', percent: 100 })));
    await invoke('download_and_install_update');
    await invoke('restart_app');
  } catch (error) {
    setState({ phase: 'failed', error: shellErrorText(error) });
  } finally {
    for (const remove of removers) remove();
  }
}

function start(): void {
  if (started) return;
  started = true;
  invoke<string>('get_app_version').then(
    (version) => setState({ currentVersion: typeof version === 'string' ? version : null }),
    () => undefined,
  );
  invoke<Partial<Installable> | null>('can_install_updates').then(
    (answer) =>
      answer &&
      typeof answer === 'object' &&
      setState({
        installable: {
          canInstall: answer.canInstall === true,
          reason: typeof answer.reason === 'string' ? answer.reason : null,
          installDir: typeof answer.installDir === 'string' ? answer.installDir : null,
          // Older shells do not say; they were built with a key.
          configured: answer.configured !== false,
        },
      }),
    () => undefined,
  );
  timers.push(setTimeout(() => void checkForDesktopUpdate(), FIRST_CHECK_DELAY_MS));
  timers.push(
    setInterval(() => {
      if (state.phase !== 'available') void checkForDesktopUpdate();
    }, CHECK_INTERVAL_MS),
  );
}

function subscribe(notify: () => void): () => void {
  subscribers.add(notify);
  return () => subscribers.delete(notify);
}

/** Starts the store once per page (inside the desktop shell) and follows its state. */
export function useDesktopUpdate(): UpdateState {
  if (hasShell()) start();
  return useSyncExternalStore(subscribe, getUpdateState, getUpdateState);
}

export function resetDesktopUpdateForTests(): void {
  for (const t of timers) clearTimeout(t);
  timers = [];
  started = false;
  state = INITIAL;
  subscribers.clear();
}
