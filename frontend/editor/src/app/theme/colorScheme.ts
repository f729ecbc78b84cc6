import type { ThemeMode } from '../preferences/preferencesService';

export type ColorScheme = 'light' | 'dark';

export const DARK_SCHEME_QUERY = '(prefers-color-scheme: dark)';
/** The component library's own colour-scheme attribute on the root element. */
export const KIT_SCHEME_ATTRIBUTE = 'data-mantine-color-scheme';

export function resolveColorScheme(mode: ThemeMode | undefined, systemScheme: ColorScheme): ColorScheme {
  if (mode === 'light' || mode === 'dark') return mode;
  return systemScheme;
}

/** The operating system's scheme; "light" when the browser cannot tell. */
export function readSystemScheme(win: Window = window): ColorScheme {
  try {
    return win.matchMedia(DARK_SCHEME_QUERY).matches ? 'dark' : 'light';
  } catch {
    return 'light';
  }
}

export function applyColorScheme(scheme: ColorScheme, root: HTMLElement = document.documentElement): void {
  root.setAttribute('data-theme', scheme);
  root.setAttribute('data-app-theme', 'custom');
  root.setAttribute('data-accent', 'default');
  root.setAttribute(KIT_SCHEME_ATTRIBUTE, scheme);
}
