// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { normaliseProgress } from './progress';
import { createToastStore } from './toastStore';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('progress normalisation', () => {
  it.each([
    [0.5, undefined, 50],
    [50, undefined, 50],
    [1, undefined, 100],
    [150, undefined, 100],
    [-3, undefined, 0],
    [1, 'percent', 1],
    [0.5, 'percent', 0.5],
    [1, 'fraction', 100],
    [2, 'fraction', 100],
    [Number.NaN, undefined, undefined],
  ] as const)('%s read as %s gives %s', (value, unit, expected) => {
    expect(normaliseProgress(value, unit)).toBe(expected);
  });
});

describe('toast store', () => {
  it('counts equal toasts instead of stacking them and removes them 6 s after the first', () => {
    const store = createToastStore();
    const first = store.show({ alertType: 'error', title: 'Upload failed', body: 'Server busy' });
    vi.advanceTimersByTime(2000);
    expect(store.show({ alertType: 'error', title: 'Upload failed', body: 'Server busy' })).toBe(first);
    vi.advanceTimersByTime(2000);
    store.show({ alertType: 'error', title: 'Upload failed', body: 'Server busy' });
    expect(store.getToasts()).toHaveLength(1);
    expect(store.getToasts()[0].count).toBe(3);
    vi.advanceTimersByTime(1999);
    expect(store.getToasts()).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(store.getToasts()).toHaveLength(0);
  });

  it('merges only toasts equal in type, title and body text, and never ones with their own id', () => {
    const store = createToastStore();
    store.show({ alertType: 'error', title: 'A', body: 'x' });
    store.show({ alertType: 'warning', title: 'A', body: 'x' });
    store.show({ alertType: 'error', title: 'B', body: 'x' });
    store.show({ alertType: 'error', title: 'A', body: 'y' });
    store.show({ id: 'mine', alertType: 'error', title: 'A', body: 'x' });
    store.show({ alertType: 'error', title: 'A', body: 'x' });
    const toasts = store.getToasts();
    expect(toasts.map((t) => t.count ?? 1)).toEqual([2, 1, 1, 1, 1]);
    expect(toasts[4].id).toBe('mine');
    // Non-text bodies compare as empty text.
    store.show({ title: 'C', body: { type: 'b', props: {}, key: null } as never });
    expect(store.show({ title: 'C' })).toBe(store.getToasts()[5].id);
  });

  it('replaces a toast shown again under the same id and restarts its timer', () => {
    const store = createToastStore();
    store.show({ id: 'job', title: 'one', durationMs: 1000 });
    vi.advanceTimersByTime(800);
    store.show({ id: 'job', title: 'two', durationMs: 1000 });
    vi.advanceTimersByTime(800);
    expect(store.getToasts().map((t) => t.title)).toEqual(['two']);
    vi.advanceTimersByTime(200);
    expect(store.getToasts()).toEqual([]);
  });

  it('keeps persistent toasts until dismissed and starts the timer when made transient', () => {
    const store = createToastStore();
    const id = store.show({ title: 'Working', isPersistentPopup: true, progressBarPercentage: 0 });
    vi.advanceTimersByTime(60_000);
    expect(store.getToasts()).toHaveLength(1);
    store.update(id, { alertType: 'success', title: 'Done', isPersistentPopup: false, durationMs: 3000 });
    vi.advanceTimersByTime(3000);
    expect(store.getToasts()).toHaveLength(0);
  });

  it('marks the first completion and reads an explicit percentage of 1 as 1 %', () => {
    const store = createToastStore();
    const id = store.show({ title: 'Saving', isPersistentPopup: true });
    expect(store.getToasts()[0].progress).toBeUndefined();
    store.updateProgress(id, 1, 'percent');
    expect(store.getToasts()[0]).toMatchObject({ progress: 1, justCompleted: false });
    store.updateProgress(id, 0.4);
    expect(store.getToasts()[0].progress).toBe(40);
    store.updateProgress(id, 150);
    expect(store.getToasts()[0]).toMatchObject({ progress: 100, justCompleted: true });
    store.update(id, { title: 'Saved' });
    expect(store.getToasts()[0]).toMatchObject({ progress: 100, justCompleted: true, title: 'Saved' });
  });

  it('folds per type and action: errors open, others folded, action toasts open without folding', () => {
    const store = createToastStore();
    store.show({ alertType: 'error', title: 'e', body: '1' });
    store.show({ alertType: 'success', title: 's', body: '2' });
    store.show({ alertType: 'neutral', title: 'a', body: '3', buttonText: 'Undo', buttonCallback: () => {} });
    store.show({ alertType: 'warning', title: 'w', body: '4', expandable: false });
    expect(store.getToasts().map((t) => [t.expandable, t.isExpanded])).toEqual([
      [true, true],
      [true, false],
      [false, true],
      [false, true],
    ]);
    store.toggle(store.getToasts()[1].id);
    expect(store.getToasts()[1].isExpanded).toBe(true);
  });

  it('dismisses one toast or all and cancels their timers', () => {
    const store = createToastStore();
    const listener = vi.fn();
    store.subscribe(listener);
    const a = store.show({ title: 'a' });
    store.show({ title: 'b' });
    store.dismiss(a);
    expect(store.getToasts().map((t) => t.title)).toEqual(['b']);
    store.dismissAll();
    expect(store.getToasts()).toEqual([]);
    listener.mockClear();
    vi.advanceTimersByTime(10_000);
    expect(listener).not.toHaveBeenCalled();
    expect(a).toMatch(/^toast_[0-9a-z]{7}$/);
  });
});
