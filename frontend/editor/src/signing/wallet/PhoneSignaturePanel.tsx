import { useCallback, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Banner } from '../../app/kit';
import { QrCode } from '../../settings/phone/QrCode';
import { useMobileTransferSession } from '../../settings/phone/useMobileTransferSession';
import { normalizeSignatureImage } from '../images/signatureImages';
import { readPhoneSignaturePayload, type PhonePayload } from '../stamp/phonePayload';
import type { CreatedSignature } from './walletModel';
import '../../settings/phone/phone.css';

/** The cleaning a drawing from the phone gets: trimmed only. */
export const PHONE_CLEANUP = { removeBackground: false, trim: true, inkColor: null, quarterTurns: 0 } as const;

export function formatRemaining(ms: number | null): string {
  const seconds = Math.ceil(Math.max(0, ms ?? 0) / 1000);
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}

export interface PhoneSignaturePanelProps {
  /** A typed payload or a photo goes to the tab that handles it. */
  onText: (payload: Extract<PhonePayload, { kind: 'text' }>) => void;
  onPhoto: (dataUrl: string) => void;
  /** A drawing, cleaned, is this tab's own result. */
  onDrawing: (created: CreatedSignature) => void;
}

/** The wallet's phone tab: a QR code for the phone signature page, and what the phone sends. */
export function PhoneSignaturePanel({ onText, onPhoto, onDrawing }: PhoneSignaturePanelProps) {
  const { t } = useTranslation();
  const [received, setReceived] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const regenerate = useRef<() => void>(() => undefined);
  const take = useCallback(
    async (file: File) => {
      try {
        const payload = await readPhoneSignaturePayload(file);
        if (!payload) throw new Error(`unusable payload ${file.name}`);
        setFailure(null);
        if (payload.kind === 'text') onText(payload);
        else if (payload.kind === 'photo') onPhoto(payload.dataUrl);
        else {
          const dataUrl = await normalizeSignatureImage(payload.dataUrl, { ...PHONE_CLEANUP });
          setReceived(dataUrl);
          onDrawing({ source: 'phone', type: 'canvas', dataUrl });
        }
      } catch (error) {
        console.error('[PhoneSignaturePanel] could not use signature:', error);
        setFailure(t('sign.wallet.phone.failed', 'Could not read that signature. Scan the new code to try again.'));
        regenerate.current();
      }
    },
    [onText, onPhoto, onDrawing, t],
  );
  const session = useMobileTransferSession({
    active: received === null,
    routePath: 'mobile-sign',
    onFileReceived: take,
    sessionCreateErrorMessage: t('sign.mobile.sessionCreateError', 'Failed to create session'),
    pollingErrorMessage: t('sign.mobile.pollingError', 'Error checking for the signature'),
  });
  regenerate.current = session.regenerateSession;

  if (received) {
    return (
      <div className="signing-tab signing-phone" data-testid="signature-phone-received">
        <img src={received} alt="" className="signing-drop__preview" />
        <span className="signing-muted">{t('sign.wallet.phone.received', 'Received from your phone')}</span>
      </div>
    );
  }
  return (
    <div className="signing-tab signing-phone" data-testid="signature-phone-panel">
      <div className="signing-phone__qr">
        <QrCode value={session.mobileUrl} size={176} label={t('sign.wallet.phone.qr', 'QR code for your phone')} />
        {session.timeRemaining !== null && (
          <span className="signing-muted">{t('sign.wallet.phone.expires', 'Expires in {{time}}', { time: formatRemaining(session.timeRemaining) })}</span>
        )}
      </div>
      <ol className="signing-phone__steps">
        <li>{t('sign.wallet.phone.step1', 'Scan the code with your phone’s camera.')}</li>
        <li>{t('sign.wallet.phone.step2', 'Draw, type or photograph your signature on the phone.')}</li>
        <li>{t('sign.wallet.phone.step3', 'Tap “Send to computer”; it appears here.')}</li>
      </ol>
      {failure || session.error ? (
        <Banner tone="danger" description={failure ?? session.error} />
      ) : (
        <Banner tone="info" description={t('sign.wallet.phone.waiting', 'Waiting for your phone...')} />
      )}
      <p className="mobile-transfer__url" data-testid="signature-phone-url">
        {session.mobileUrl}
      </p>
    </div>
  );
}
