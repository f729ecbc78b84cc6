import { createInitialState, fileContextReducer, type FileContextAction, type FileContextState } from './reducer';

/** The file context's state outside React: selectors read it at call time, hooks subscribe to it. */
export interface FileStore {
  getState(): FileContextState;
  dispatch(action: FileContextAction): void;
  subscribe(listener: () => void): () => void;
}

export function createFileStore(initial: FileContextState = createInitialState()): FileStore {
  let state = initial;
  const listeners = new Set<() => void>();
  return {
    getState: () => state,
    dispatch(action) {
      const next = fileContextReducer(state, action);
      if (next === state) return;
      state = next;
      for (const listener of [...listeners]) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
