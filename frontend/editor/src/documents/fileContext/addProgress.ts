import { useSyncExternalStore } from 'react';

// Progress of the add that is under way, for the whole page: {done, total}, idle {0, 0}.

export interface AddFilesProgress {
  done: number;
  total: number;
}

const IDLE: AddFilesProgress = { done: 0, total: 0 };
let current: AddFilesProgress = IDLE;
const listeners = new Set<() => void>();

export function setAddFilesProgress(next: AddFilesProgress): void {
  current = next.done === 0 && next.total === 0 ? IDLE : { ...next };
  for (const listener of [...listeners]) listener();
}

export function getAddFilesProgress(): AddFilesProgress {
  return current;
}

export function subscribeAddFilesProgress(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useAddFilesProgress(): AddFilesProgress {
  return useSyncExternalStore(subscribeAddFilesProgress, getAddFilesProgress, getAddFilesProgress);
}
