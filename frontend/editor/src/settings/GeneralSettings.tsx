import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Banner, Button } from '../app/kit';
import { useAppConfig } from '../app/config/AppConfigProvider';
import { usePreferences } from '../app/preferences/PreferencesProvider';
import type { ThemeMode, ToolPanelMode } from '../app/preferences/preferencesService';
import { SUPPORTED_LANGUAGES, normalizeLanguage } from '../app/i18n/languages';
import { LanguagePriority, setLanguageByPriority } from '../app/i18n/languagePriority';
import { DesktopUpdateDialog } from '../desktop/update/DesktopUpdate';
import { checkForDesktopUpdate, useDesktopUpdate } from '../desktop/update/desktopUpdateStore';
import { AccountCard } from './AccountCard';
import { HotkeyEditor } from './HotkeyEditor';
import { SettingsCard, SettingsRow } from './SettingsCard';
import { hotkeysOpenFor, normaliseFileLimit, offeredLanguages, placeLabel, type SettingsItem } from './settingsSections';

interface Choice {
  value: string;
  label: string;
}

function ChoiceSelect({ id, value, choices, onChange, disabled }: { id: string; value: string; choices: Choice[]; onChange: (v: string) => void; disabled?: boolean }) {
  return (
    <select id={`${id}-input`} className="settings-select" value={value} disabled={disabled} onChange={(e) => onChange(e.target.value)}>
      {choices.map((c) => (
        <option key={c.value} value={c.value}>
          {c.label}
        </option>
      ))}
    </select>
  );
}

function Switch({ id, checked, onChange, disabled }: { id: string; checked: boolean; onChange: (v: boolean) => void; disabled?: boolean }) {
  return (
    <input
      id={`${id}-input`}
      type="checkbox"
      role="switch"
      className="settings-switch"
      checked={checked}
      disabled={disabled}
      onChange={(e) => onChange(e.target.checked)}
    />
  );
}

function LanguageRow({ label }: { label: string }) {
  const { i18n } = useTranslation();
  const languages = offeredLanguages(SUPPORTED_LANGUAGES, i18n.options?.supportedLngs);
  if (languages.length <= 1) return null;
  const current = normalizeLanguage(i18n.language ?? '');
  const choose = (code: string) => {
    // The choice is stored with the user's priority, then the page reloads into the new language.
    setTimeout(() => {
      setLanguageByPriority(i18n, code, LanguagePriority.User);
      setTimeout(() => window.location.reload(), 150);
    }, 100);
  };
  return (
    <SettingsRow id="setting-language" label={label}>
      <ChoiceSelect id="setting-language" value={current} choices={languages.map((l) => ({ value: l.code, label: l.name }))} onChange={choose} />
    </SettingsRow>
  );
}

function FileLimitField({ id, disabled }: { id: string; disabled: boolean }) {
  const { preferences, updatePreference } = usePreferences();
  const [text, setText] = useState(String(preferences.autoUnzipFileLimit));
  useEffect(() => setText(String(preferences.autoUnzipFileLimit)), [preferences.autoUnzipFileLimit]);
  return (
    <input
      id={`${id}-input`}
      className="settings-number"
      type="number"
      min={1}
      max={100}
      step={1}
      disabled={disabled}
      value={text}
      onChange={(e) => setText(e.target.value)}
      onBlur={() => {
        const value = normaliseFileLimit(text);
        setText(String(value));
        updatePreference('autoUnzipFileLimit', value);
      }}
    />
  );
}

function SoftwareUpdatesCard({ version }: { version: string }) {
  const { t } = useTranslation();
  const update = useDesktopUpdate();
  const [dialog, setDialog] = useState(false);
  let phase: string | null = null;
  const notConfigured = update.installable?.configured === false;
  if (notConfigured) phase = t('native.update.notConfigured', 'Updates are not configured in this build.');
  else if (update.phase === 'checking') phase = t('settingsPage.updates.checking', 'Checking for updates…');
  else if (update.phase === 'upToDate') phase = t('settingsPage.updates.upToDate', 'Up to date.');
  else if (update.phase === 'available') phase = t('settingsPage.updates.available', 'Version {{version}} is available.', { version: update.version ?? '' });
  else if (update.phase === 'downloading' || update.phase === 'installing') phase = t('settingsPage.updates.updating', 'Updating');
  else if (update.phase === 'failed') phase = t('native.update.failed', 'The update could not be installed. Try again, or download the new version from our download page.');
  const offered = !!update.version && update.phase !== 'upToDate';
  return (
    <SettingsCard id="softwareUpdates" title={t('settingsPage.updates.title', 'Software Updates')}>
      <SettingsRow id="setting-software-update" label={t('settingsPage.updates.version', 'Version {{version}}', { version })} description={phase ?? undefined}>
        {notConfigured ? null : offered ? (
          <Button onClick={() => setDialog(true)}>{t('settingsPage.updates.update', 'Update')}</Button>
        ) : (
          <Button variant="secondary" loading={update.phase === 'checking'} onClick={() => void checkForDesktopUpdate()}>
            {t('settingsPage.updates.check', 'Check for updates')}
          </Button>
        )}
      </SettingsRow>
      <DesktopUpdateDialog open={dialog} onClose={() => setDialog(false)} />
    </SettingsCard>
  );
}

const ADMIN_BANNER_DISMISSED = 'vantorelpdf_features_banner_dismissed';

/** Tells whoever runs the server, while login is off, how to turn on accounts and teams; dismissed for good. */
function AdminBanner() {
  const { t } = useTranslation();
  const { config } = useAppConfig();
  const [dismissed, setDismissed] = useState(() => {
    try {
      return localStorage.getItem(ADMIN_BANNER_DISMISSED) === 'true';
    } catch {
      return false;
    }
  });
  if (!config || config.enableLogin === true || dismissed) return null;
  const dismiss = () => {
    setDismissed(true);
    try {
      localStorage.setItem(ADMIN_BANNER_DISMISSED, 'true');
    } catch {
      // Without storage the banner is dismissed for this visit only.
    }
  };
  return (
    <Banner
      tone="info"
      className="settings-admin-banner"
      title={t('settingsPage.adminBanner.title', 'For System Administrators')}
      description={
        <>
          <p>{t('settingsPage.adminBanner.body', 'Enable user authentication, team management, and workspace features for your organization.')}</p>
          <p>
            {t('settingsPage.adminBanner.configure', 'Configure')} <code>SECURITY_ENABLELOGIN=true</code> {t('settingsPage.adminBanner.and', 'and')}{' '}
            <code>DISABLE_ADDITIONAL_FEATURES=false</code>
          </p>
          <p>{t('settingsPage.adminBanner.enables', 'Enables user roles, team collaboration, admin controls, and enterprise features.')}</p>
        </>
      }
      onDismiss={dismiss}
    />
  );
}

/** The "general" item: account, appearance, editor defaults, downloads, updates and keyboard shortcuts. */
export function GeneralSettings({ item, anchor }: { item: SettingsItem; anchor: string }) {
  const { t } = useTranslation();
  const { preferences, updatePreference } = usePreferences();
  const { config } = useAppConfig();
  const label = (id: string) => placeLabel([item], id);
  const zoomChoices: Choice[] = [
    { value: 'auto', label: t('settingsPage.zoom.auto', 'Auto') },
    { value: 'fitWidth', label: t('settingsPage.zoom.fitWidth', 'Fit width') },
    { value: 'fitPage', label: t('settingsPage.zoom.fitPage', 'Fit page') },
    ...['50', '75', '100', '125', '150', '200'].map((v) => ({ value: v, label: `${v}%` })),
  ];
  return (
    <>
      <AdminBanner />
      <AccountCard title={label('account')} />
      <SettingsCard id="appearance" title={label('appearance')}>
        <SettingsRow id="setting-theme" label={label('setting-theme')}>
          <ChoiceSelect
            id="setting-theme"
            value={preferences.theme}
            choices={[
              { value: 'light', label: t('settingsPage.theme.light', 'Light') },
              { value: 'dark', label: t('settingsPage.theme.dark', 'Dark') },
              { value: 'system', label: t('settingsPage.theme.system', 'System') },
            ]}
            onChange={(v) => updatePreference('theme', v as ThemeMode)}
          />
        </SettingsRow>
        <LanguageRow label={label('setting-language')} />
      </SettingsCard>
      <SettingsCard id="editorDefaults" title={label('editorDefaults')}>
        <SettingsRow id="setting-tool-picker-mode" label={label('setting-tool-picker-mode')}>
          <ChoiceSelect
            id="setting-tool-picker-mode"
            value={preferences.defaultToolPanelMode}
            choices={[
              { value: 'sidebar', label: t('settingsPage.toolPicker.sidebar', 'Sidebar') },
              { value: 'fullscreen', label: t('settingsPage.toolPicker.fullscreen', 'Fullscreen') },
            ]}
            onChange={(v) => updatePreference('defaultToolPanelMode', v as ToolPanelMode)}
          />
        </SettingsRow>
        <SettingsRow id="setting-startup-view" label={label('setting-startup-view')}>
          <ChoiceSelect
            id="setting-startup-view"
            value={preferences.defaultStartupView}
            choices={[
              { value: 'tools', label: t('superSearch.group.tools', 'Tools') },
              { value: 'read', label: t('quickNav.reader', 'Reader') },
              { value: 'automate', label: t('quickAccess.automate', 'Automate') },
            ]}
            onChange={(v) => updatePreference('defaultStartupView', v)}
          />
        </SettingsRow>
        <SettingsRow id="setting-reader-zoom" label={label('setting-reader-zoom')}>
          <ChoiceSelect
            id="setting-reader-zoom"
            value={String(preferences.defaultViewerZoom)}
            choices={zoomChoices}
            onChange={(v) => updatePreference('defaultViewerZoom', /^\d+$/.test(v) ? Number(v) : v)}
          />
        </SettingsRow>
        <SettingsRow id="setting-hide-unavailable-tools" label={label('setting-hide-unavailable-tools')}>
          <Switch id="setting-hide-unavailable-tools" checked={preferences.hideUnavailableTools} onChange={(v) => updatePreference('hideUnavailableTools', v)} />
        </SettingsRow>
        <SettingsRow id="setting-hide-unavailable-conversions" label={label('setting-hide-unavailable-conversions')}>
          <Switch
            id="setting-hide-unavailable-conversions"
            checked={preferences.hideUnavailableConversions}
            onChange={(v) => updatePreference('hideUnavailableConversions', v)}
          />
        </SettingsRow>
      </SettingsCard>
      <SettingsCard id="downloads" title={label('downloads')}>
        <SettingsRow id="setting-auto-unzip" label={label('setting-auto-unzip')}>
          <Switch id="setting-auto-unzip" checked={preferences.autoUnzip} onChange={(v) => updatePreference('autoUnzip', v)} />
        </SettingsRow>
        <SettingsRow id="setting-auto-unzip-file-limit" label={label('setting-auto-unzip-file-limit')}>
          <FileLimitField id="setting-auto-unzip-file-limit" disabled={!preferences.autoUnzip} />
        </SettingsRow>
      </SettingsCard>
      {config?.appVersion && <SoftwareUpdatesCard version={config.appVersion} />}
      <SettingsCard id="hotkeys" title={label('hotkeys')} collapsed={!hotkeysOpenFor(anchor)} lazy>
        <HotkeyEditor />
      </SettingsCard>
    </>
  );
}
