// A session as its owner sees it: document with the collected marks, progress, participants, and finalizing.
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Modal, TextInput } from '../../app/kit';
import { showToast } from '../../app/toast/toastBridge';
import { useFileActions } from '../../documents';
import { useAccountSession } from '../../services/auth/useAccountSession';
import { badgeLabel, participantStatusLabel } from './labels';
import { failureStatus, signingApi, type ServerUser } from './sessionApi';
import { combineItems, finalizeSummary, markSeen, participantColour, sessionBadge, type SignRequest, type SigningSession } from './sessionModel';
import { useSigningOverlay, type SignaturePreview } from './SigningOverlayProvider';
import { SigningDocument } from './SigningDocument';
import { isMe } from './CreateSessionWizard';
import type { ViewTicket } from './SigningWorkspace';

/** The read-only marks of every participant who signed, in the participant's colour and with their name. */
export function participantMarks(session: SigningSession): SignaturePreview[] {
  if (session.finalized) return [];
  return session.participants.flatMap((p, index) =>
    p.status !== 'SIGNED'
      ? []
      : (p.wetSignatures ?? []).map((w, n) => ({ ...w, id: `participant-${p.id}-sig-${n}`, colour: participantColour(index % 8), label: p.name })),
  );
}

function dateText(value: string | null | undefined): string {
  if (!value) return '—';
  const d = new Date(value);
  return Number.isNaN(d.getTime()) ? '—' : d.toLocaleString();
}

export function SessionDetail({
  sessionId,
  ticket,
  userId,
  ownRequest,
  onBack,
  onListsChanged,
  onSignOwnRequest,
}: {
  sessionId: string;
  ticket: () => ViewTicket;
  userId: string;
  ownRequest?: SignRequest;
  onBack: () => void;
  onListsChanged: () => void;
  onSignOwnRequest: () => void;
}) {
  const { t } = useTranslation();
  const { actions } = useFileActions();
  const { setOverlay } = useSigningOverlay();
  const [session, setSession] = useState<SigningSession | null>(null);
  const [confirmFinalize, setConfirmFinalize] = useState(false);
  const [confirmDelete, setConfirmDelete] = useState(false);
  const [adding, setAdding] = useState(false);
  const [busy, setBusy] = useState(false);

  const load = useCallback(
    async (withDocument: boolean) => {
      const mine = ticket();
      let next: SigningSession;
      try {
        next = await signingApi.session(sessionId);
      } catch (error) {
        if (!mine.current()) return;
        console.error('Failed to load session:', error);
        showToast({ alertType: 'error', title: t('sharedSign.detail.loadFailed', 'Failed to load session details') });
        return;
      }
      if (!mine.current()) return;
      let document: Blob | null = null;
      if (withDocument) {
        if (next.finalized) {
          try {
            document = await signingApi.signedDocument(sessionId);
          } catch (error) {
            if (!mine.current()) return;
            if (failureStatus(error) === 404) {
              showToast({ alertType: 'warning', title: t('sharedSign.pdfNotReady', 'PDF Not Ready'), body: t('sharedSign.pdfNotReadyBody', 'The signed PDF is being generated. Please try again in a moment.') });
              onBack();
              return;
            }
          }
        } else document = await signingApi.sessionDocument(sessionId).catch(() => null);
        if (!mine.current()) return;
        setOverlay({ file: document, readOnlySignaturePreviews: participantMarks(next) });
      } else setOverlay((current) => (current ? { ...current, readOnlySignaturePreviews: participantMarks(next) } : current));
      setSession(next);
      const [item] = combineItems(ownRequest ? [ownRequest] : [], [next]);
      markSeen(userId, item);
      if (ownRequest) markSeen(userId, { ...ownRequest, kind: 'request' });
    },
    [sessionId, ticket, t, setOverlay, onBack, userId, ownRequest],
  );

  useEffect(() => {
    void load(true);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [sessionId]);

  // Reloaded every 30 s until finalized.
  const finalized = session?.finalized ?? false;
  useEffect(() => {
    if (!session || finalized) return;
    const timer = setInterval(() => void load(false), 30_000);
    return () => clearInterval(timer);
  }, [session, finalized, load]);

  if (!session) return <div className="shared-sign__loading" data-testid="shared-sign-detail-loading" />;

  const [item] = combineItems(ownRequest ? [ownRequest] : [], [session]);
  const badge = item.kind === 'session' ? sessionBadge(item) : null;
  const { included, excluded } = finalizeSummary(session);
  const signed = included.length;
  const total = session.participants.length;
  const allSigned = total > 0 && signed === total;
  const ownPending = ownRequest && !ownRequest.closed && !ownRequest.finalized && ownRequest.myStatus !== 'SIGNED' && ownRequest.myStatus !== 'DECLINED';

  const finalize = async () => {
    setBusy(true);
    const mine = ticket();
    try {
      const file = await signingApi.finalize(sessionId, session.documentName);
      await actions.addFiles([file], { skipUploadTracking: true });
      showToast({ alertType: 'success', title: t('sharedSign.detail.finalized', 'Session finalized') });
      setConfirmFinalize(false);
      onListsChanged();
      if (mine.current()) onBack();
    } catch (error) {
      console.error('Failed to finalize session:', error);
      showToast({ alertType: 'error', title: t('sharedSign.detail.finalizeFailed', 'Failed to finalize session') });
    } finally {
      setBusy(false);
    }
  };

  const loadSigned = async () => {
    try {
      const blob = await signingApi.signedDocument(sessionId);
      const name = `${session.documentName.replace(/\.pdf$/i, '')}_signed.pdf`;
      await actions.addFiles([new File([blob], name, { type: 'application/pdf' })], { skipUploadTracking: true });
      showToast({ alertType: 'success', title: t('sharedSign.detail.signedLoaded', 'Signed PDF loaded') });
    } catch (error) {
      if (failureStatus(error) === 404)
        showToast({ alertType: 'warning', title: t('sharedSign.pdfNotReady', 'PDF Not Ready'), body: t('sharedSign.pdfNotReadyBody', 'The signed PDF is being generated. Please try again in a moment.') });
      else showToast({ alertType: 'error', title: t('sharedSign.detail.loadFailed', 'Failed to load session details') });
    }
  };

  const remove = async (participantId: string | number) => {
    try {
      await signingApi.removeParticipant(sessionId, participantId);
      showToast({ alertType: 'success', title: t('sharedSign.detail.participantRemoved', 'Participant removed') });
      await load(false);
      onListsChanged();
    } catch (error) {
      console.error('Failed to remove participant:', error);
      showToast({ alertType: 'error', title: t('sharedSign.detail.removeFailed', 'Failed to remove participant') });
    }
  };

  const deleteSession = async () => {
    try {
      await signingApi.deleteSession(sessionId);
      showToast({ alertType: 'success', title: t('sharedSign.detail.deleted', 'Session deleted') });
      onListsChanged();
      onBack();
    } catch (error) {
      console.error('Failed to delete session:', error);
      showToast({ alertType: 'error', title: t('sharedSign.detail.deleteFailed', 'Failed to delete session') });
    }
  };

  return (
    <section className="shared-sign__detail" data-testid="shared-sign-detail" data-finalized={session.finalized}>
      <div className="shared-sign__side">
        <Button variant="tertiary" onClick={onBack} data-testid="shared-sign-back">
          {t('sharedSign.back', 'Back')}
        </Button>
        <h2 className="ph-no-capture">{session.documentName}</h2>
        {badge && (
          <span className={`shared-sign__badge shared-sign__badge--${badge.tone}`} data-testid="shared-sign-badge">
            {badgeLabel(t, badge)}
          </span>
        )}
        <dl className="shared-sign__facts">
          <dt>{t('sharedSign.detail.owner', 'Owner')}</dt>
          <dd>{session.ownerUsername}</dd>
          <dt>{t('sharedSign.column.created', 'Created')}</dt>
          <dd>{dateText(session.createdAt)}</dd>
          <dt>{t('sharedSign.filter.due', 'Due date')}</dt>
          <dd>{dateText(session.dueDate)}</dd>
          {session.message && (
            <>
              <dt>{t('sharedSign.detail.message', 'Message')}</dt>
              <dd>{session.message}</dd>
            </>
          )}
        </dl>
        <p data-testid="shared-sign-progress">{t('sharedSign.detail.progress', '{{signed}} / {{total}} signed', { signed, total })}</p>
        <ul className="shared-sign__participants">
          {session.participants.map((p, index) => (
            <li key={p.id} data-testid="shared-sign-participant" data-status={p.status}>
              <span className="shared-sign__swatch" style={{ background: participantColour(index % 8) }} />
              <span className="ph-no-capture">{p.name || p.email}</span>
              <span className="shared-sign__pstatus">{participantStatusLabel(t, p.status)}</span>
              {!session.finalized && p.status !== 'SIGNED' && p.status !== 'DECLINED' && (
                <Button variant="quiet" onClick={() => void remove(p.id)} aria-label={t('sharedSign.detail.removeParticipant', 'Remove participant')}>
                  {t('sharedSign.detail.removeParticipant', 'Remove participant')}
                </Button>
              )}
            </li>
          ))}
        </ul>
        {ownPending && (
          <Button onClick={onSignOwnRequest} data-testid="shared-sign-sign-own">
            {t('sharedSign.detail.signThis', 'Sign this document')}
          </Button>
        )}
        {session.finalized ? (
          <Button onClick={() => void loadSigned()} data-testid="shared-sign-load-signed">
            {t('sharedSign.detail.loadSigned', 'Load Signed PDF into Active Files')}
          </Button>
        ) : (
          <>
            <Button variant="secondary" onClick={() => setAdding(true)} data-testid="shared-sign-add-participants">
              {t('sharedSign.detail.addParticipants', 'Add Participants')}
            </Button>
            <Button onClick={() => setConfirmFinalize(true)} disabled={signed === 0} data-testid="shared-sign-finalize">
              {allSigned ? t('sharedSign.detail.finalizeAll', 'Finalize and Load Signed PDF') : t('sharedSign.detail.finalizeCurrent', 'Finalize with Current Signatures')}
            </Button>
            {signed === 0 && <p className="shared-sign__hint">{t('sharedSign.detail.needOne', 'At least one participant must sign before you can finalize.')}</p>}
          </>
        )}
        <Button variant="quiet" onClick={() => setConfirmDelete(true)} data-testid="shared-sign-delete">
          {t('sharedSign.detail.delete', 'Delete Session')}
        </Button>
      </div>
      <div className="shared-sign__viewer">
        <SigningDocument name={session.documentName} />
      </div>

      <Modal
        open={confirmFinalize}
        onClose={() => setConfirmFinalize(false)}
        title={t('sharedSign.detail.finalizeTitle', 'Finalize this signing session?')}
        footer={
          <>
            <Button variant="secondary" onClick={() => setConfirmFinalize(false)}>
              {t('sharedSign.cancel', 'Cancel')}
            </Button>
            <Button onClick={() => void finalize()} disabled={busy} data-testid="shared-sign-finalize-confirm">
              {t('sharedSign.detail.finalizeConfirm', 'Finalize')}
            </Button>
          </>
        }
      >
        <p>{t('sharedSign.detail.finalizeBody', 'Finalizing closes this session. No more signatures can be submitted.')}</p>
        <h4>{t('sharedSign.detail.included', 'Included signatures')}</h4>
        <ul data-testid="shared-sign-included">
          {included.map((p) => (
            <li key={p.id}>{p.name || p.email}</li>
          ))}
        </ul>
        {excluded.length > 0 && (
          <>
            <h4>{t('sharedSign.detail.excluded', 'Not included')}</h4>
            <ul data-testid="shared-sign-excluded">
              {excluded.map((p) => (
                <li key={p.id}>
                  {p.name || p.email} · {participantStatusLabel(t, p.status)}
                </li>
              ))}
            </ul>
          </>
        )}
      </Modal>

      <Modal
        open={confirmDelete}
        onClose={() => setConfirmDelete(false)}
        title={t('sharedSign.detail.delete', 'Delete Session')}
        footer={
          <>
            <Button variant="secondary" onClick={() => setConfirmDelete(false)}>
              {t('sharedSign.cancel', 'Cancel')}
            </Button>
            <Button onClick={() => void deleteSession()} data-testid="shared-sign-delete-confirm">
              {t('sharedSign.detail.delete', 'Delete Session')}
            </Button>
          </>
        }
      >
        <p>{t('sharedSign.detail.deleteBody', 'Are you sure? This cannot be undone.')}</p>
      </Modal>

      {adding && (
        <AddParticipantsDialog
          existing={session.participants.map((p) => String(p.userId))}
          onClose={() => setAdding(false)}
          onAdd={async (ids, reason) => {
            try {
              await signingApi.addParticipants(sessionId, ids, reason || undefined);
              setAdding(false);
              await load(false);
              onListsChanged();
            } catch (error) {
              console.error('Failed to add participants:', error);
              showToast({ alertType: 'error', title: t('sharedSign.detail.addFailed', 'Failed to add participants') });
            }
          }}
        />
      )}
    </section>
  );
}

function AddParticipantsDialog({ existing, onClose, onAdd }: { existing: string[]; onClose: () => void; onAdd: (ids: string[], reason: string) => Promise<void> }) {
  const { t } = useTranslation();
  const { user } = useAccountSession();
  const [users, setUsers] = useState<ServerUser[] | null>(null);
  const [failed, setFailed] = useState(false);
  const [chosen, setChosen] = useState<string[]>([]);
  const [reason, setReason] = useState('');
  useEffect(() => {
    signingApi.users().then(setUsers, () => setFailed(true));
  }, []);
  const offered = (users ?? []).filter((u) => !existing.includes(String(u.id)));
  return (
    <Modal
      open
      onClose={onClose}
      title={t('sharedSign.detail.addParticipants', 'Add Participants')}
      footer={
        <>
          <Button variant="secondary" onClick={onClose}>
            {t('sharedSign.cancel', 'Cancel')}
          </Button>
          <Button disabled={chosen.length === 0} onClick={() => void onAdd(chosen, reason.trim())} data-testid="shared-sign-add-confirm">
            {t('sharedSign.detail.addCount', 'Add {{count}} Participant(s)', { count: chosen.length })}
          </Button>
        </>
      }
    >
      {failed && <p className="shared-sign__error">{t('sharedSign.create.usersFailed', 'Failed to load users')}</p>}
      {users && offered.length === 0 && <p>{t('sharedSign.create.noUsers', 'No other users found.')}</p>}
      {offered.map((u) => {
        const key = String(u.id);
        const name = u.name || u.username;
        return (
          <label key={key} className="shared-sign__choice">
            <input type="checkbox" checked={chosen.includes(key)} onChange={(e) => {
                const checked = e.currentTarget.checked;
                setChosen((c) => (checked ? [...c, key] : c.filter((x) => x !== key)));
              }} />
            {isMe(u, user?.email) ? t('sharedSign.create.you', '{{name}} (You)', { name }) : name}
          </label>
        );
      })}
      <TextInput value={reason} onChange={(e) => setReason(e.currentTarget.value)} placeholder={t('sharedSign.detail.presetReason', 'Reason (optional)')} aria-label={t('sharedSign.detail.presetReason', 'Reason (optional)')} />
    </Modal>
  );
}
