import type { ReactNode } from 'react';
import { Banner, Modal } from '../../app/kit';
import { QrCode } from './QrCode';
import { useMobileTransferSession } from './useMobileTransferSession';
import './phone.css';

export interface MobileTransferDialogProps {
  opened: boolean;
  onClose: () => void;
  routePath: string;
  onFileReceived: (file: File) => void | Promise<void>;
  title: string;
  description: string;
  instructions: string;
  expiryWarningTitle: string;
  formatExpiryWarning: (seconds: number) => string;
  errorTitle: string;
  sessionCreateErrorMessage: string;
  pollingErrorMessage: string;
  renderReceived?: (count: number) => ReactNode;
  qrTitle?: string;
  qrSize?: number;
}

function TransferBody(props: MobileTransferDialogProps) {
  const session = useMobileTransferSession({
    active: true,
    routePath: props.routePath,
    onFileReceived: props.onFileReceived,
    sessionCreateErrorMessage: props.sessionCreateErrorMessage,
    pollingErrorMessage: props.pollingErrorMessage,
  });
  const seconds = Math.ceil((session.timeRemaining ?? 0) / 1000);
  return (
    <div className="mobile-transfer" data-testid="mobile-transfer">
      <Banner tone="info" description={props.description} />
      {session.showExpiryWarning && (
        <Banner tone="warning" title={props.expiryWarningTitle} description={props.formatExpiryWarning(seconds)} />
      )}
      {session.error && <Banner tone="danger" title={props.errorTitle} description={session.error} />}
      <div className="mobile-transfer__qr">
        <QrCode value={session.mobileUrl} size={props.qrSize ?? 240} label={props.qrTitle ?? props.title} />
      </div>
      {session.filesReceived > 0 && props.renderReceived?.(session.filesReceived)}
      <p className="mobile-transfer__instructions">{props.instructions}</p>
      <p className="mobile-transfer__url" data-testid="mobile-transfer-url">
        {session.mobileUrl}
      </p>
    </div>
  );
}

/** A dialog that shows the QR code of a phone hand-over session and receives what the phone sends, while open. */
export function MobileTransferDialog(props: MobileTransferDialogProps) {
  return (
    <Modal open={props.opened} onClose={props.onClose} title={props.title} width="sm">
      {props.opened && <TransferBody {...props} />}
    </Modal>
  );
}
