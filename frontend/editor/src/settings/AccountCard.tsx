import { useEffect, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, TextInput } from '../app/kit';
import { useDisplayName } from '../services/account/useDisplayName';
import { authErrorText } from '../services/auth/trainingApi';
import { changeAccountPassword, changeDisplayName } from '../services/auth/session';
import { useAccountSession } from '../services/auth/useAccountSession';
import { SettingsCard } from './SettingsCard';
import { useUnsavedChanges } from './UnsavedChanges';

type Status = { kind: 'idle' } | { kind: 'busy' } | { kind: 'done'; text: string } | { kind: 'error'; text: string };

function StatusLine({ status, testId }: { status: Status; testId: string }) {
  if (status.kind !== 'done' && status.kind !== 'error') return null;
  return (
    <p className={`settings-account__status settings-account__status--${status.kind}`} role={status.kind === 'error' ? 'alert' : 'status'} data-testid={testId}>
      {status.text}
    </p>
  );
}

function NameForm({ current }: { current: string }) {
  const { t } = useTranslation();
  const { setIsDirty } = useUnsavedChanges();
  const [name, setName] = useState(current);
  const [status, setStatus] = useState<Status>({ kind: 'idle' });
  useEffect(() => setName(current), [current]);
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const wanted = name.trim();
    if (!wanted) {
      setStatus({ kind: 'error', text: t('settingsPage.account.nameRequired', 'Enter a name.') });
      return;
    }
    setStatus({ kind: 'busy' });
    try {
      await changeDisplayName(wanted);
      setIsDirty(false);
      setStatus({ kind: 'done', text: t('settingsPage.account.nameSaved', 'Your name was changed.') });
    } catch (error) {
      setStatus({ kind: 'error', text: authErrorText(error) });
    }
  };
  return (
    <form className="settings-account__form" onSubmit={submit} data-testid="settings-account-name-form">
      <label htmlFor="setting-account-name-input">{t('settingsPage.account.nameLabel', 'Display name')}</label>
      <TextInput
        id="setting-account-name-input"
        value={name}
        maxLength={100}
        autoComplete="name"
        onChange={(e) => {
          setName(e.target.value);
          setIsDirty(e.target.value.trim() !== current);
        }}
      />
      <Button type="submit" loading={status.kind === 'busy'} disabled={name.trim() === current}>
        {t('settingsPage.account.saveName', 'Change name')}
      </Button>
      <StatusLine status={status} testId="settings-account-name-status" />
    </form>
  );
}

function PasswordForm() {
  const { t } = useTranslation();
  const { setIsDirty } = useUnsavedChanges();
  const [fields, setFields] = useState({ current: '', next: '', confirm: '' });
  const [status, setStatus] = useState<Status>({ kind: 'idle' });
  const set = (name: keyof typeof fields) => (e: { target: { value: string } }) => {
    const updated = { ...fields, [name]: e.target.value };
    setFields(updated);
    setIsDirty(Object.values(updated).some((v) => v !== ''));
  };
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (fields.next.length < 8) {
      setStatus({ kind: 'error', text: t('settingsPage.account.passwordTooShort', 'The new password needs at least 8 characters.') });
      return;
    }
    if (fields.next !== fields.confirm) {
      setStatus({ kind: 'error', text: t('settingsPage.account.passwordMismatch', 'The new passwords do not match.') });
      return;
    }
    setStatus({ kind: 'busy' });
    try {
      await changeAccountPassword(fields.current, fields.next);
      // The passwords leave the form as soon as they are used.
      setFields({ current: '', next: '', confirm: '' });
      setIsDirty(false);
      setStatus({ kind: 'done', text: t('settingsPage.account.passwordChanged', 'Your password was changed.') });
    } catch (error) {
      setStatus({ kind: 'error', text: authErrorText(error) });
    }
  };
  const field = (name: keyof typeof fields, id: string, label: string, autoComplete: string) => (
    <>
      <label htmlFor={id}>{label}</label>
      <TextInput id={id} type="password" value={fields[name]} autoComplete={autoComplete} onChange={set(name)} />
    </>
  );
  return (
    <form className="settings-account__form" onSubmit={submit} data-testid="settings-account-password-form">
      {field('current', 'setting-account-current-password', t('settingsPage.account.currentPassword', 'Current password'), 'current-password')}
      {field('next', 'setting-account-new-password', t('settingsPage.account.newPassword', 'New password'), 'new-password')}
      {field('confirm', 'setting-account-confirm-password', t('settingsPage.account.confirmPassword', 'Repeat the new password'), 'new-password')}
      <Button type="submit" loading={status.kind === 'busy'} disabled={!fields.current || !fields.next}>
        {t('settingsPage.account.changePassword', 'Change password')}
      </Button>
      <StatusLine status={status} testId="settings-account-password-status" />
    </form>
  );
}

/** The signed-in account: its name and e-mail, sign-out, and changing the name or the password. */
export function AccountCard({ title }: { title: string }) {
  const { t } = useTranslation();
  const session = useAccountSession();
  const { displayName } = useDisplayName();
  const [signingOut, setSigningOut] = useState(false);
  const known = !!session.user;
  const email = session.user?.email;
  return (
    <SettingsCard id="account" title={title}>
      <div className="settings-account" data-testid="settings-account">
        <div className="settings-account__identity">
          <strong className="ph-no-capture" data-testid="settings-account-name">
            {known ? displayName : t('settingsPage.account.offline', 'Signed in (account details unavailable offline)')}
          </strong>
          {known && email && email !== displayName && <span className="settings-account__email ph-no-capture">{email}</span>}
        </div>
        <Button
          variant="secondary"
          loading={signingOut}
          onClick={() => {
            setSigningOut(true);
            void session.signOut().finally(() => setSigningOut(false));
          }}
        >
          {t('native.auth.signOut', 'Sign out')}
        </Button>
      </div>
      {known && !session.offline && (
        <div className="settings-account__forms">
          <NameForm current={session.user?.full_name ?? ''} />
          <PasswordForm />
        </div>
      )}
    </SettingsCard>
  );
}
