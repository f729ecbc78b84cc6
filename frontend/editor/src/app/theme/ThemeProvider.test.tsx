import { describe, expect, it, vi } from 'vitest';
import { act, render, screen } from '@testing-library/react';
import { PreferencesProvider } from '../preferences/PreferencesProvider';
import { PREFERENCES_STORAGE_KEY } from '../preferences/preferencesService';
import { PreferencesService } from '../preferences/preferencesService';
import { ThemeProvider, useTheme } from './ThemeProvider';
import { readSystemScheme, resolveColorScheme } from './colorScheme';

/** A controllable stand-in for the browser's dark-scheme media query. */
function fakeSystemScheme(dark: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    get matches() {
      return dark;
    },
    addEventListener: (_: string, l: () => void) => listeners.add(l),
    removeEventListener: (_: string, l: () => void) => listeners.delete(l),
  };
  vi.stubGlobal('matchMedia', vi.fn(() => query));
  return {
    set(next: boolean) {
      dark = next;
      act(() => listeners.forEach((l) => l()));
    },
    listeners,
  };
}

function ModeSwitch() {
  const { themeMode, setTheme } = useTheme();
  return (
    <button type="button" onClick={() => setTheme(themeMode === 'dark' ? 'light' : 'dark')}>
      {themeMode}
    </button>
  );
}

function renderTheme(stored?: object) {
  if (stored) localStorage.setItem(PREFERENCES_STORAGE_KEY, JSON.stringify(stored));
  return render(
    <PreferencesProvider service={new PreferencesService()}>
      <ThemeProvider>
        <ModeSwitch />
      </ThemeProvider>
    </PreferencesProvider>,
  );
}

const rootAttributes = () => {
  const root = document.documentElement;
  return ['data-theme', 'data-app-theme', 'data-accent', 'data-mantine-color-scheme'].map((a) => root.getAttribute(a));
};

describe('colour scheme', () => {
  it.each([
    ['light', 'dark', 'light'],
    ['dark', 'light', 'dark'],
    ['system', 'dark', 'dark'],
    ['system', 'light', 'light'],
    [undefined, 'dark', 'dark'],
  ] as const)('mode %s with a %s system resolves to %s', (mode, system, expected) => {
    expect(resolveColorScheme(mode, system)).toBe(expected);
  });

  it('follows the system live while the mode is "system"', () => {
    const system = fakeSystemScheme(false);
    renderTheme();
    expect(rootAttributes()).toEqual(['light', 'custom', 'default', 'light']);
    system.set(true);
    expect(rootAttributes()).toEqual(['dark', 'custom', 'default', 'dark']);
  });

  it('a fixed mode ignores the system, and setTheme stores the new mode', () => {
    const system = fakeSystemScheme(true);
    renderTheme({ theme: 'light' });
    expect(rootAttributes()[0]).toBe('light');
    expect(system.listeners.size).toBe(0);

    act(() => screen.getByRole('button').click());
    expect(rootAttributes()).toEqual(['dark', 'custom', 'default', 'dark']);
    expect(JSON.parse(localStorage.getItem(PREFERENCES_STORAGE_KEY)!)).toEqual({ theme: 'dark' });
  });

  it('reads light when the browser cannot report the system scheme', () => {
    const broken = { matchMedia: () => { throw new Error('unsupported'); } } as unknown as Window;
    expect(readSystemScheme(broken)).toBe('light');
  });
});
