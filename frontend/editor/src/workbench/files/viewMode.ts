// The grid or list view mode that the Files page and the file chooser share: kept in localStorage, and a change in
// one shows at once in the other.
import { useCallback, useSyncExternalStore } from 'react';
import { VIEW_MODE_KEY, type ViewMode } from './filesModel';

const listeners = new Set<() => void>();
let memory: ViewMode | null = null;

function read(): ViewMode {
  try {
    return localStorage.getItem(VIEW_MODE_KEY) === 'grid' ? 'grid' : 'list';
  } catch {
    return memory ?? 'list';
  }
}

function write(mode: ViewMode) {
  memory = mode;
  try {
    localStorage.setItem(VIEW_MODE_KEY, mode);
  } catch {
    /* storage blocked: the mode holds for this page */
  }
  for (const listener of listeners) listener();
}

function subscribe(listener: () => void) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useViewMode(): [ViewMode, (mode: ViewMode) => void] {
  const mode = useSyncExternalStore(subscribe, read, () => 'list' as ViewMode);
  return [mode, useCallback((next: ViewMode) => write(next), [])];
}
