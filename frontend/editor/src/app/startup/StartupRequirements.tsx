import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useQuery } from '@tanstack/react-query';
import { useTranslation } from 'react-i18next';
import type { TFunction } from 'i18next';
import { Button, FormField, Modal, TextInput } from '../kit';
import { useAppConfig } from '../config/AppConfigProvider';
import { withBasePath } from '../basePath';
import { QrCode } from '../../settings/phone/QrCode';
import { showToast } from '../toast/toastBridge';
import { sendAnalyticsChoice, serverMessage, signOutToLogin } from './accountApi';
import { accountService, serverToken } from '../../services/account/accountService';
import { analyticsChoicePending, passwordChangeProblem, requiresMfa, sanitizeMfaCode, type AccountData, type PasswordProblem } from './startupRules';

function Slide({ title, children, footer }: { title: string; children: ReactNode; footer?: ReactNode }) {
  const { t } = useTranslation();
  return (
    <Modal open onClose={() => {}} title={title} disableBackdropClose disableEscapeClose width="md" zIndex={1300} footer={footer} label={t('onboarding.dialogLabel', 'Onboarding')}>
      {children}
    </Modal>
  );
}

function AnalyticsChoice({ onDone }: { onDone: () => void }) {
  const { t } = useTranslation();
  const { refetch } = useAppConfig();
  const [error, setError] = useState<string | null>(null);
  const sending = useRef(false);
  const answer = async (enabled: boolean) => {
    if (sending.current) return;
    sending.current = true;
    setError(null);
    try {
      await sendAnalyticsChoice(enabled);
      await refetch();
      onDone();
    } catch (e) {
      setError(serverMessage(e, 'message', (e as Error)?.message ?? String(e)));
    } finally {
      sending.current = false;
    }
  };
  return (
    <Slide
      title={t('analytics.title', 'Do you want to help make Ludrin Rivor better?')}
      footer={
        <>
          <Button variant="quiet" onClick={() => void answer(false)}>{t('no', 'No')}</Button>
          <Button onClick={() => void answer(true)}>{t('yes', 'Yes')}</Button>
        </>
      }
    >
      <p>{t('analytics.paragraph1', 'Ludrin Rivor can collect anonymous usage statistics to help us understand which features matter.')}</p>
      <p>{t('analytics.paragraph2', 'No documents or personal data are ever collected. You can change this later in the settings.')}</p>
      {error && <p className="startup-slide__error" role="alert">{error}</p>}
    </Slide>
  );
}

function passwordProblemText(t: TFunction, problem: PasswordProblem): string {
  switch (problem) {
    case 'missing':
      return t('firstLogin.allFieldsRequired', 'All fields are required');
    case 'mismatch':
      return t('firstLogin.passwordsDoNotMatch', 'New passwords do not match');
    case 'short':
      return t('firstLogin.passwordTooShort', 'Password must be at least 8 characters');
    default:
      return t('firstLogin.passwordMustBeDifferent', 'New password must be different from current password');
  }
}

function ForcedPasswordChange({ username }: { username: string }) {
  const { t } = useTranslation();
  const [fields, setFields] = useState({ currentPassword: '', newPassword: '', confirmPassword: '' });
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const set = (name: keyof typeof fields) => (e: React.ChangeEvent<HTMLInputElement>) => setFields((f) => ({ ...f, [name]: e.target.value }));
  const submit = async () => {
    // The current password is always asked for: this interface holds no password of its own.
    const problem = passwordChangeProblem(fields, true);
    if (problem) {
      setError(passwordProblemText(t, problem));
      return;
    }
    setBusy(true);
    setError(null);
    try {
      await accountService.changePasswordOnLogin(fields.currentPassword, fields.newPassword, fields.confirmPassword);
      showToast({ alertType: 'success', title: t('firstLogin.passwordChangedSuccess', 'Password changed successfully! Please log in again.') });
      setFields({ currentPassword: '', newPassword: '', confirmPassword: '' });
      setTimeout(signOutToLogin, 1_500);
    } catch (e) {
      setError(serverMessage(e, 'message', t('firstLogin.passwordChangeFailed', 'Failed to change password. Please check your current password.')));
      setBusy(false);
    }
  };
  return (
    <Slide
      title={t('firstLogin.setPasswordTitle', 'Set Your Password')}
      footer={<Button loading={busy} onClick={() => void submit()}>{t('firstLogin.changePassword', 'Change Password')}</Button>}
    >
      <p>{t('firstLogin.mustChangePassword', 'For security reasons, you must change your password on your first login.')}</p>
      <p>
        {t('firstLogin.loggedInAs', 'Logged in as')}: <strong className="ph-no-capture">{username}</strong>
      </p>
      <form className="startup-slide__form" onSubmit={(e) => { e.preventDefault(); void submit(); }}>
        <FormField label={t('firstLogin.currentPassword', 'Current password')}>
          <TextInput type="password" autoComplete="current-password" value={fields.currentPassword} onChange={set('currentPassword')} />
        </FormField>
        <FormField label={t('firstLogin.newPassword', 'New password')}>
          <TextInput type="password" autoComplete="new-password" placeholder={t('firstLogin.newPasswordPlaceholder', 'Enter new password (min 8 characters)')} value={fields.newPassword} onChange={set('newPassword')} />
        </FormField>
        <FormField label={t('firstLogin.confirmPassword', 'Confirm new password')}>
          <TextInput type="password" autoComplete="new-password" value={fields.confirmPassword} onChange={set('confirmPassword')} />
        </FormField>
        <button type="submit" hidden />
      </form>
      {error && <p className="startup-slide__error" role="alert">{error}</p>}
    </Slide>
  );
}

export function MfaSetup({ onDone }: { onDone: () => void }) {
  const { t } = useTranslation();
  const [setup, setSetup] = useState<{ otpauthUri: string; secret: string } | null>(null);
  const [code, setCode] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [done, setDone] = useState(false);
  const succeeded = useRef(false);
  const request = useCallback(async () => {
    setSetup(null);
    setError(null);
    try {
      setSetup(await accountService.requestMfaSetup());
    } catch (e) {
      setError(serverMessage(e, 'error', t('onboarding.mfa.setupFailed', 'Unable to start two-factor setup. Please try again.')));
    }
  }, [t]);
  useEffect(() => {
    void request();
    return () => {
      if (!succeeded.current) void accountService.cancelMfaSetup().catch(() => undefined);
    };
  }, [request]);
  const submit = async () => {
    if (!code) {
      setError(t('onboarding.mfa.codeRequired', 'Enter the authentication code to continue.'));
      return;
    }
    try {
      await accountService.enableMfa(code);
      succeeded.current = true;
      setDone(true);
    } catch (e) {
      setError(serverMessage(e, 'error', t('onboarding.mfa.enableFailed', 'Unable to enable two-factor authentication. Check the code and try again.')));
    }
  };
  return (
    <Slide
      title={t('onboarding.mfa.title', 'Multi-Factor Authentication Setup')}
      footer={
        done ? (
          <Button onClick={onDone}>{t('onboarding.buttons.next', 'Next →')}</Button>
        ) : (
          <>
            <Button variant="quiet" onClick={signOutToLogin}>{t('onboarding.mfa.logout', 'Logout')}</Button>
            <Button variant="secondary" onClick={() => void request()}>{t('onboarding.mfa.regenerate', 'Regenerate QR code')}</Button>
            <Button disabled={code.length !== 6} onClick={() => void submit()}>{t('onboarding.mfa.enable', 'Enable MFA')}</Button>
          </>
        )
      }
    >
      {done ? (
        <p>{t('onboarding.mfa.enabled', 'MFA has been enabled. You can now continue.')}</p>
      ) : (
        <>
          {!setup && !error && <p>{t('onboarding.mfa.generating', 'Generating your QR code…')}</p>}
          <ol>
            <li>{t('onboarding.mfa.step1', 'Open Google Authenticator, Authy, or 1Password.')}</li>
            <li>{t('onboarding.mfa.step2', 'Scan the QR code or enter the setup key below.')}</li>
            <li>{t('onboarding.mfa.step3', 'Enter the 6-digit code from your app.')}</li>
          </ol>
          {setup && (
            <div className="startup-slide__qr">
              <QrCode value={setup.otpauthUri} size={168} />
              <img className="startup-slide__qr-logo" src={withBasePath('/modern-logo/logo192.png')} width={36} height={36} alt="" />
            </div>
          )}
          {setup && (
            <FormField label={t('onboarding.mfa.setupKey', 'Setup key')}>
              <TextInput className="startup-slide__key" readOnly value={setup.secret} />
            </FormField>
          )}
          <FormField label={t('onboarding.mfa.code', 'Authentication code')}>
            <TextInput inputMode="numeric" autoComplete="one-time-code" value={code} onChange={(e) => setCode(sanitizeMfaCode(e.target.value))} />
          </FormField>
        </>
      )}
      {error && <p className="startup-slide__error" role="alert">{error}</p>}
    </Slide>
  );
}

/**
 * What a server with accounts asks before the workbench: the administrator's analytics choice, a forced password
 * change and a required second factor. Renders its children only when nothing is asked.
 */
export function StartupRequirements({ children }: { children: ReactNode }) {
  const { t } = useTranslation();
  const { config, refetch } = useAppConfig();
  const [analyticsAnswered, setAnalyticsAnswered] = useState(false);
  const [mfaDone, setMfaDone] = useState(false);
  const token = serverToken();
  const query = useQuery({
    queryKey: ['startup', 'requirements', token],
    gcTime: 0,
    staleTime: 0,
    retry: false,
    refetchOnMount: 'always',
    // Without a server session there is nobody to ask anything of: the workbench is not held up.
    enabled: token !== null && config?.enableLogin !== false,
    queryFn: async (): Promise<{ account: AccountData; showDefaultCredentials: boolean } | null> => {
      const fresh = ((await refetch()) as { data?: typeof config })?.data ?? config;
      if (fresh?.enableLogin === false || !token) return null;
      const [account, login] = await Promise.all([accountService.getAccountData<AccountData>(), accountService.getLoginPageData<{ showDefaultCredentials?: boolean }>()]);
      if (!account.username || account.username === 'anonymousUser') return null;
      return { account, showDefaultCredentials: login.showDefaultCredentials === true };
    },
  });

  if (token === null || config?.enableLogin === false) return <>{children}</>;
  if (query.isLoading) return null;
  if (query.isError) {
    return (
      <Modal open onClose={() => {}} title={t('common.error', 'Error')} disableBackdropClose disableEscapeClose zIndex={1300}
        footer={<Button onClick={() => void query.refetch()}>{t('common.retry', 'Retry')}</Button>}>
        <p role="alert">{serverMessage(query.error, 'message', (query.error as Error)?.message ?? '')}</p>
      </Modal>
    );
  }
  const data = query.data;
  if (data && analyticsChoicePending(config, analyticsAnswered)) return <AnalyticsChoice onDone={() => setAnalyticsAnswered(true)} />;
  if (data?.account.changeCredsFlag) return <ForcedPasswordChange username={data.account.username ?? ''} />;
  if (data && requiresMfa(data.account) && !mfaDone) return <MfaSetup onDone={() => setMfaDone(true)} />;
  return <>{children}</>;
}
