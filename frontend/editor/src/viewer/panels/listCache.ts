import { useCallback, useEffect, useState } from 'react';
import { fetchWithRetries } from './panelsModel';

export type ListStatus = 'idle' | 'loading' | 'success' | 'error';

export interface ListEntry<T> {
  status: ListStatus;
  items: T[];
  error: string | null;
  lastFetched: number | null;
}

const IDLE: ListEntry<never> = { status: 'idle', items: [], error: null, lastFetched: null };

/** A list per document, fetched once: switching files back and forth does not fetch again until Retry. */
export class ListCache<T> {
  private entries = new Map<string, ListEntry<T>>();
  private listeners = new Set<() => void>();

  get(key: string): ListEntry<T> {
    return this.entries.get(key) ?? IDLE;
  }

  set(key: string, entry: ListEntry<T>): void {
    this.entries.set(key, entry);
    for (const listener of [...this.listeners]) listener();
  }

  /** Drops the entries of documents other than `keep`. */
  retain(keep: readonly string[]): void {
    for (const key of [...this.entries.keys()]) if (!keep.includes(key)) this.entries.delete(key);
  }

  drop(key: string): void {
    this.entries.delete(key);
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
}

/**
 * The cached list of the shown document: fetched once `ready`, with the retries of `fetchWithRetries`; `retry`
 * drops the entry and fetches again.
 */
export function useCachedList<T>(
  cache: ListCache<T>,
  key: string | null,
  ready: boolean,
  fetchOnce: () => Promise<T[] | null | undefined>,
  onFetched: (items: T[] | null, error: string | null) => void,
  defaultError: string,
): { entry: ListEntry<T>; retry: () => void } {
  const [, setTick] = useState(0);
  useEffect(() => cache.subscribe(() => setTick((n) => n + 1)), [cache]);
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    if (!key) return;
    cache.retain([key]);
    if (!ready || cache.get(key).status !== 'idle') return;
    cache.set(key, { ...cache.get(key), status: 'loading' });
    fetchWithRetries(fetchOnce)
      .then((items) => {
        cache.set(key, { status: 'success', items, error: null, lastFetched: Date.now() });
        onFetched(items, null);
      })
      .catch((error: unknown) => {
        const message = (error instanceof Error && error.message) || defaultError;
        cache.set(key, { status: 'error', items: [], error: message, lastFetched: Date.now() });
        onFetched(null, message);
      });
    // The fetcher is read when a fetch starts.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [cache, key, ready, attempt]);
  const retry = useCallback(() => {
    if (!key) return;
    cache.drop(key);
    setAttempt((n) => n + 1);
  }, [cache, key]);
  return { entry: key ? cache.get(key) : IDLE, retry };
}
