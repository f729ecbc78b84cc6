// Choosing how a request is signed: the account's certificate, the organization's, or an uploaded one (checked first).
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Modal } from '../../app/kit';
import { isCancellation } from '../../services/http';
import { signingApi, uploadComplete, type CertificateCheck, type CertificateKind, type CertificateUpload, type UploadFormat } from './sessionApi';

export const CHECK_DELAY_MS = 600;
const FORMATS: UploadFormat[] = ['PKCS12', 'PFX', 'PEM', 'JKS'];

/** The choice shown: an unavailable one falls back to the organization's certificate when offered, else to an upload. */
export function availableKind(wanted: CertificateKind, serverCertificateEnabled: boolean): CertificateKind {
  if (wanted === 'SERVER' && !serverCertificateEnabled) return 'UPLOAD';
  return wanted;
}

type CheckState = { state: 'idle' } | { state: 'checking' } | { state: 'done'; result: CertificateCheck; upload: CertificateUpload } | { state: 'failed' };

/** Whether "Sign Document" may be pressed. */
export function maySign(kind: CertificateKind, upload: CertificateUpload, check: CheckState): boolean {
  if (kind !== 'UPLOAD') return true;
  return check.state === 'done' && check.result.valid && check.upload === upload;
}

export function CertificateDialog({
  serverCertificateEnabled,
  defaultReason,
  defaultLocation,
  participantToken,
  onClose,
  onSign,
}: {
  serverCertificateEnabled: boolean;
  participantToken?: string;
  defaultReason: string;
  defaultLocation: string;
  onClose: () => void;
  onSign: (kind: CertificateKind, upload: CertificateUpload, reason: string, location: string) => Promise<string | null>;
}) {
  const { t } = useTranslation();
  const [wanted, setWanted] = useState<CertificateKind>(serverCertificateEnabled ? 'SERVER' : 'UPLOAD');
  const kind = availableKind(wanted, serverCertificateEnabled);
  const [upload, setUpload] = useState<CertificateUpload>({ format: 'PKCS12', password: '' });
  const [check, setCheck] = useState<CheckState>({ state: 'idle' });
  const [reason, setReason] = useState('');
  const [location, setLocation] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  // An upload is checked 600 ms after its last change; a newer change cancels the older check.
  useEffect(() => {
    if (kind !== 'UPLOAD' || !uploadComplete(upload)) {
      setCheck({ state: 'idle' });
      return;
    }
    const controller = new AbortController();
    const timer = setTimeout(() => {
      setCheck({ state: 'checking' });
      signingApi.validateCertificate(upload, controller.signal, participantToken).then(
        (result) => !controller.signal.aborted && setCheck({ state: 'done', result, upload }),
        (err) => !controller.signal.aborted && !isCancellation(err) && setCheck({ state: 'failed' }),
      );
    }, CHECK_DELAY_MS);
    return () => {
      clearTimeout(timer);
      controller.abort();
    };
  }, [kind, upload, participantToken]);

  const change = (next: Partial<CertificateUpload>) => setUpload((u) => ({ ...u, ...next }));
  const file = (field: 'keystore' | 'privateKey' | 'certificate', label: string, testId: string) => (
    <label className="shared-sign__field">
      {label}
      <input type="file" data-testid={testId} onChange={(e) => change({ [field]: e.currentTarget.files?.[0] ?? null })} />
    </label>
  );

  const sign = async () => {
    setBusy(true);
    setError(null);
    const failure = await onSign(kind, upload, reason, location);
    setBusy(false);
    if (failure) setError(failure);
  };

  return (
    <Modal
      open
      onClose={onClose}
      title={t('sharedSign.cert.title', 'Choose how to sign')}
      footer={
        <>
          <Button variant="secondary" onClick={onClose}>
            {t('sharedSign.cancel', 'Cancel')}
          </Button>
          <Button onClick={() => void sign()} disabled={busy || !maySign(kind, upload, check)} data-testid="shared-sign-sign-document">
            {t('sharedSign.cert.sign', 'Sign Document')}
          </Button>
        </>
      }
    >
      <div role="radiogroup" className="shared-sign__cert-kinds" data-testid="shared-sign-cert-kinds">
        <label className="shared-sign__choice">
          <input type="radio" name="shared-sign-cert" checked={kind === 'USER_CERT'} onChange={() => setWanted('USER_CERT')} />
          {t('sharedSign.cert.personal', 'Ludrin Rivor Sign · Personal')}
        </label>
        {serverCertificateEnabled && (
          <label className="shared-sign__choice">
            <input type="radio" name="shared-sign-cert" checked={kind === 'SERVER'} onChange={() => setWanted('SERVER')} />
            {t('sharedSign.cert.organization', 'Ludrin Rivor Sign · Organization')}
          </label>
        )}
        <label className="shared-sign__choice">
          <input type="radio" name="shared-sign-cert" checked={kind === 'UPLOAD'} onChange={() => setWanted('UPLOAD')} />
          {t('sharedSign.cert.upload', 'Upload a certificate')}
        </label>
      </div>
      {kind === 'UPLOAD' && (
        <div className="shared-sign__upload">
          <div role="radiogroup" className="shared-sign__formats">
            {FORMATS.map((f) => (
              <label key={f} className="shared-sign__choice">
                <input type="radio" name="shared-sign-format" checked={upload.format === f} onChange={() => setUpload({ format: f, password: '' })} />
                {f}
              </label>
            ))}
          </div>
          {upload.format === 'PEM' ? (
            <>
              {file('privateKey', t('sharedSign.cert.privateKey', 'Private key file'), 'shared-sign-private-key')}
              {file('certificate', t('sharedSign.cert.certificate', 'Certificate file'), 'shared-sign-certificate')}
            </>
          ) : (
            file('keystore', upload.format === 'JKS' ? t('sharedSign.cert.jks', 'JKS keystore') : t('sharedSign.cert.keystore', 'Keystore file'), 'shared-sign-keystore')
          )}
          <label className="shared-sign__field">
            {t('sharedSign.cert.password', 'Certificate Password')}
            <input type="password" value={upload.password} onChange={(e) => change({ password: e.currentTarget.value })} data-testid="shared-sign-cert-password" autoComplete="off" />
          </label>
          <p className="shared-sign__check" data-testid="shared-sign-cert-check" data-state={check.state === 'done' ? (check.result.valid ? 'valid' : 'invalid') : check.state}>
            {check.state === 'checking' && t('sharedSign.cert.checking', 'Validating certificate...')}
            {check.state === 'done' &&
              (check.result.valid
                ? t('sharedSign.cert.valid', 'Certificate valid until {{date}}', { date: check.result.notAfter ? new Date(check.result.notAfter).toLocaleDateString() : '—' })
                : t('sharedSign.cert.invalid', 'Certificate invalid: {{error}}', { error: check.result.error || t('sharedSign.cert.invalidDefault', 'Invalid certificate') }))}
            {check.state === 'failed' && t('sharedSign.cert.checkFailed', 'Could not validate certificate')}
          </p>
        </div>
      )}
      <fieldset className="shared-sign__details">
        <legend>{t('sharedSign.cert.details', 'Signing details (optional)')}</legend>
        <label className="shared-sign__field">
          {t('sharedSign.create.reason', 'Reason')}
          <input value={reason} onChange={(e) => setReason(e.currentTarget.value)} placeholder={defaultReason} />
        </label>
        <label className="shared-sign__field">
          {t('sharedSign.create.location', 'Location')}
          <input value={location} onChange={(e) => setLocation(e.currentTarget.value)} placeholder={defaultLocation} />
        </label>
      </fieldset>
      {error && (
        <p className="shared-sign__error" role="alert" data-testid="shared-sign-sign-error">
          {error}
        </p>
      )}
    </Modal>
  );
}
