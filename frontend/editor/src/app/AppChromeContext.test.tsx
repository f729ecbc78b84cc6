import { describe, expect, it } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { AppChromeProvider, useAppChrome } from './AppChromeContext';

describe('application chrome state', () => {
  it('keeps the same state object for updates that change nothing', () => {
    const { result } = renderHook(() => useAppChrome(), { wrapper: AppChromeProvider });
    const first = result.current;
    act(() => {
      result.current.updateView({ readerMode: false, activeTool: null });
      result.current.updateAccount({ isAnonymous: true });
      result.current.setChromeless(false);
    });
    expect(result.current).toBe(first);

    act(() => result.current.updateView({ activeTool: 'merge' }));
    expect(result.current.view).toEqual({ ...first.view, activeTool: 'merge' });
    expect(result.current.account).toBe(first.account);
  });
});
