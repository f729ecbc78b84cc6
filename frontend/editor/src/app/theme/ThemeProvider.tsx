import { createContext, useContext, useEffect, useLayoutEffect, useMemo, useState, type ReactNode } from 'react';
import { MantineProvider } from '@mantine/core';
import { useTranslation } from 'react-i18next';
import { usePreferences } from '../preferences/PreferencesProvider';
import type { ThemeMode } from '../preferences/preferencesService';
import { applyColorScheme, DARK_SCHEME_QUERY, readSystemScheme, resolveColorScheme, type ColorScheme } from './colorScheme';
import { createKitTheme, kitCssVariables } from './kitTheme';
import { ToastProvider } from '../toast/ToastProvider';
import { ToastRenderer } from '../toast/ToastRenderer';
import '../kit/kit.css';
import '../toast/toast.css';

export interface ThemeContextValue {
  themeMode: ThemeMode;
  setTheme: (mode: ThemeMode) => void;
}

const ThemeContext = createContext<ThemeContextValue | null>(null);

/** Follows the operating system's scheme while the mode is "system". */
function useSystemScheme(follow: boolean): ColorScheme {
  const [scheme, setScheme] = useState<ColorScheme>(() => readSystemScheme());
  useEffect(() => {
    if (!follow) return;
    let query: MediaQueryList;
    try {
      query = window.matchMedia(DARK_SCHEME_QUERY);
    } catch {
      return;
    }
    const onChange = () => setScheme(query.matches ? 'dark' : 'light');
    onChange();
    query.addEventListener('change', onChange);
    return () => query.removeEventListener('change', onChange);
  }, [follow]);
  return scheme;
}

export function ThemeProvider({ children }: { children: ReactNode }) {
  const { preferences, updatePreference } = usePreferences();
  const { t } = useTranslation();
  const themeMode = preferences.theme;
  const systemScheme = useSystemScheme(themeMode === 'system');
  const scheme = resolveColorScheme(themeMode, systemScheme);

  useLayoutEffect(() => applyColorScheme(scheme), [scheme]);

  const closeLabel = t('close', 'Close');
  const kitTheme = useMemo(() => createKitTheme(closeLabel), [closeLabel]);
  const value = useMemo(
    () => ({ themeMode, setTheme: (mode: ThemeMode) => updatePreference('theme', mode) }),
    [themeMode, updatePreference],
  );

  return (
    <ThemeContext.Provider value={value}>
      <MantineProvider theme={kitTheme} forceColorScheme={scheme} cssVariablesResolver={kitCssVariables}>
        <ToastProvider>
          <div className="theme-root" style={{ minHeight: 'var(--theme-root-min-h, 100vh)' }}>
            {children}
          </div>
          <ToastRenderer />
        </ToastProvider>
      </MantineProvider>
    </ThemeContext.Provider>
  );
}

export function useTheme(): ThemeContextValue {
  const value = useContext(ThemeContext);
  if (!value) throw new Error('useTheme must be used within ThemeProvider');
  return value;
}
