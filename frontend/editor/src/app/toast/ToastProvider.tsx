import { createContext, useContext, useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from 'react';
import { attachToastApi } from './toastBridge';
import { createToastStore } from './toastStore';
import { TOAST_TOGGLE_EVENT, type ToastInstance, type ToastOptions, type ToastProgressUnit, type ToastUpdate } from './types';

export interface ToastContextValue {
  toasts: readonly ToastInstance[];
  show(options: ToastOptions): string;
  update(id: string, changes: ToastUpdate): void;
  updateProgress(id: string, value: number, unit?: ToastProgressUnit): void;
  dismiss(id: string): void;
  dismissAll(): void;
}

const ToastContext = createContext<ToastContextValue | null>(null);

/** Owns the toast list for the page and serves the module-level toast functions while mounted. */
export function ToastProvider({ children }: { children: ReactNode }) {
  const [store] = useState(() => createToastStore());
  const toasts = useSyncExternalStore(store.subscribe, store.getToasts, store.getToasts);

  useEffect(() => {
    const detach = attachToastApi(store);
    const onToggle = (event: Event) => {
      const id = (event as CustomEvent<{ id?: unknown }>).detail?.id;
      if (typeof id === 'string') store.toggle(id);
    };
    window.addEventListener(TOAST_TOGGLE_EVENT, onToggle);
    return () => {
      window.removeEventListener(TOAST_TOGGLE_EVENT, onToggle);
      detach();
    };
  }, [store]);

  const value = useMemo<ToastContextValue>(
    () => ({
      toasts,
      show: store.show,
      update: store.update,
      updateProgress: store.updateProgress,
      dismiss: store.dismiss,
      dismissAll: store.dismissAll,
    }),
    [store, toasts],
  );
  return <ToastContext.Provider value={value}>{children}</ToastContext.Provider>;
}

export function useToast(): ToastContextValue {
  const value = useContext(ToastContext);
  if (!value) throw new Error('useToast must be used within ToastProvider');
  return value;
}
