import { useCallback, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../app/kit';
import { MobileTransferDialog } from '../../settings/phone/MobileTransferDialog';
import { usePhoneTabAvailable } from '../wallet/usePhoneTabAvailable';
import { readPhoneSignaturePayload, type PhonePayload } from './phonePayload';

export const PHONE_QR_SIZE = 220;

/**
 * "Mobile upload": a QR code for the phone signature page; the first usable thing the phone sends closes the dialog
 * and is handed on. Shown only where the wallet's phone tab would be (switched on, wide window).
 */
export function StampPhoneUpload({ onPayload, disabled }: { onPayload: (payload: PhonePayload) => void; disabled?: boolean }) {
  const { t } = useTranslation();
  const available = usePhoneTabAvailable();
  const [open, setOpen] = useState(false);
  const take = useCallback(
    async (file: File) => {
      const payload = await readPhoneSignaturePayload(file);
      if (!payload) return;
      setOpen(false);
      onPayload(payload);
    },
    [onPayload],
  );
  if (!available) return null;
  return (
    <>
      <Button size="sm" variant="secondary" disabled={disabled} data-testid="stamp-phone" onClick={() => setOpen(true)}>
        {t('sign.mobile.createFromPhone', 'Mobile upload')}
      </Button>
      <MobileTransferDialog
        opened={open}
        onClose={() => setOpen(false)}
        routePath="mobile-sign"
        qrSize={PHONE_QR_SIZE}
        onFileReceived={take}
        title={t('sign.mobile.title', 'Draw on your phone')}
        description={t('sign.mobile.description', 'Scan this QR code with your phone or tablet, draw your signature, and it will appear here automatically.')}
        instructions={t('sign.mobile.instructions', 'Open the camera app on your phone and scan this code. Keep this window open while you draw.')}
        expiryWarningTitle={t('sign.mobile.expiryWarning', 'QR Code Expiring Soon')}
        formatExpiryWarning={(seconds) =>
          t('sign.mobile.expiryWarningMessage', 'This QR code will expire in {{seconds}} seconds. A new code will be generated automatically.', { seconds })
        }
        errorTitle={t('sign.mobile.error', 'Connection Error')}
        sessionCreateErrorMessage={t('sign.mobile.sessionCreateError', 'Failed to create session')}
        pollingErrorMessage={t('sign.mobile.pollingError', 'Error checking for the signature')}
      />
    </>
  );
}
