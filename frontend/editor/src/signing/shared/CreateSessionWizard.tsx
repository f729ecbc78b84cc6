// Creating a signing session: the document, the participants, then dates and appearance options.
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Checkbox, TextInput } from '../../app/kit';
import { showToast } from '../../app/toast/toastBridge';
import { fileStorage, useAllFiles, useFileSelection, type VantorelFileStub } from '../../documents';
import { useAccountSession } from '../../services/auth/useAccountSession';
import { signingApi, type ServerUser } from './sessionApi';
import { DEFAULT_SESSION_OPTIONS, type SessionOptions } from './sessionModel';

/** Whether a server user is the signed-in account. */
export function isMe(user: ServerUser, email: string | undefined): boolean {
  if (!email) return false;
  const e = email.toLowerCase();
  return user.email?.toLowerCase() === e || user.username.toLowerCase() === e;
}

export function CreateSessionWizard({ onCancel, onCreated }: { onCancel: () => void; onCreated: () => void }) {
  const { t } = useTranslation();
  const { user } = useAccountSession();
  const { files, fileStubs } = useAllFiles();
  const { selectedFileIds } = useFileSelection();
  const [library, setLibrary] = useState<VantorelFileStub[]>([]);
  useEffect(() => {
    let live = true;
    fileStorage.getLeafVantorelFileStubs().then(
      (stubs) => live && setLibrary(stubs),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);
  const pdfs = useMemo(() => {
    const seen = new Set<string>();
    return [...fileStubs, ...library].filter((s) => {
      if (seen.has(s.id) || !(s.name.toLowerCase().endsWith('.pdf') || s.type === 'application/pdf')) return false;
      seen.add(s.id);
      return true;
    });
  }, [fileStubs, library]);
  const [step, setStep] = useState(1);
  const [fileId, setFileId] = useState<string | null>(() => (selectedFileIds.length === 1 ? selectedFileIds[0] : null));
  const [users, setUsers] = useState<ServerUser[] | null>(null);
  const [usersFailed, setUsersFailed] = useState(false);
  const [query, setQuery] = useState('');
  const [chosen, setChosen] = useState<Set<string>>(new Set());
  const [dueDate, setDueDate] = useState('');
  const [options, setOptions] = useState<SessionOptions>(DEFAULT_SESSION_OPTIONS);
  const [sending, setSending] = useState(false);
  const [openFailed, setOpenFailed] = useState(false);

  /** The chosen document's bytes: the browser file storage first, else the open file. */
  const readDocument = async (id: string) => (await fileStorage.getVantorelFile(id).catch(() => null)) ?? files.find((f) => f.fileId === id) ?? null;
  const choose = async (id: string) => {
    setFileId(id);
    setOpenFailed(false);
    if (!(await readDocument(id))) {
      setFileId(null);
      setOpenFailed(true);
    }
  };

  useEffect(() => {
    let live = true;
    signingApi.users().then(
      (list) => live && setUsers(list),
      () => live && setUsersFailed(true),
    );
    return () => {
      live = false;
    };
  }, []);

  const shownUsers = useMemo(() => {
    const q = query.trim().toLowerCase();
    return (users ?? []).filter((u) => !q || [u.name, u.username, u.email, u.team].some((v) => v?.toLowerCase().includes(q)));
  }, [users, query]);
  const others = (users ?? []).filter((u) => !isMe(u, user?.email));

  const documentId = fileId ?? (selectedFileIds.length === 1 ? selectedFileIds[0] : null);
  const canNext = step === 1 ? documentId !== null : step === 2 ? chosen.size > 0 : true;
  const setOption = <K extends keyof SessionOptions>(key: K, value: SessionOptions[K]) => setOptions((o) => ({ ...o, [key]: value }));

  const send = async () => {
    if (!documentId || chosen.size === 0) return;
    setSending(true);
    try {
      const stub = pdfs.find((s) => s.id === documentId);
      const blob = await readDocument(documentId);
      if (!blob || !stub) {
        showToast({ alertType: 'error', title: t('sharedSign.create.fileNotFound', 'File not found') });
        return;
      }
      const file = new File([blob], stub.name, { type: 'application/pdf' });
      await signingApi.createSession({
        file,
        documentName: stub.name,
        participantUserIds: [...chosen],
        dueDate: dueDate || undefined,
        options,
      });
      showToast({ alertType: 'success', title: t('sharedSign.create.sent', 'Signing request sent') });
      onCreated();
    } catch (error) {
      console.error('Failed to create session:', error);
      showToast({ alertType: 'error', title: t('sharedSign.create.failed', 'Failed to create signing request') });
    } finally {
      setSending(false);
    }
  };

  return (
    <section className="shared-sign__create" data-testid="shared-sign-create" aria-label={t('sharedSign.create.steps', 'Signing request steps')}>
      <ol className="shared-sign__steps">
        {[t('sharedSign.create.step1', 'Start with your document'), t('sharedSign.create.step2', 'Choose participants'), t('sharedSign.create.step3', 'Dates & options')].map(
          (title, i) => (
            <li key={i} aria-current={step === i + 1 ? 'step' : undefined}>
              {title}
            </li>
          ),
        )}
      </ol>

      {step === 1 && (
        <div className="shared-sign__step" data-testid="shared-sign-step-document">
          <p>{t('sharedSign.create.chooseDocument', 'Choose one PDF for this signing request.')}</p>
          <div role="radiogroup">
            {pdfs.map((stub) => (
              <label key={stub.id} className="shared-sign__choice">
                <input type="radio" name="shared-sign-document" checked={documentId === stub.id} onChange={() => void choose(stub.id)} />
                {stub.name}
              </label>
            ))}
          </div>
          {openFailed && <p className="shared-sign__error">{t('sharedSign.create.openFailed', 'Could not open this PDF. Please try again.')}</p>}
        </div>
      )}

      {step === 2 && (
        <div className="shared-sign__step" data-testid="shared-sign-step-participants">
          <TextInput value={query} onChange={(e) => setQuery(e.currentTarget.value)} placeholder={t('sharedSign.create.searchPeople', 'Search by person or team')} aria-label={t('sharedSign.create.searchPeople', 'Search by person or team')} />
          <p>{t('sharedSign.create.selected', '{{count}} selected', { count: chosen.size })}</p>
          {usersFailed && <p className="shared-sign__error">{t('sharedSign.create.usersFailed', 'Failed to load users')}</p>}
          {users && others.length === 0 && <p>{t('sharedSign.create.noUsers', 'No other users found.')}</p>}
          {shownUsers.map((u) => {
            const key = String(u.id);
            const name = u.name || u.username;
            return (
              <label key={key} className="shared-sign__choice" data-testid="shared-sign-user">
                <input
                  type="checkbox"
                  checked={chosen.has(key)}
                  onChange={(e) => {
                    const checked = e.currentTarget.checked;
                    setChosen((c) => {
                      const next = new Set(c);
                      if (checked) next.add(key);
                      else next.delete(key);
                      return next;
                    });
                  }}
                />
                <span>{isMe(u, user?.email) ? t('sharedSign.create.you', '{{name}} (You)', { name }) : name}</span>
                <span className="shared-sign__team">{u.team || t('sharedSign.create.noTeam', 'No Team')}</span>
              </label>
            );
          })}
        </div>
      )}

      {step === 3 && (
        <div className="shared-sign__step" data-testid="shared-sign-step-options">
          <label className="shared-sign__field">
            {t('sharedSign.create.dueDate', 'Due date (optional)')}
            <input type="date" value={dueDate} onChange={(e) => setDueDate(e.currentTarget.value)} data-testid="shared-sign-due" />
          </label>
          <p className="shared-sign__hint">{t('sharedSign.create.dueHint', 'This is a target date. Participants can still sign after it.')}</p>
          <fieldset className="shared-sign__appearance">
            <legend>{t('sharedSign.create.appearance', 'Appearance and summary page (optional)')}</legend>
            <Checkbox label={t('sharedSign.create.showSignature', 'Visible signature')} checked={options.showSignature} onChange={(e) => setOption('showSignature', e.currentTarget.checked)} />
            {options.showSignature && (
              <>
                <label className="shared-sign__field">
                  {t('sharedSign.create.page', 'Page')}
                  <input type="number" min={1} value={options.pageNumber} onChange={(e) => setOption('pageNumber', Math.max(1, Number(e.currentTarget.value) || 1))} />
                </label>
                <label className="shared-sign__field">
                  {t('sharedSign.create.reason', 'Reason')}
                  <input value={options.reason} onChange={(e) => setOption('reason', e.currentTarget.value)} data-testid="shared-sign-reason" />
                </label>
                <label className="shared-sign__field">
                  {t('sharedSign.create.location', 'Location')}
                  <input value={options.location} onChange={(e) => setOption('location', e.currentTarget.value)} />
                </label>
                <Checkbox label={t('sharedSign.create.showLogo', 'Show logo')} checked={options.showLogo} onChange={(e) => setOption('showLogo', e.currentTarget.checked)} />
              </>
            )}
            <Checkbox
              label={t('sharedSign.create.summaryPage', 'Include Signature Summary Page')}
              checked={options.includeSummaryPage}
              onChange={(e) => setOption('includeSummaryPage', e.currentTarget.checked)}
            />
          </fieldset>
          <p className="shared-sign__hint">
            {t('sharedSign.create.orderHint', 'Participants can sign in any order. The owner finalizes the document after reviewing the collected signatures.')}
          </p>
        </div>
      )}

      <footer className="shared-sign__footer">
        <Button variant="secondary" onClick={step === 1 ? onCancel : () => setStep(step - 1)}>
          {step === 1 ? t('sharedSign.cancel', 'Cancel') : t('sharedSign.back', 'Back')}
        </Button>
        {step < 3 ? (
          <Button onClick={() => setStep(step + 1)} disabled={!canNext} data-testid="shared-sign-next">
            {t('sharedSign.next', 'Next')}
          </Button>
        ) : (
          <Button onClick={() => void send()} disabled={sending || !documentId || chosen.size === 0} data-testid="shared-sign-send">
            {t('sharedSign.create.send', 'Send signing request')}
          </Button>
        )}
      </footer>
    </section>
  );
}
