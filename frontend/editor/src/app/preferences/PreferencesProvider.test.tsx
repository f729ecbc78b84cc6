import { describe, expect, it, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import type { ReactNode } from 'react';
import { PreferencesProvider, usePreferences } from './PreferencesProvider';
import { PREFERENCES_STORAGE_KEY, PreferencesService } from './preferencesService';

function setup(stored?: string) {
  if (stored !== undefined) localStorage.setItem(PREFERENCES_STORAGE_KEY, stored);
  const service = new PreferencesService();
  const wrapper = ({ children }: { children: ReactNode }) => (
    <PreferencesProvider service={service}>{children}</PreferencesProvider>
  );
  return renderHook(() => usePreferences(), { wrapper }).result;
}

describe('PreferencesProvider', () => {
  it('server defaults apply until the user chooses, and reset keeps them', () => {
    const result = setup();
    act(() => result.current.updateServerDefaults({ hideUnavailableTools: true }));
    expect(result.current.preferences.hideUnavailableTools).toBe(true);

    act(() => result.current.updatePreference('hideUnavailableTools', false));
    expect(result.current.preferences.hideUnavailableTools).toBe(false);

    act(() => result.current.resetPreferences());
    expect(result.current.preferences.hideUnavailableTools).toBe(true);
    expect(localStorage.getItem(PREFERENCES_STORAGE_KEY)).toBeNull();
  });

  it('an unreadable stored value does not stop the user changing and keeping preferences', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const result = setup('{oops');
    expect(result.current.preferences.theme).toBe('system');
    act(() => result.current.updatePreference('theme', 'dark'));
    expect(result.current.preferences.theme).toBe('dark');
    expect(setup().current.preferences.theme).toBe('dark');
  });
});
