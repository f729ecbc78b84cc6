// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { createApplySignatures, type ApplyDeps } from './applySignatures';
import type { FlattenResult } from '../flatten/flattenSignatures';

function deps(overrides: Partial<ApplyDeps> = {}) {
  const log: string[] = [];
  const base: ApplyDeps = {
    pendingCount: () => 2,
    hasFile: () => true,
    flatten: async () => ({ inputFileIds: ['a'] }) as unknown as FlattenResult,
    consume: async () => void log.push('consume'),
    setApplying: (v) => void log.push(`applying ${v}`),
    deactivate: () => void log.push('deactivate'),
    onApplied: () => void log.push('applied'),
    onFailed: () => void log.push('failed'),
  };
  return { d: { ...base, ...overrides }, log };
}

describe('applying placed signatures', () => {
  it('writes one version and marks the placements applied', async () => {
    const { d, log } = deps();
    expect(await createApplySignatures(d)()).toBe(true);
    expect(log).toEqual(['applying true', 'deactivate', 'consume', 'applied', 'deactivate', 'applying false']);
  });

  it('with nothing placed writes no version', async () => {
    const flatten = vi.fn();
    const { d, log } = deps({ pendingCount: () => 0, flatten });
    expect(await createApplySignatures(d)()).toBe(true);
    expect(flatten).not.toHaveBeenCalled();
    expect(log).not.toContain('consume');
  });

  it.each([
    ['no file', { hasFile: () => false }],
    ['flattening answers nothing', { flatten: async () => null }],
    ['the file context fails', { consume: async () => Promise.reject(new Error('disk full')) }],
  ])('%s: the failure is shown, the placements stay and it answers false', async (_name, overrides) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { d, log } = deps(overrides as Partial<ApplyDeps>);
    expect(await createApplySignatures(d)()).toBe(false);
    expect(log).toContain('failed');
    expect(log).not.toContain('applied');
    expect(log.at(-1)).toBe('applying false');
  });

  it('a second apply while one runs answers false and changes nothing', async () => {
    let release!: () => void;
    const consume = vi.fn(() => new Promise<void>((r) => (release = r)));
    const { d } = deps({ consume });
    const apply = createApplySignatures(d);
    const first = apply();
    expect(await apply()).toBe(false);
    await vi.waitFor(() => expect(consume).toHaveBeenCalledTimes(1));
    release();
    expect(await first).toBe(true);
    expect(consume).toHaveBeenCalledTimes(1);
  });
});
