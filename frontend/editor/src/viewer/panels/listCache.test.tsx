import { act, renderHook, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { ListCache, useCachedList } from './listCache';

describe('per-document list cache', () => {
  it('fetches a document once, keeps it across remounts, drops other documents and fetches again on Retry', async () => {
    const cache = new ListCache<string>();
    const fetch = vi.fn(async () => ['a', 'b']);
    const heard = vi.fn();
    const mount = (key: string) => renderHook(({ k }) => useCachedList(cache, k, true, fetch, heard, 'failed'), { initialProps: { k: key } });

    const first = mount('doc-1');
    await waitFor(() => expect(first.result.current.entry.status).toBe('success'));
    expect(first.result.current.entry.items).toEqual(['a', 'b']);
    first.unmount();
    const again = mount('doc-1');
    expect(again.result.current.entry.status).toBe('success');
    expect(fetch).toHaveBeenCalledTimes(1);

    // Another document is fetched for itself, and the first one's entry goes.
    again.rerender({ k: 'doc-2' });
    await waitFor(() => expect(fetch).toHaveBeenCalledTimes(2));
    expect(cache.get('doc-1').status).toBe('idle');

    act(() => again.result.current.retry());
    await waitFor(() => expect(fetch).toHaveBeenCalledTimes(3));
    expect(heard).toHaveBeenLastCalledWith(['a', 'b'], null);
  });

  it('waits until the list can be fetched, and keeps a failure with its message', async () => {
    const cache = new ListCache<string>();
    const fetch = vi.fn(async (): Promise<string[]> => {
      throw new Error('broken outline');
    });
    const heard = vi.fn();
    const { result, rerender } = renderHook(({ ready }) => useCachedList(cache, 'doc', ready, fetch, heard, 'Failed to load bookmarks'), {
      initialProps: { ready: false },
    });
    expect(fetch).not.toHaveBeenCalled();
    rerender({ ready: true });
    await waitFor(() => expect(result.current.entry.status).toBe('error'));
    expect(result.current.entry.error).toBe('broken outline');
    expect(heard).toHaveBeenCalledWith(null, 'broken outline');
  });
});
