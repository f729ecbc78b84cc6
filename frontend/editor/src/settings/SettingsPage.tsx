import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { useLocation, useNavigate } from 'react-router';
import { Button, Icon } from '../app/kit';
import { settingsSearchEntries } from '../workbench/search/superSearchModel';
import './settings.css';

/** Whether the router has an earlier page of this app to go back to. */
const hasEarlierPage = () => ((window.history.state as { idx?: number } | null)?.idx ?? 0) > 0;

/**
 * The settings page. Until its sections are built it names the section that was asked for and leads back: the back
 * button and Escape return to the page the user came from, or to the workbench.
 */
export default function SettingsPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { pathname, hash } = useLocation();
  const section = pathname.split('/')[2] ?? '';
  const anchor = hash.replace(/^#/, '');
  const entry = settingsSearchEntries(t as never).find(
    (e) => e.section === section && (e.anchor ?? '') === anchor,
  );

  const back = () => (hasEarlierPage() ? navigate(-1) : navigate('/'));
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.defaultPrevented) return;
      // Escape inside a dialog or a field belongs to them.
      if ((event.target as HTMLElement | null)?.closest?.('[role="dialog"], input, textarea, select')) return;
      back();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  });

  return (
    <main className="settings-page" data-testid="settings-page" aria-labelledby="settings-page-title">
      <div className="settings-page__card">
        <Icon name="settings" size={32} />
        <h1 id="settings-page-title" className="settings-page__title">
          {t('settingsPage.title', 'Settings')}
        </h1>
        {entry && (
          <p className="settings-page__section" data-testid="settings-page-section">
            {entry.anchor ? `${entry.sectionLabel} › ${entry.label}` : entry.label}
          </p>
        )}
        <p>{t('settingsPage.notReady', 'These settings cannot be changed in this version yet.')}</p>
        <Button
          autoFocus
          leftSection={<Icon name="arrow-left" size={16} />}
          text={t('settingsPage.back', 'Back to the workbench')}
          onClick={back}
          data-testid="settings-page-back"
        />
      </div>
    </main>
  );
}
