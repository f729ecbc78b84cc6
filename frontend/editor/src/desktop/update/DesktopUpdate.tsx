import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Icon, Modal } from '../../app/kit';
import { ProgressBar } from '../../app/kit/feedback';
import { openExternalTab } from '../openExternalTab';
import { installDesktopUpdate, useDesktopUpdate } from './desktopUpdateStore';

/** The address of the maker's download page; empty while none is configured. */
export const DOWNLOAD_PAGE_URL: string = import.meta.env.VITE_DOWNLOAD_PAGE_URL ?? '';

export function DesktopUpdateDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  const update = useDesktopUpdate();
  const busy = update.phase === 'downloading' || update.phase === 'installing';
  let body: string;
  if (update.phase === 'installing') body = t('native.update.installing', 'Installing…');
  else if (update.phase === 'downloading')
    body =
      update.percent == null
        ? t('native.update.downloading', 'Downloading…')
        : t('native.update.downloadingPercent', 'Downloading… {{percent}}%', { percent: update.percent });
  else if (update.installable && !update.installable.canInstall)
    body = update.installable.configured
      ? t('native.update.cannotInstall', 'This copy cannot install updates itself: {{reason}}.', { reason: update.installable.reason ?? '' })
      : t('native.update.notConfigured', 'Updates are not configured in this build.');
  else if (update.phase === 'failed')
    body = t('native.update.failed', 'The update could not be installed. Try again, or download the new version from our download page.');
  else body = t('native.update.body', 'Ludrin Rivor restarts to finish. Your files stay in the PDF Library.');

  const blocked = !!update.installable && !update.installable.canInstall;
  const footer = busy ? (
    <Button variant="secondary" onClick={onClose}>
      {t('native.update.hide', 'Hide')}
    </Button>
  ) : (
    <>
      <Button variant="secondary" onClick={onClose}>
        {t('native.update.later', 'Later')}
      </Button>
      {!blocked && (
        <Button onClick={() => void installDesktopUpdate()}>
          {update.phase === 'failed' ? t('native.update.retry', 'Try again') : t('native.update.install', 'Update now')}
        </Button>
      )}
    </>
  );
  return (
    <Modal open={open} onClose={onClose} width="sm" title={t('native.update.title', 'Update to version {{version}}', { version: update.version ?? '' })} footer={footer}>
      <p data-testid="app-update-body">{body}</p>
      {(update.phase === 'failed' || blocked) && DOWNLOAD_PAGE_URL && (
        <p>
          <a href={DOWNLOAD_PAGE_URL} onClick={(e) => { e.preventDefault(); openExternalTab(DOWNLOAD_PAGE_URL); }}>
            {DOWNLOAD_PAGE_URL}
          </a>
        </p>
      )}
      {update.phase === 'downloading' && update.percent != null && (
        <ProgressBar value={update.percent / 100} label={t('native.update.progressLabel', 'Update download')} />
      )}
    </Modal>
  );
}

const SHOWN: ReadonlySet<string> = new Set(['available', 'downloading', 'installing', 'failed']);

/** The rail's footer button: offers a found update and shows its progress. */
export function DesktopUpdateRailButton() {
  const { t } = useTranslation();
  const update = useDesktopUpdate();
  const [open, setOpen] = useState(false);
  if (!update.version || !SHOWN.has(update.phase)) return null;
  let label: string;
  if (update.phase === 'downloading' && update.percent != null)
    label = t('native.update.railPercent', 'Updating {{percent}}%', { percent: update.percent });
  else if (update.phase === 'downloading' || update.phase === 'installing') label = t('native.update.railWorking', 'Updating');
  else label = t('native.update.rail', 'Update');
  return (
    <div className="quick-rail__group quick-rail__footer">
      <button type="button" className="quick-rail__item" data-testid="app-update-button" title={label} onClick={() => setOpen(true)}>
        <Icon name="square-arrow-down" size="1.125rem" />
        <span>{label}</span>
      </button>
      <DesktopUpdateDialog open={open} onClose={() => setOpen(false)} />
    </div>
  );
}
