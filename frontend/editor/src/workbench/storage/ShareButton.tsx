import { useTranslation } from 'react-i18next';
import { useAppConfig } from '../../app/config/AppConfigProvider';
import { useAllFiles } from '../../documents';
import { useViewer } from '../../viewer/context';
import { storageFlags, useServerStorage } from '../files/serverStorage';

/** The viewer's share action: shown with sharing on, disabled without an active file. */
export function ShareButton({ render }: { render(props: { label: string; disabled: boolean; onClick(): void }): React.ReactNode }) {
  const { t } = useTranslation();
  const { config } = useAppConfig();
  const server = useServerStorage();
  const viewer = useViewer();
  const { fileStubs } = useAllFiles();
  if (!storageFlags(config).sharingEnabled) return null;
  const active = fileStubs.find((s) => s.id === viewer.activeFileId) ?? fileStubs[0];
  return <>{render({ label: t('workbenchBar.share', 'Share'), disabled: !active, onClick: () => active && server.shareFile(active) })}</>;
}
