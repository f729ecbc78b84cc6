import { useSyncExternalStore } from 'react';

// What the page editor's bar buttons show beyond their registration: the buttons are registered once, so the
// unsaved mark and the selection count reach them through this small store.

export interface BarState {
  dirty: boolean;
  selectedCount: number;
  download: (mode: 'eachPage' | 'oneFile') => void;
}

let state: BarState = { dirty: false, selectedCount: 0, download: () => {} };
const listeners = new Set<() => void>();

export function setBarState(next: Partial<BarState>): void {
  const merged = { ...state, ...next };
  if (merged.dirty === state.dirty && merged.selectedCount === state.selectedCount && merged.download === state.download) return;
  state = merged;
  for (const listener of listeners) listener();
}

const subscribe = (listener: () => void) => {
  listeners.add(listener);
  return () => void listeners.delete(listener);
};

export function useBarState(): BarState {
  return useSyncExternalStore(subscribe, () => state, () => state);
}
