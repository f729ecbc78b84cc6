import { describe, expect, it, vi } from 'vitest';
import { render } from '@testing-library/react';
import { usePreferences } from './preferences/PreferencesProvider';
import { useTheme } from './theme/ThemeProvider';
import { useAppConfig } from './config/AppConfigProvider';
import { useBanner } from './BannerProvider';
import { useAppChrome } from './AppChromeContext';

describe('hooks outside their providers', () => {
  it.each([
    ['usePreferences', usePreferences, 'usePreferences must be used within a PreferencesProvider'],
    ['useTheme', useTheme, 'useTheme must be used within ThemeProvider'],
    ['useAppConfig', useAppConfig, 'useAppConfig must be used within AppConfigProvider'],
    ['useBanner', useBanner, 'useBanner must be used within BannerProvider'],
    ['useAppChrome', useAppChrome, 'useAppChrome must be used within AppChromeProvider'],
  ])('%s names the missing provider', (_name, hook, message) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    function Reader() {
      hook();
      return null;
    }
    expect(() => render(<Reader />)).toThrow(message);
  });
});
