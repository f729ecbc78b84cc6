import { afterEach, describe, expect, it, vi } from 'vitest';
import { attachToastApi, resetToastBridgeForTests } from '../../app/toast/toastBridge';
import type { ToastOptions } from '../../app/toast/types';
import { deleteWithUndo } from './deferredDelete';

/** A toast stand-in that keeps what was shown and what was dismissed. */
function toasts() {
  const shown: ToastOptions[] = [];
  const dismissed: string[] = [];
  attachToastApi({
    show: (options) => (shown.push(options), `t${shown.length}`),
    update: () => {},
    updateProgress: () => {},
    dismiss: (id) => dismissed.push(id),
  });
  return { shown, dismissed };
}

afterEach(() => {
  vi.useRealTimers();
  resetToastBridgeForTests();
});

describe('deleting files kept only in this browser', () => {
  it('waits with an Undo, then deletes; Undo in time keeps the files', async () => {
    vi.useFakeTimers();
    const { shown, dismissed } = toasts();
    const removed: string[][] = [];

    const undone = deleteWithUndo(['a'], ['a.pdf'], async () => void removed.push(['a']), 5000);
    expect(shown[0]).toMatchObject({ title: 'Deleted a.pdf', buttonText: 'Undo', durationMs: 5000 });
    await vi.advanceTimersByTimeAsync(4000);
    shown[0].buttonCallback!();
    expect(await undone).toBe(false);
    await vi.advanceTimersByTimeAsync(5000);
    expect(removed).toEqual([]);
    expect(dismissed).toEqual(['t1']);

    const deleted = deleteWithUndo(['b', 'c'], ['b.pdf', 'c.pdf'], async () => void removed.push(['b', 'c']), 5000);
    expect(shown[1].title).toBe('Deleted 2 files');
    await vi.advanceTimersByTimeAsync(4999);
    expect(removed).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(await deleted).toBe(true);
    expect(removed).toEqual([['b', 'c']]);
  });

  it('a delete that fails says so', async () => {
    vi.useFakeTimers();
    const { shown } = toasts();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const failing = deleteWithUndo(['x'], ['x.pdf'], async () => Promise.reject(new Error('quota')), 10);
    const settled = failing.catch((e: Error) => e.message);
    await vi.advanceTimersByTimeAsync(10);
    expect(await settled).toBe('quota');
    expect(shown.at(-1)).toMatchObject({ alertType: 'error', title: 'Could not delete. Try again.' });
  });
});
