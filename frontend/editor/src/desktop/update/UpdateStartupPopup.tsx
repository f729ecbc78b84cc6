import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Modal } from '../../app/kit';
import { useAppConfig } from '../../app/config/AppConfigProvider';
import { openExternalTab } from '../openExternalTab';

/** The update-information service; empty (the default) means nobody is asked and nothing is shown. */
export const UPDATE_INFO_URL: string = import.meta.env.VITE_UPDATE_INFO_URL ?? '';
export const SNOOZE_KEY = 'vantorel-pdf-updater:snoozedUntil';
export const STARTUP_DELAY_MS = 15_000;
export const SNOOZE_MS = 86_400_000;
const VERSIONS_SHOWN = 10;

interface UpdateSummary {
  latest_version?: string;
  latest_stable_version?: string;
  max_priority?: string;
  any_breaking?: boolean;
  recommended_action?: string;
  migration_guides?: Array<{ version: string; notes?: string; url?: string }>;
}
interface VersionInfo {
  version: string;
  announcement?: string;
  compatibility?: { breaking_changes?: boolean; breaking_description?: string; migration_guide_url?: string };
}

/** Dot-separated numbers compared from the left; missing or non-numeric parts count as 0. */
export function compareVersions(a: string, b: string): number {
  const pa = a.split('.');
  const pb = b.split('.');
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const x = Number.parseInt(pa[i] ?? '0', 10) || 0;
    const y = Number.parseInt(pb[i] ?? '0', 10) || 0;
    if (x !== y) return x < y ? -1 : 1;
  }
  return 0;
}

function infoUrl(address: string, from: string, kind: string, login: string, summary: boolean): string {
  const params = new URLSearchParams({ from, type: kind, login, summary: String(summary) });
  return `${address}?${params.toString()}`;
}

const PRIORITY_COLOR: Record<string, string> = { urgent: 'red', normal: 'blue', minor: 'cyan' };

/** The start-up notice about a newer processing-server version. */
export function UpdateStartupPopup({ serviceAddress = UPDATE_INFO_URL }: { serviceAddress?: string }) {
  const { t } = useTranslation();
  const { config } = useAppConfig();
  const [summary, setSummary] = useState<UpdateSummary | null>(null);
  const [versions, setVersions] = useState<VersionInfo[]>([]);
  const [showAll, setShowAll] = useState(false);
  const [expanded, setExpanded] = useState<string | null>(null);
  const asked = useRef(false);
  const current = config?.appVersion;
  const wide = typeof window !== 'undefined' && window.innerWidth > 1024;
  const ready = Boolean(config?.shouldShowUpdate && wide && current && serviceAddress);

  useEffect(() => {
    if (!ready || asked.current || !current) return;
    const timer = setTimeout(() => {
      asked.current = true;
      const snoozed = Number(localStorage.getItem(SNOOZE_KEY) ?? 0);
      if (snoozed > Date.now()) return;
      const kind = typeof config?.machineType === 'string' && config.machineType ? config.machineType : 'normal';
      const login = String(config?.activeSecurity ?? false);
      (async () => {
        const response = await fetch(infoUrl(serviceAddress, current, kind, login, true));
        if (response.status !== 200) throw new Error(`status ${response.status}`);
        const found = (await response.json()) as UpdateSummary;
        if (!found.latest_version || compareVersions(found.latest_version, current) <= 0) return;
        setSummary(found);
        const full = await fetch(infoUrl(serviceAddress, current, kind, login, false)).then((r) => (r.ok ? r.json() : null));
        const list = ((full?.new_versions ?? []) as VersionInfo[]).slice().sort((a, b) => compareVersions(b.version, a.version));
        setVersions(list);
      })().catch((error) => console.warn('[UpdateStartupPopup] startup update check failed:', error));
    }, STARTUP_DELAY_MS);
    return () => clearTimeout(timer);
  }, [ready, current, serviceAddress, config]);

  if (!summary || !current) return null;
  const close = () => setSummary(null);
  const later = () => {
    localStorage.setItem(SNOOZE_KEY, String(Date.now() + SNOOZE_MS));
    close();
  };
  const priority = summary.max_priority ?? 'normal';
  const priorityText: Record<string, string> = {
    urgent: t('update.priority.urgent', 'Urgent'),
    normal: t('update.priority.normal', 'Normal'),
    minor: t('update.priority.minor', 'Minor'),
    low: t('update.priority.low', 'Low'),
  };
  const stable = summary.latest_stable_version !== undefined || summary.latest_stable_version === summary.latest_version;
  const shown = showAll ? versions : versions.slice(0, VERSIONS_SHOWN);
  return (
    <Modal
      open
      onClose={close}
      width="lg"
      title={t('update.modalTitle', 'Update Available')}
      subtitle={t('update.modalSubtitle', 'A new version of Ludrin Rivor is ready to install.')}
      footer={<Button variant="secondary" onClick={later}>{t('update.later', 'Later')}</Button>}
      className="update-notice"
    >
      <div style={{ maxHeight: '85vh', overflow: 'auto' }} data-testid="update-notice">
        <p>
          {t('update.currentVersion', 'Current Version')}: <strong>{current}</strong> → {t('update.latestVersion', 'Latest Version')}:{' '}
          <strong>{summary.latest_version}</strong> {stable && <span className="update-badge">{t('update.stable', 'STABLE')}</span>}
        </p>
        <p>
          <span className="update-badge" style={{ color: PRIORITY_COLOR[priority] ?? 'gray' }}>
            {priorityText[priority] ?? priority}
          </span>{' '}
          {summary.any_breaking && <span className="update-badge" style={{ color: 'orange' }}>{t('update.breaking', 'Breaking')}</span>}{' '}
          {summary.recommended_action ?? t('update.defaultAction', 'This update contains important fixes and improvements.')}
        </p>
        {(summary.migration_guides ?? []).map((guide) => (
          <p key={guide.version}>
            {guide.version} {guide.notes}{' '}
            {guide.url && <a href={guide.url} onClick={(e) => { e.preventDefault(); openExternalTab(guide.url!); }}>{t('update.viewGuide', 'View Guide')}</a>}
          </p>
        ))}
        {shown.map((v) => (
          <div key={v.version}>
            <button type="button" onClick={() => setExpanded(expanded === v.version ? null : v.version)}>{v.version}</button>
            {expanded === v.version && (
              <div>
                <p>{v.announcement}</p>
                {v.compatibility?.breaking_changes && (
                  <p style={{ color: 'orange' }}>
                    <strong>{t('update.breakingChanges', 'Breaking Changes')}</strong>{' '}
                    {v.compatibility.breaking_description ?? t('update.breakingDefault', 'This version contains breaking changes.')}{' '}
                    {v.compatibility.migration_guide_url && (
                      <a href={v.compatibility.migration_guide_url} onClick={(e) => { e.preventDefault(); openExternalTab(v.compatibility!.migration_guide_url!); }}>
                        {t('update.migrationGuide', 'Migration Guide')}
                      </a>
                    )}
                  </p>
                )}
              </div>
            )}
          </div>
        ))}
        {versions.length > VERSIONS_SHOWN && (
          <Button variant="quiet" onClick={() => setShowAll(!showAll)}>
            {showAll ? t('update.showLess', 'Show fewer versions') : t('update.showMore', 'Show all {{count}} versions', { count: versions.length })}
          </Button>
        )}
      </div>
    </Modal>
  );
}
