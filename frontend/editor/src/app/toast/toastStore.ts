import type { ReactNode } from 'react';
import { normaliseProgress } from './progress';
import {
  TOAST_DEFAULT_DURATION_MS,
  type ToastInstance,
  type ToastOptions,
  type ToastProgressUnit,
  type ToastUpdate,
} from './types';

export interface ToastStore {
  getToasts(): readonly ToastInstance[];
  subscribe(listener: () => void): () => void;
  show(options: ToastOptions): string;
  update(id: string, changes: ToastUpdate): void;
  updateProgress(id: string, value: number, unit?: ToastProgressUnit): void;
  dismiss(id: string): void;
  dismissAll(): void;
  /** Folds or unfolds a toast's body. */
  toggle(id: string): void;
  /** Cancels every timer; the store is not used afterwards. */
  destroy(): void;
}

/** The text a body is compared by; a body that is not text counts as empty. */
const bodyText = (body: ReactNode): string => (typeof body === 'string' ? body : '');

export function newToastId(): string {
  return `toast_${Math.random().toString(36).slice(2, 9).padEnd(7, '0')}`;
}

function hasAction(t: { buttonText?: string; buttonCallback?: () => void }): boolean {
  return Boolean(t.buttonText) && typeof t.buttonCallback === 'function';
}

function buildToast(options: ToastOptions, now: number): ToastInstance {
  const alertType = options.alertType ?? 'neutral';
  const action = hasAction(options);
  const expandable = action ? false : (options.expandable ?? true);
  const progress = normaliseProgress(options.progressBarPercentage, options.progressUnit);
  return {
    id: options.id || newToastId(),
    alertType,
    title: options.title ?? '',
    body: options.body,
    location: options.location ?? 'bottom-right',
    durationMs: options.durationMs ?? TOAST_DEFAULT_DURATION_MS,
    isPersistentPopup: options.isPersistentPopup ?? false,
    expandable,
    isExpanded: action || !expandable ? true : alertType === 'error',
    buttonText: options.buttonText,
    buttonCallback: options.buttonCallback,
    progress,
    justCompleted: progress !== undefined && progress >= 100,
    createdAt: now,
    icon: options.icon,
    glowColor: options.glowColor,
    hasOwnId: Boolean(options.id),
  };
}

/** The toast list with its per-id removal timers; the provider renders from it. */
export function createToastStore(now: () => number = Date.now): ToastStore {
  let toasts: readonly ToastInstance[] = [];
  const timers = new Map<string, ReturnType<typeof setTimeout>>();
  const listeners = new Set<() => void>();

  const commit = (next: readonly ToastInstance[]) => {
    toasts = next;
    for (const listener of [...listeners]) listener();
  };

  const clearTimer = (id: string) => {
    const timer = timers.get(id);
    if (timer !== undefined) clearTimeout(timer);
    timers.delete(id);
  };

  const dismiss = (id: string) => {
    clearTimer(id);
    if (toasts.some((t) => t.id === id)) commit(toasts.filter((t) => t.id !== id));
  };

  const startTimer = (toast: ToastInstance) => {
    clearTimer(toast.id);
    if (toast.isPersistentPopup) return;
    timers.set(
      toast.id,
      setTimeout(() => {
        timers.delete(toast.id);
        dismiss(toast.id);
      }, toast.durationMs),
    );
  };

  const replace = (id: string, change: (t: ToastInstance) => ToastInstance) => {
    let found: ToastInstance | undefined;
    const next = toasts.map((t) => (t.id === id ? (found = change(t)) : t));
    if (found) commit(next);
    return found;
  };

  const update = (id: string, changes: ToastUpdate) => {
    const changed = replace(id, (current) => {
      const { progressBarPercentage, progressUnit, ...rest } = changes;
      const merged: ToastInstance = { ...current, ...rest };
      if ('progressBarPercentage' in changes) merged.progress = normaliseProgress(progressBarPercentage, progressUnit);
      if (merged.progress !== undefined && merged.progress >= 100) merged.justCompleted = true;
      if (hasAction(merged)) {
        merged.expandable = false;
        merged.isExpanded = true;
      }
      return merged;
    });
    // A change of lifetime starts the removal over from now.
    if (changed && ('isPersistentPopup' in changes || 'durationMs' in changes)) startTimer(changed);
  };

  return {
    getToasts: () => toasts,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    show(options) {
      const toast = buildToast(options, now());
      if (!toast.hasOwnId) {
        const text = bodyText(toast.body);
        const twin = toasts.find(
          (t) => !t.hasOwnId && t.alertType === toast.alertType && t.title === toast.title && bodyText(t.body) === text,
        );
        if (twin) {
          // Counted, not stacked: the list keeps its order and the removal time stays.
          replace(twin.id, (t) => ({ ...t, count: (t.count ?? 1) + 1, createdAt: toast.createdAt }));
          return twin.id;
        }
      }
      commit([...toasts.filter((t) => t.id !== toast.id), toast]);
      startTimer(toast);
      return toast.id;
    },
    update,
    updateProgress: (id, value, unit) => update(id, { progressBarPercentage: value, progressUnit: unit }),
    dismiss,
    dismissAll() {
      for (const id of [...timers.keys()]) clearTimer(id);
      if (toasts.length > 0) commit([]);
    },
    toggle(id) {
      replace(id, (t) => ({ ...t, isExpanded: !t.isExpanded }));
    },
    destroy() {
      for (const id of [...timers.keys()]) clearTimer(id);
      listeners.clear();
    },
  };
}
