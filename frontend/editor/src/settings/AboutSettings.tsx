import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useQuery } from '@tanstack/react-query';
import frontendPackages from 'virtual:frontend-licenses';
import { Button } from '../app/kit';
import { useAppConfig } from '../app/config/AppConfigProvider';
import { withBasePath } from '../app/basePath';
import { openExternalTab } from '../desktop/openExternalTab';
import { apiClient, extractErrorMessage } from '../services/http';
import { SettingsCard } from './SettingsCard';
import { sortPackages, type PackageLicense, legalLinks, LEGAL_LINKS } from './aboutModel';
import { placeLabel, type SettingsItem } from './settingsSections';

/** Fired to start one of the onboarding tours. */
export const START_TOUR_EVENT = 'vantorel:start-tour';

function ExternalLink({ href, children }: { href: string; children: React.ReactNode }) {
  return (
    <a
      href={href}
      target="_blank"
      rel="noopener noreferrer"
      onClick={(e) => {
        e.preventDefault();
        openExternalTab(href);
      }}
    >
      {children}
    </a>
  );
}

function PackageTable({ packages }: { packages: readonly PackageLicense[] }) {
  const { t } = useTranslation();
  if (packages.length === 0) return <p>{t('settingsPage.licenses.none', 'No dependencies found.')}</p>;
  const cell = (text: string | undefined, href: string | undefined) => (text ? href ? <ExternalLink href={href}>{text}</ExternalLink> : text : '-');
  return (
    <div className="settings-licenses">
      <table>
        <thead>
          <tr>
            <th>{t('settingsPage.licenses.module', 'Module')}</th>
            <th>{t('settingsPage.licenses.version', 'Version')}</th>
            <th>{t('settingsPage.licenses.license', 'License')}</th>
          </tr>
        </thead>
        <tbody>
          {sortPackages(packages).map((p, i) => (
            <tr key={`${p.moduleName ?? ''}@${p.moduleVersion ?? ''}#${i}`}>
              <td>{cell(p.moduleName, p.moduleUrl ?? p.moduleLicenseUrl)}</td>
              <td>{p.moduleVersion || '-'}</td>
              <td>{cell(p.moduleLicense, p.moduleLicenseUrl)}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

function BackendPackages() {
  const { t } = useTranslation();
  const query = useQuery({
    queryKey: ['settings', 'backendLicenses'],
    queryFn: async () => (await apiClient.get<PackageLicense[]>('/api/v1/ui-data/licenses', { suppressErrorToast: true })).data,
    retry: false,
  });
  if (query.isPending) return <p>{t('common.loading', 'Loading...')}</p>;
  if (query.isError) {
    return (
      <p role="alert">
        {extractErrorMessage(query.error) || t('settingsPage.licenses.failed', 'Failed to load third-party licenses')}
      </p>
    );
  }
  return <PackageTable packages={Array.isArray(query.data) ? query.data : []} />;
}

/** A text file shipped beside the interface, or a note that this build has none. */
function BundledText({ files }: { files: string[] }) {
  const { t } = useTranslation();
  const [texts, setTexts] = useState<Array<{ file: string; text: string | null }> | null>(null);
  useEffect(() => {
    let current = true;
    Promise.all(
      files.map(async (file) => {
        try {
          const response = await fetch(withBasePath(`/${file}`));
          const type = response.headers.get('content-type') ?? '';
          // A page answered in place of a missing file is not the file.
          if (!response.ok || type.includes('html')) return { file, text: null };
          return { file, text: await response.text() };
        } catch {
          return { file, text: null };
        }
      }),
    ).then((found) => current && setTexts(found));
    return () => {
      current = false;
    };
  }, [files.join('|')]); // eslint-disable-line react-hooks/exhaustive-deps
  if (!texts) return <p>{t('common.loading', 'Loading...')}</p>;
  return (
    <>
      {texts.map(({ file, text }) =>
        text === null ? (
          <p key={file} data-testid={`settings-missing-${file}`}>
            {t('settingsPage.licenses.missingFile', 'This build does not include {{file}}.', { file })}
          </p>
        ) : (
          <pre key={file} className="settings-bundled-text">
            {text}
          </pre>
        ),
      )}
    </>
  );
}

function LegalCard({ title }: { title: string }) {
  const { t } = useTranslation();
  const { config } = useAppConfig();
  const footer = useQuery({
    queryKey: ['settings', 'footerInfo'],
    queryFn: async () => (await apiClient.get<Record<string, unknown>>('/api/v1/ui-data/footer-info', { suppressErrorToast: true })).data,
    retry: false,
    staleTime: Infinity,
  });
  const links = legalLinks(config, footer.data ?? null);
  const analytics = (config?.enableAnalytics ?? footer.data?.analyticsEnabled) === true;
  const labels: Record<(typeof LEGAL_LINKS)[number], string> = {
    privacyPolicy: t('settingsPage.legal.privacyPolicy', 'Privacy Policy'),
    termsAndConditions: t('settingsPage.legal.termsAndConditions', 'Terms and Conditions'),
    accessibilityStatement: t('settingsPage.legal.accessibility', 'Accessibility'),
    cookiePolicy: t('settingsPage.legal.cookiePolicy', 'Cookie Policy'),
    impressum: t('settingsPage.legal.impressum', 'Impressum'),
  };
  return (
    <SettingsCard id="legal" title={title}>
      <ul className="settings-legal">
        {links.map(({ key, url }) => (
          <li key={key}>
            <ExternalLink href={url}>{labels[key]}</ExternalLink>
          </li>
        ))}
      </ul>
      {analytics && (
        <div className="settings-row">
          <span>{t('settingsPage.legal.cookiePreferences', 'Cookie Preferences')}</span>
          <Button variant="secondary" onClick={() => window.dispatchEvent(new CustomEvent('consent:showPreferences'))}>
            {t('settingsPage.legal.manage', 'Manage')}
          </Button>
        </div>
      )}
    </SettingsCard>
  );
}

/** The "about" item: tours, legal links, the licence files and the bundled packages. */
export function AboutSettings({ item, onClose }: { item: SettingsItem; onClose: () => void }) {
  const { t } = useTranslation();
  const label = (id: string) => placeLabel([item], id);
  const startTour = () => {
    onClose();
    setTimeout(() => window.dispatchEvent(new CustomEvent(START_TOUR_EVENT, { detail: { tourType: 'tools' } })), 300);
  };
  return (
    <>
      <SettingsCard id="help" title={label('help')}>
        <div className="settings-row">
          <div className="settings-row__text">
            <span className="settings-row__label">{t('settingsPage.tours.tools', 'Tools Tour')}</span>
            <p className="settings-row__description">
              {t('settingsPage.tours.toolsDescription', 'Walk through uploading files, picking a tool, and reviewing results.')}
            </p>
          </div>
          <Button variant="secondary" onClick={startTour}>
            {t('settingsPage.tours.start', 'Start')}
          </Button>
        </div>
      </SettingsCard>
      <LegalCard title={label('legal')} />
      <SettingsCard id="license" title={label('license')} collapsed lazy>
        <BundledText files={['NOTICE.txt', 'LICENSE.txt']} />
      </SettingsCard>
      <SettingsCard id="thirdPartyNotices" title={label('thirdPartyNotices')} collapsed lazy>
        <BundledText files={['THIRD_PARTY_NOTICES.txt']} />
      </SettingsCard>
      <SettingsCard id="frontendThirdPartyLicenses" title={label('frontendThirdPartyLicenses')} collapsed lazy>
        <PackageTable packages={frontendPackages} />
      </SettingsCard>
      <SettingsCard id="backendThirdPartyLicenses" title={label('backendThirdPartyLicenses')} collapsed lazy>
        <BackendPackages />
      </SettingsCard>
    </>
  );
}
