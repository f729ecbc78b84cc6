import { useTranslation } from 'react-i18next';
import { Button, Icon } from '../../app/kit';
import { useAppConfig } from '../../app/config/AppConfigProvider';
import { useOpenFromComputer } from './useOpenFromComputer';

const PHONE_AGENT = /iPhone|iPod|Windows Phone|Android.+Mobile|BlackBerry|Opera Mini|IEMobile/i;

/** A phone, by its user agent (tablets and desktops are not). */
export function isPhoneDevice(userAgent: string = globalThis.navigator?.userAgent ?? ''): boolean {
  return PHONE_AGENT.test(userAgent);
}

/** Whether the landing view offers the phone upload: switched on by the server, and not on a phone itself. */
export function offersMobileUpload(config: Record<string, unknown> | null, userAgent?: string): boolean {
  return config?.enableMobileScanner === true && !isPhoneDevice(userAgent);
}

export interface LandingViewProps {
  /** Opens the file chooser; the system chooser when none is given. */
  onAddFiles?: () => void;
  /** Starts the phone upload; the button shows only when the phone upload is on. */
  onMobileUpload?: () => void;
}

/** What the workbench shows with no file open. */
export function LandingView({ onAddFiles, onMobileUpload }: LandingViewProps) {
  const { t } = useTranslation();
  const openFromComputer = useOpenFromComputer();
  const { config } = useAppConfig();
  const sources = [
    { id: 'upload', icon: 'upload', label: t('landing.uploadFromComputer', 'Upload from computer'), run: openFromComputer },
    ...(onMobileUpload && offersMobileUpload(config)
      ? [{ id: 'mobile', icon: 'device-mobile', label: t('landing.mobileUpload', 'Upload from Mobile'), run: onMobileUpload }]
      : []),
  ];
  return (
    <div className="workbench-landing" data-testid="workbench-landing">
      <Button
        className="workbench-landing__add"
        size="lg"
        leftSection={<Icon name="file-plus" size={20} />}
        text={t('landing.addFiles', 'Add Files')}
        onClick={onAddFiles ?? openFromComputer}
      />
      <div className="workbench-landing__sources">
        {sources.map((source) => (
          <Button
            key={source.id}
            variant="secondary"
            className={`workbench-landing__${source.id}`}
            leftSection={<Icon name={source.icon} size={18} />}
            text={source.label}
            onClick={source.run}
          />
        ))}
      </div>
      <p className="workbench-landing__hint">{t('fileUpload.dropFilesHere', 'Drop files here or click the upload button')}</p>
    </div>
  );
}
