import type { ToastOptions, ToastProgressUnit, ToastUpdate } from './types';

/** What the mounted provider offers to the module-level functions. */
export interface ToastApi {
  show(options: ToastOptions): string;
  update(id: string, changes: ToastUpdate): void;
  updateProgress(id: string, value: number, unit?: ToastProgressUnit): void;
  dismiss(id: string): void;
}

let active: ToastApi | null = null;
let pending: Array<(api: ToastApi) => void> = [];

/** Called by the provider on mount; runs the calls made before, in order. Answers the detach function. */
export function attachToastApi(api: ToastApi): () => void {
  active = api;
  const queued = pending;
  pending = [];
  for (const call of queued) call(api);
  return () => {
    if (active === api) active = null;
  };
}

function run(call: (api: ToastApi) => void): void {
  if (active) call(active);
  else pending.push(call);
}

/**
 * Shows a toast and answers its id. Before the toast provider has mounted the call is queued and
 * answers the empty text, since the id is not known yet.
 */
export function showToast(options: ToastOptions): string {
  if (active) return active.show(options);
  pending.push((api) => void api.show(options));
  return '';
}

/** Merges changes into a toast; a new progressBarPercentage is normalised again. */
export function updateToast(id: string, changes: ToastUpdate): void {
  run((api) => api.update(id, changes));
}

/**
 * Sets a toast's progress. `unit` says how `value` is read: "percent" (1 is 1 %), "fraction" (1 is done)
 * or "auto" (default: up to 1 a fraction, above it a percentage).
 */
export function updateToastProgress(id: string, value: number, unit?: ToastProgressUnit): void {
  run((api) => api.updateProgress(id, value, unit));
}

export function dismissToast(id: string): void {
  run((api) => api.dismiss(id));
}

/** For tests: forget the provider and the queue. */
export function resetToastBridgeForTests(): void {
  active = null;
  pending = [];
}
