import { describe, expect, it, vi } from 'vitest';
import { renderHook } from '@testing-library/react';
import { samePreviewSize, useSignature } from './SignatureProvider';

describe('signing state', () => {
  it('outside its provider the hook names both', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => renderHook(() => useSignature())).toThrow('useSignature must be used within a SignatureProvider');
  });

  it.each([
    [{ width: 100, height: 50 }, { width: 100.4, height: 49.6 }, true],
    [{ width: 100, height: 50 }, { width: 100.6, height: 50 }, false],
    [null, null, true],
    [null, { width: 1, height: 1 }, false],
  ])('preview size %j then %j is the same: %s', (a, b, same) => expect(samePreviewSize(a, b)).toBe(same));
});
