import { useTranslation } from 'react-i18next';
import { StatusBadge } from '../../app/kit';
import { useAppConfig } from '../../app/config/AppConfigProvider';
import { convertImageToPdf, type ImageResolution, type PageFormat } from './imageToPdf';
import { MobileTransferDialog } from './MobileTransferDialog';

export interface MobileUploadModalProps {
  opened: boolean;
  onClose: () => void;
  /** Called once per received file, with a list of that one file. */
  onFilesReceived: (files: File[]) => void | Promise<void>;
}

/** "Upload from Mobile": photos from a phone, each turned into a one-page PDF unless the server says not to. */
export function MobileUploadModal({ opened, onClose, onFilesReceived }: MobileUploadModalProps) {
  const { t } = useTranslation();
  const { config } = useAppConfig();
  const settings = (config ?? {}) as Record<string, unknown>;
  const convert = settings.mobileScannerConvertToPdf !== false;
  const receive = async (file: File) => {
    let handed = file;
    if (convert && file.type.startsWith('image/')) {
      try {
        handed = await convertImageToPdf(file, {
          imageResolution: settings.mobileScannerImageResolution === 'reduced' ? 'reduced' : ('full' as ImageResolution),
          pageFormat: (['A4', 'letter', 'keep'].includes(String(settings.mobileScannerPageFormat)) ? settings.mobileScannerPageFormat : 'A4') as PageFormat,
          stretchToFit: settings.mobileScannerStretchToFit === true,
        });
      } catch (error) {
        console.warn('[MobileUploadModal] Failed to convert image to PDF, using original file:', error);
      }
    }
    await onFilesReceived([handed]);
  };
  return (
    <MobileTransferDialog
      opened={opened}
      onClose={onClose}
      routePath="mobile-scanner"
      qrSize={256}
      onFileReceived={receive}
      title={t('mobileUpload.title', 'Upload from Mobile')}
      description={
        convert
          ? t('mobileUpload.description', 'Scan this QR code with your mobile device to upload photos. Images will be automatically converted to PDF.')
          : t('mobileUpload.descriptionNoConvert', 'Scan this QR code with your mobile device to upload photos.')
      }
      instructions={
        convert
          ? t('mobileUpload.instructions', 'Open the camera app on your phone and scan this code. Images will be automatically converted to PDF.')
          : t('mobileUpload.instructionsNoConvert', 'Open the camera app on your phone and scan this code. Files will be uploaded through the server.')
      }
      expiryWarningTitle={t('mobileUpload.expiryWarning', 'Session Expiring Soon')}
      formatExpiryWarning={(seconds) =>
        t('mobileUpload.expiryWarningMessage', 'This QR code will expire in {{seconds}} seconds. A new code will be generated automatically.', { seconds })
      }
      errorTitle={t('mobileUpload.error', 'Connection Error')}
      sessionCreateErrorMessage={t('mobileUpload.sessionCreateError', 'Failed to create session')}
      pollingErrorMessage={t('mobileUpload.pollingError', 'Error checking for files')}
      renderReceived={(count) => (
        <StatusBadge className="mobile-transfer__badge" tone="success" label={t('mobileUpload.filesReceived', '{{count}} file(s) received', { count })} />
      )}
    />
  );
}
