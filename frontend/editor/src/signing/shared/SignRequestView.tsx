// A participant's request: the document, optional visible marks, and signing with a certificate.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '../../app/kit';
import { useAppConfig } from '../../app/config/AppConfigProvider';
import { showToast } from '../../app/toast/toastBridge';
import { useFileActions } from '../../documents';
import { useNavigationActions } from '../../workbench/navigation/NavigationContext';
import { badgeLabel } from './labels';
import { failureStatus, failureText, signRequestBody, signingApi, uploadComplete, type CertificateKind, type CertificateUpload } from './sessionApi';
import { requestBadge, type SignRequest } from './sessionModel';
import { useSigningOverlay } from './SigningOverlayProvider';
import { SigningDocument } from './SigningDocument';
import { MarkControls } from './MarkControls';
import { CertificateDialog } from './CertificateDialog';
import type { ViewTicket } from './SigningWorkspace';

export function SignRequestView({
  sessionId,
  initial,
  ticket,
  onBack,
  onListsChanged,
}: {
  sessionId: string;
  initial: { request: SignRequest; file: Blob };
  ticket: () => ViewTicket;
  onBack: () => void;
  onListsChanged: () => void;
}) {
  const { t } = useTranslation();
  const { actions } = useFileActions();
  const { config } = useAppConfig();
  const { overlay, setOverlay, apiRef } = useSigningOverlay();
  const [request, setRequest] = useState<SignRequest | null>(initial.request);
  const [document, setDocument] = useState<Blob | null>(initial.file);
  const [dialog, setDialog] = useState(false);
  const [working, setWorking] = useState(false);
  const workingRef = useRef(false);
  workingRef.current = working || dialog;

  const show = useCallback(
    (next: SignRequest, file: Blob | null) => {
      setRequest(next);
      if (file) setDocument(file);
      setOverlay((current) => ({ ...(current ?? {}), file: file ?? current?.file ?? null, signaturePreviews: current?.signaturePreviews ?? [] }));
    },
    [setOverlay],
  );

  useEffect(() => {
    show(initial.request, initial.file);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [sessionId]);

  // Placed marks not yet submitted are unsaved work: leaving the workspace asks first.
  const nav = useNavigationActions();
  useEffect(() => {
    nav.registerUnsavedChangesChecker(() => (apiRef.current?.getSignaturePreviews().length ?? 0) > 0);
    return () => nav.unregisterUnsavedChangesChecker();
  }, [nav, apiRef]);

  // Reloaded every 30 s while not finalized and the user is not signing or declining.
  const finalized = request?.finalized ?? false;
  useEffect(() => {
    if (!request || finalized) return;
    const timer = setInterval(() => {
      if (workingRef.current) return;
      const mine = ticket();
      void (async () => {
        try {
          const next = await signingApi.request(sessionId);
          const file = next.finalized ? await signingApi.requestDocument(sessionId) : null;
          if (mine.current()) show(next, file);
        } catch (error) {
          if (!mine.current()) return;
          showToast({ alertType: 'error', title: t('sharedSign.request.loadFailed', 'Failed to load sign request') });
          const status = failureStatus(error);
          if (status === 403 || status === 404) {
            onListsChanged();
            onBack();
          }
        }
      })();
    }, 30_000);
    return () => clearInterval(timer);
  }, [request, finalized, sessionId, ticket, show, t, onBack, onListsChanged]);

  if (!request) return <div className="shared-sign__loading" data-testid="shared-sign-request-loading" />;
  const canSign = request.canSign === true && !request.finalized;
  const badge = requestBadge({ ...request, kind: 'request' });

  const submit = async (kind: CertificateKind, upload: CertificateUpload, reason: string, location: string): Promise<string | null> => {
    if (kind === 'UPLOAD' && !uploadComplete(upload)) {
      showToast({ alertType: 'error', title: t('sharedSign.request.selectCertificate', 'Please select a certificate file') });
      return null;
    }
    const marks = apiRef.current?.getSignaturePreviews() ?? overlay?.signaturePreviews ?? [];
    setWorking(true);
    try {
      await signingApi.sign(sessionId, signRequestBody({ kind, upload, request, reason, location, marks }));
      showToast({ alertType: 'success', title: t('sharedSign.status.submitted', 'Submitted · awaiting finalization') });
      setRequest({ ...request, myStatus: 'SIGNED', canSign: false });
      apiRef.current?.clearPreviews();
      setOverlay((current) => (current ? { ...current, signaturePreviews: [], currentMark: null, mode: undefined } : current));
      setDialog(false);
      onListsChanged();
      const mine = ticket();
      signingApi.request(sessionId).then(
        (next) => mine.current() && setRequest(next),
        () => undefined,
      );
      return null;
    } catch (error) {
      return failureText(error) || t('sharedSign.request.signFailed', 'Signing failed. Check your certificate and try again; your placed marks are preserved.');
    } finally {
      setWorking(false);
    }
  };

  const decline = async () => {
    setWorking(true);
    try {
      await signingApi.decline(sessionId);
      showToast({ alertType: 'success', title: t('sharedSign.request.declined', 'Sign request declined') });
      onListsChanged();
      onBack();
    } catch (error) {
      console.error('Failed to decline request:', error);
      showToast({ alertType: 'error', title: t('sharedSign.request.declineFailed', 'Failed to decline request') });
    } finally {
      setWorking(false);
    }
  };

  const addToFiles = async () => {
    if (!document) return;
    await actions.addFiles([new File([document], request.documentName, { type: 'application/pdf' })], { skipUploadTracking: true });
    showToast({ alertType: 'success', title: t('sharedSign.request.added', 'Document added to active files') });
  };

  return (
    <section className="shared-sign__detail" data-testid="shared-sign-request" data-status={request.myStatus}>
      <div className="shared-sign__side">
        <Button variant="tertiary" onClick={onBack} data-testid="shared-sign-back">
          {t('sharedSign.back', 'Back')}
        </Button>
        <h2 className="ph-no-capture">{request.documentName}</h2>
        <span className={`shared-sign__badge shared-sign__badge--${badge.tone}`} data-testid="shared-sign-badge">
          {badgeLabel(t, badge)}
        </span>
        <dl className="shared-sign__facts">
          <dt>{t('sharedSign.detail.owner', 'Owner')}</dt>
          <dd>{request.ownerUsername}</dd>
          {request.message && (
            <>
              <dt>{t('sharedSign.detail.message', 'Message')}</dt>
              <dd>{request.message}</dd>
            </>
          )}
        </dl>
        {canSign && (
          <>
            <MarkControls />
            <Button onClick={() => setDialog(true)} disabled={working} data-testid="shared-sign-complete">
              {t('sharedSign.request.complete', 'Complete & Sign')}
            </Button>
            <Button variant="secondary" onClick={() => void decline()} disabled={working} data-testid="shared-sign-decline">
              {t('sharedSign.request.decline', 'Decline Request')}
            </Button>
          </>
        )}
        <Button variant="quiet" onClick={() => void addToFiles()} disabled={!document} data-testid="shared-sign-add-to-files">
          {t('sharedSign.request.addToFiles', 'Add to Active Files')}
        </Button>
      </div>
      <div className="shared-sign__viewer">
        <SigningDocument name={request.documentName} />
      </div>
      {dialog && (
        <CertificateDialog
          serverCertificateEnabled={config?.serverCertificateEnabled === true}
          defaultReason={request.reason ?? ''}
          defaultLocation={request.location ?? ''}
          participantToken={request.participantToken}
          onClose={() => setDialog(false)}
          onSign={submit}
        />
      )}
    </section>
  );
}
