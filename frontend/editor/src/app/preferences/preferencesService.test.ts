import { describe, expect, it, vi } from 'vitest';
import {
  DEFAULT_PREFERENCES,
  PREFERENCES_STORAGE_KEY,
  PreferencesService,
  UNREADABLE_PREFERENCES_KEY,
  type UserPreferences,
} from './preferencesService';

function serviceWith(stored: string | null, serverDefaults: Partial<UserPreferences> = {}) {
  if (stored !== null) localStorage.setItem(PREFERENCES_STORAGE_KEY, stored);
  const service = new PreferencesService();
  service.setServerDefaults(serverDefaults);
  return service;
}

describe('preference precedence', () => {
  it.each([
    ['nothing stored, no server default', null, {}, false],
    ['server default only', null, { hideUnavailableTools: true }, true],
    ['stored false beats server true', '{"hideUnavailableTools":false}', { hideUnavailableTools: true }, false],
    ['stored true beats built-in false', '{"hideUnavailableTools":true}', {}, true],
    ['server value undefined counts as absent', null, { hideUnavailableTools: undefined }, false],
  ] as const)('%s', (_name, stored, server, expected) => {
    const service = serviceWith(stored, server);
    expect(service.getPreference('hideUnavailableTools')).toBe(expected);
    expect(service.getAllPreferences().hideUnavailableTools).toBe(expected);
  });

  it('merges all three layers for the whole object', () => {
    const service = serviceWith('{"theme":"dark","autoUnzipFileLimit":9}', { theme: 'light', autoUnzip: false });
    expect(service.getAllPreferences()).toEqual({
      ...DEFAULT_PREFERENCES,
      theme: 'dark',
      autoUnzipFileLimit: 9,
      autoUnzip: false,
    });
  });
});

describe('writing preferences', () => {
  it('writes only the changed names, keeping earlier ones', () => {
    const service = serviceWith('{"theme":"dark"}');
    service.setPreference('autoUnzip', false);
    expect(JSON.parse(localStorage.getItem(PREFERENCES_STORAGE_KEY)!)).toEqual({ theme: 'dark', autoUnzip: false });
  });

  it.each([
    ['invalid JSON', '{not json'],
    ['a JSON array', '[1,2]'],
    ['JSON null', 'null'],
    ['a JSON string', '"dark"'],
  ])('keeps %s aside and saves later writes', (_name, raw) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const service = serviceWith(raw, { hideUnavailableTools: true });

    // Reading falls back to the lower layers and leaves storage alone.
    expect(service.getAllPreferences()).toEqual({ ...DEFAULT_PREFERENCES, hideUnavailableTools: true });
    expect(localStorage.getItem(PREFERENCES_STORAGE_KEY)).toBe(raw);
    expect(error).toHaveBeenCalledWith('Error reading preferences', expect.anything());

    service.setPreference('theme', 'dark');
    service.setPreference('autoUnzip', false);
    expect(localStorage.getItem(UNREADABLE_PREFERENCES_KEY)).toBe(raw);
    expect(JSON.parse(localStorage.getItem(PREFERENCES_STORAGE_KEY)!)).toEqual({ theme: 'dark', autoUnzip: false });
    expect(new PreferencesService().getPreference('theme')).toBe('dark');
  });

  it('logs a failed write without throwing', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const failing = { getItem: () => null, setItem: () => { throw new Error('quota'); } } as unknown as Storage;
    const service = new PreferencesService(() => failing);
    expect(() => service.setPreference('theme', 'dark')).not.toThrow();
    expect(error).toHaveBeenCalledWith('Error writing preference:', 'theme', expect.any(Error));
  });

  it('clearAllPreferences removes the key, keeps server defaults, and rethrows failures', () => {
    const service = serviceWith('{"theme":"dark"}', { theme: 'light' });
    service.clearAllPreferences();
    expect(localStorage.getItem(PREFERENCES_STORAGE_KEY)).toBeNull();
    expect(service.getPreference('theme')).toBe('light');

    vi.spyOn(console, 'error').mockImplementation(() => {});
    const failing = { removeItem: () => { throw new Error('blocked'); } } as unknown as Storage;
    expect(() => new PreferencesService(() => failing).clearAllPreferences()).toThrow('blocked');
  });
});
