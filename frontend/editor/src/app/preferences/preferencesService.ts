export type ThemeMode = 'light' | 'dark' | 'system';
export type ToolPanelMode = 'sidebar' | 'fullscreen';
export type PdfRenderMode = 'normal' | 'dark' | 'sepia';

export interface UserPreferences {
  autoUnzip: boolean;
  autoUnzipFileLimit: number;
  defaultToolPanelMode: ToolPanelMode;
  defaultStartupView: string;
  defaultViewerZoom: string | number;
  theme: ThemeMode;
  toolPanelModePromptSeen: boolean;
  hasSelectedToolPanelMode: boolean;
  showLegacyToolDescriptions: boolean;
  hasCompletedOnboarding: boolean;
  hasSeenIntroOnboarding: boolean;
  hasSeenCookieBanner: boolean;
  hideUnavailableTools: boolean;
  hideUnavailableConversions: boolean;
  pdfRenderMode: PdfRenderMode;
}

export type PreferenceName = keyof UserPreferences;

/** localStorage key of the user's own preference values (only the ones they changed). */
export const PREFERENCES_STORAGE_KEY = 'vantorelpdf_preferences';
/** Where a stored value that is not a JSON object is kept aside before it is replaced. */
export const UNREADABLE_PREFERENCES_KEY = 'vantorelpdf_preferences_unreadable';

export const DEFAULT_PREFERENCES: Readonly<UserPreferences> = Object.freeze({
  autoUnzip: true,
  autoUnzipFileLimit: 4,
  defaultToolPanelMode: 'sidebar',
  defaultStartupView: 'tools',
  defaultViewerZoom: 'auto',
  theme: 'system',
  toolPanelModePromptSeen: false,
  hasSelectedToolPanelMode: false,
  showLegacyToolDescriptions: false,
  hasCompletedOnboarding: false,
  hasSeenIntroOnboarding: false,
  hasSeenCookieBanner: false,
  hideUnavailableTools: false,
  hideUnavailableConversions: false,
  pdfRenderMode: 'normal',
});

type Layer = Partial<UserPreferences>;

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function has<K extends PreferenceName>(layer: Layer, name: K): boolean {
  return Object.prototype.hasOwnProperty.call(layer, name) && layer[name] !== undefined;
}

class UnreadablePreferencesError extends Error {
  constructor(readonly raw: string) {
    super('Stored preferences are not a JSON object');
  }
}

/**
 * The user's interface preferences: the stored object over the server's defaults over the built-in
 * defaults. Reads never change storage; a write that finds an unreadable stored value keeps that
 * value aside under UNREADABLE_PREFERENCES_KEY and starts a fresh object, so the write is saved.
 */
export class PreferencesService {
  private serverDefaults: Layer = {};

  constructor(private readonly storage: () => Storage = () => window.localStorage) {}

  private readStored(): Layer {
    const raw = this.storage().getItem(PREFERENCES_STORAGE_KEY);
    if (raw === null) return {};
    let parsed: unknown;
    try {
      parsed = JSON.parse(raw);
    } catch {
      throw new UnreadablePreferencesError(raw);
    }
    if (!isPlainObject(parsed)) throw new UnreadablePreferencesError(raw);
    return parsed as Layer;
  }

  getPreference<K extends PreferenceName>(name: K): UserPreferences[K] {
    try {
      const stored = this.readStored();
      if (has(stored, name)) return stored[name] as UserPreferences[K];
    } catch (error) {
      console.error('Error reading preference:', name, error);
    }
    if (has(this.serverDefaults, name)) return this.serverDefaults[name] as UserPreferences[K];
    return DEFAULT_PREFERENCES[name];
  }

  setPreference<K extends PreferenceName>(name: K, value: UserPreferences[K]): void {
    try {
      let stored: Layer;
      try {
        stored = this.readStored();
      } catch (error) {
        if (!(error instanceof UnreadablePreferencesError)) throw error;
        this.storage().setItem(UNREADABLE_PREFERENCES_KEY, error.raw);
        console.warn(
          `Stored preferences could not be read; kept them under "${UNREADABLE_PREFERENCES_KEY}" and started afresh`,
        );
        stored = {};
      }
      stored[name] = value;
      this.storage().setItem(PREFERENCES_STORAGE_KEY, JSON.stringify(stored));
    } catch (error) {
      console.error('Error writing preference:', name, error);
    }
  }

  getAllPreferences(): UserPreferences {
    let stored: Layer = {};
    try {
      stored = this.readStored();
    } catch (error) {
      console.error('Error reading preferences', error);
    }
    const merged = { ...DEFAULT_PREFERENCES } as UserPreferences;
    for (const layer of [this.serverDefaults, stored]) {
      for (const name of Object.keys(layer) as PreferenceName[]) {
        if (has(layer, name)) (merged as unknown as Record<string, unknown>)[name] = layer[name];
      }
    }
    return merged;
  }

  clearAllPreferences(): void {
    try {
      this.storage().removeItem(PREFERENCES_STORAGE_KEY);
    } catch (error) {
      console.error('Error clearing preferences:', error);
      throw error;
    }
  }

  setServerDefaults(defaults: Partial<UserPreferences>): void {
    this.serverDefaults = { ...defaults };
  }
}

export const preferencesService = new PreferencesService();
