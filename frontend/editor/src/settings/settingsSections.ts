/**
 * The items of the settings page, their cards and the rows inside them. The page builds its navigation from this
 * list and the global search offers every entry, so a card added here is found by both.
 */

/** Where the frame keeps the route the settings were opened from, for the page to return to. */
export const SETTINGS_ORIGIN_KEY = 'vantorel.settingsOrigin';

type Translate = (key: string, english: string) => string;

export type SettingsItemKey = 'general' | 'about';

export interface SettingsPlace {
  /** The anchor id of the card or row. */
  id: string;
  label: string;
}

export interface SettingsItem {
  key: SettingsItemKey;
  groupId: string;
  groupTitle: string;
  label: string;
  icon: string;
  description: string;
  /** The item's cards and rows, in page order. */
  places: SettingsPlace[];
}

/** Anchor names that may be used in place of an item key, and the item that holds them. */
export const SETTINGS_ALIASES: Readonly<Record<string, string>> = {
  help: 'about',
  legal: 'about',
  backendThirdPartyLicenses: 'about',
  frontendThirdPartyLicenses: 'about',
  hotkeys: 'general',
  account: 'general',
  adminAiGeneral: 'adminAi',
  adminAiModels: 'adminAi',
  adminAiDocuments: 'adminAi',
  adminAiLimits: 'adminAi',
  adminFeatures: 'adminGeneral',
  adminStorageSharing: 'adminGeneral',
  adminFolderAccess: 'adminGeneral',
};

export function settingsItems(t: Translate): SettingsItem[] {
  const place = (id: string, label: string): SettingsPlace => ({ id, label });
  return [
    {
      key: 'general',
      groupId: 'preferences',
      groupTitle: t('settingsPage.group.preferences', 'Preferences'),
      label: t('superSearch.setting.general', 'General'),
      icon: 'adjustments-horizontal',
      description: t('settingsPage.generalDescription', 'How the editor looks and behaves for you, and your account.'),
      places: [
        place('account', t('superSearch.setting.account', 'Account')),
        place('appearance', t('superSearch.setting.appearance', 'Appearance')),
        place('setting-theme', t('superSearch.setting.theme', 'Theme')),
        place('setting-language', t('superSearch.setting.language', 'Language')),
        place('editorDefaults', t('superSearch.setting.editorDefaults', 'Editor defaults')),
        place('setting-tool-picker-mode', t('superSearch.setting.toolPickerMode', 'Tool picker mode')),
        place('setting-startup-view', t('superSearch.setting.startupView', 'Start-up view')),
        place('setting-reader-zoom', t('superSearch.setting.readerZoom', 'Reader zoom')),
        place('setting-hide-unavailable-tools', t('superSearch.setting.hideUnavailableTools', 'Hide unavailable tools')),
        place('setting-hide-unavailable-conversions', t('superSearch.setting.hideUnavailableConversions', 'Hide unavailable conversions')),
        place('downloads', t('superSearch.setting.downloads', 'Downloads')),
        place('setting-auto-unzip', t('superSearch.setting.autoUnzip', 'Auto-unzip API responses')),
        place('setting-auto-unzip-file-limit', t('superSearch.setting.autoUnzipFileLimit', 'Auto-unzip file limit')),
        place('hotkeys', t('superSearch.setting.hotkeys', 'Keyboard Shortcuts')),
      ],
    },
    {
      key: 'about',
      groupId: 'about',
      groupTitle: t('superSearch.setting.about', 'About'),
      label: t('superSearch.setting.about', 'About'),
      icon: 'help-circle',
      description: t('settingsPage.aboutDescription', 'Tours, legal documents and the licences of everything bundled with this build.'),
      places: [
        place('help', t('superSearch.setting.tours', 'Tours')),
        place('legal', t('superSearch.setting.legal', 'Legal')),
        place('license', t('superSearch.setting.license', 'License')),
        place('thirdPartyNotices', t('superSearch.setting.thirdPartyNotices', 'Third-party notices')),
        place('frontendThirdPartyLicenses', t('superSearch.setting.frontendLicenses', 'Frontend Licenses')),
        place('backendThirdPartyLicenses', t('superSearch.setting.backendLicenses', 'Backend Licenses')),
      ],
    },
  ];
}

/** The label of one place, by its anchor id. */
export function placeLabel(items: readonly SettingsItem[], id: string): string {
  for (const item of items) {
    const found = item.places.find((p) => p.id === id);
    if (found) return found.label;
  }
  return id;
}

export interface RouteResolution {
  /** The item to show, when the path names one. */
  item: SettingsItemKey | null;
  /** Where to go instead (replacing the history entry), when the path names no item. */
  redirect: string | null;
}

/**
 * Reads "/settings/<item>": a known item is shown; an alias leads to the item that holds it (with the alias as the
 * anchor when none was given); anything else leads to the first item.
 */
export function resolveSettingsRoute(pathname: string, search: string, hash: string, keys: readonly string[] = ['general', 'about']): RouteResolution {
  const key = pathname.replace(/^\/settings\/?/, '').split('/')[0] ?? '';
  if (keys.includes(key)) return { item: key as SettingsItemKey, redirect: null };
  let target = SETTINGS_ALIASES[key];
  // Aliases that point at items this interface does not have end on the first item.
  if (target && !keys.includes(target)) target = keys[0];
  const anchor = hash && hash !== '#' ? hash : target && key ? `#${key}` : '';
  return { item: null, redirect: `/settings/${target ?? keys[0]}${search}${anchor}` };
}

/** The file limit as stored when the field is left: whole numbers 1 to 100, anything else 4. */
export function normaliseFileLimit(text: string): number {
  const trimmed = text.trim();
  const value = Number(trimmed);
  if (trimmed === '' || !Number.isFinite(value) || value < 1 || value > 100) return 4;
  return Math.floor(value);
}

/** Whether the keyboard-shortcut card starts open for this anchor. */
export const hotkeysOpenFor = (anchor: string) => anchor === 'hotkeys' || anchor.startsWith('setting-hotkeys');

/**
 * The languages the selector offers: those of the offered-language table that the translation set supports (all when
 * it lists none; never the debugging pseudo-language), sorted by their names.
 */
export function offeredLanguages(
  table: ReadonlyArray<{ code: string; name: string }>,
  supported: readonly string[] | false | undefined,
): Array<{ code: string; name: string }> {
  const listed = Array.isArray(supported) ? supported.filter((c) => c !== 'cimode') : [];
  return table
    .filter((l) => listed.length === 0 || listed.includes(l.code))
    .slice()
    .sort((a, b) => a.name.localeCompare(b.name));
}
