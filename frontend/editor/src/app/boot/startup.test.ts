import { describe, expect, it, vi } from 'vitest';
import { ensureIdleCallback, patchNodeMutationsForTranslators } from './startup';

describe('start-up script', () => {
  it('after a page translator is seen, removing or inserting around moved nodes is ignored', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    // A private prototype stand-in keeps the real DOM untouched for other tests.
    const proto = Object.create(Node.prototype) as Node & { __vantorelTranslatorPatched?: boolean };
    const realRemove = vi.fn((c: Node) => c);
    const realInsert = vi.fn((n: Node) => n);
    Object.assign(proto, { removeChild: realRemove, insertBefore: realInsert });

    patchNodeMutationsForTranslators('FONT element inserted', proto as never);
    patchNodeMutationsForTranslators('again', proto as never);
    expect(console.warn).toHaveBeenCalledTimes(1);

    const parent = Object.create(proto) as Node;
    const stranger = document.createElement('span');
    expect(parent.removeChild(stranger)).toBe(stranger);
    expect(realRemove).not.toHaveBeenCalled();
    const node = document.createElement('b');
    expect(parent.insertBefore(node, stranger)).toBe(node);
    expect(realInsert).not.toHaveBeenCalled();
    parent.insertBefore(node, null);
    expect(realInsert).toHaveBeenCalledTimes(1);
  });

  it('supplies an idle callback that reports one millisecond after the requested time-out', () => {
    vi.useFakeTimers();
    try {
      const win = { setTimeout, clearTimeout } as unknown as Window & typeof globalThis;
      ensureIdleCallback(win);
      const seen: Array<[boolean, number]> = [];
      win.requestIdleCallback((d) => seen.push([d.didTimeout, d.timeRemaining()]), { timeout: 50 });
      win.requestIdleCallback((d) => seen.push([d.didTimeout, d.timeRemaining()]));
      vi.advanceTimersByTime(50);
      expect(seen).toEqual([[false, 1]]);
      vi.advanceTimersByTime(150);
      expect(seen).toHaveLength(2);
    } finally {
      vi.useRealTimers();
    }
  });
});
