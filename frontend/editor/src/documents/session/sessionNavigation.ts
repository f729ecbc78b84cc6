import { createContext } from 'react';

/** What the session restore needs of the workbench navigation: the view and the active file. */
export interface SessionNavigation {
  getWorkbench(): string;
  setWorkbench(view: string): void;
  getActiveFileId(): string | null;
  setActiveFileId(id: string): void;
  /** Calls the listener when the view or the active file changes. */
  subscribe(listener: () => void): () => void;
}

/** A navigation of its own, used until the workbench navigation provides the real one. */
export function createLocalSessionNavigation(initialView = 'viewer'): SessionNavigation {
  let view = initialView;
  let active: string | null = null;
  const listeners = new Set<() => void>();
  const notify = () => [...listeners].forEach((listener) => listener());
  return {
    getWorkbench: () => view,
    setWorkbench: (next) => {
      if (next === view) return;
      view = next;
      notify();
    },
    getActiveFileId: () => active,
    setActiveFileId: (id) => {
      if (id === active) return;
      active = id;
      notify();
    },
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

export const SessionNavigationContext = createContext<SessionNavigation>(createLocalSessionNavigation());
