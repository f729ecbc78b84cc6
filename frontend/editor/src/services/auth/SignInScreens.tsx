import { useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { openExternalTab } from '../../desktop/openExternalTab';
import { AuthCheckbox, AuthField, AuthFrame, AuthNotice } from './AuthFrame';
import { forgotPassword, register, resendVerification, signIn } from './session';
import { TrainingApiError, authErrorText } from './trainingApi';
import { privacyPageUrl, termsPageUrl } from './trainingConfig';

type Screen = { name: 'sign-in' } | { name: 'register' } | { name: 'check-email'; email: string } | { name: 'forgot' };

function openPage(url: string | null) {
  if (url) openExternalTab(url);
}

/** Links to the service's terms and privacy pages, opened outside the app. */
export function LegalLinks() {
  const { t } = useTranslation();
  return (
    <div className="tesk-auth__links">
      <button type="button" className="tesk-auth__link" onClick={() => openPage(termsPageUrl())}>
        {t('native.auth.readTerms', 'Read the terms')}
      </button>
      <button type="button" className="tesk-auth__link" onClick={() => openPage(privacyPageUrl())}>
        {t('native.auth.readPrivacy', 'Read the privacy policy')}
      </button>
    </div>
  );
}

function SignInForm({ go }: { go: (screen: Screen) => void }) {
  const { t } = useTranslation();
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<{ text: string; verify: boolean } | null>(null);
  const [resentTo, setResentTo] = useState<string | null>(null);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setBusy(true);
    setError(null);
    setResentTo(null);
    try {
      await signIn(email, password);
    } catch (failure) {
      setError({ text: authErrorText(failure), verify: failure instanceof TrainingApiError && failure.code === 'verify_email' });
      setBusy(false);
    }
  };
  const resend = async () => {
    const address = email.trim();
    await resendVerification(address).catch(() => {});
    setResentTo(address);
  };

  return (
    <AuthFrame
      title={t('native.auth.signInTitle', 'Sign in')}
      lead={t('native.auth.signInLead', 'Use your Quillmont training account.')}
    >
      {error && <AuthNotice error>{error.text}</AuthNotice>}
      {error?.verify && (
        <div className="tesk-auth__actions">
          <button type="button" className="tesk-auth__button tesk-auth__button--quiet" onClick={resend}>
            {t('native.auth.resendVerification', 'Send the confirmation email again')}
          </button>
        </div>
      )}
      {resentTo !== null && (
        <AuthNotice>{t('native.auth.verificationSent', 'We sent a new confirmation link to {{email}}.', { email: resentTo })}</AuthNotice>
      )}
      <form className="tesk-auth__form" onSubmit={submit}>
        <AuthField name="email" type="email" autoComplete="email" label={t('native.auth.email', 'Email address')} value={email} onChange={setEmail} />
        <AuthField
          name="password"
          type="password"
          autoComplete="current-password"
          label={t('native.auth.password', 'Password')}
          value={password}
          onChange={setPassword}
        />
        <div className="tesk-auth__actions">
          <button type="submit" className="tesk-auth__button" disabled={busy || email.trim() === '' || password === ''}>
            {t('native.auth.signIn', 'Sign in')}
          </button>
        </div>
      </form>
      <div className="tesk-auth__links">
        <button type="button" className="tesk-auth__link" onClick={() => go({ name: 'register' })}>
          {t('native.auth.createAccount', 'Create an account')}
        </button>
        <button type="button" className="tesk-auth__link" onClick={() => go({ name: 'forgot' })}>
          {t('native.auth.forgotPassword', 'Forgot password')}
        </button>
      </div>
      <p className="tesk-auth__footnote">
        {t('native.auth.localNote', 'Your PDFs are processed on this computer and never sent to the account service.')}
      </p>
    </AuthFrame>
  );
}

function RegisterForm({ go }: { go: (screen: Screen) => void }) {
  const { t } = useTranslation();
  const [fullName, setFullName] = useState('');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [referral, setReferral] = useState('');
  const [agree, setAgree] = useState(false);
  const [newsletter, setNewsletter] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const ready = fullName.trim() !== '' && email.includes('@') && password.length >= 8 && agree && !busy;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!ready) return;
    setBusy(true);
    setError(null);
    const address = email.trim();
    try {
      await register({
        fullName: fullName.trim(),
        email: address,
        password,
        agreeTerms: agree,
        newsletter,
        referralCode: referral.trim() || undefined,
      });
      go({ name: 'check-email', email: address });
    } catch (failure) {
      setError(authErrorText(failure));
      setBusy(false);
    }
  };

  return (
    <AuthFrame
      title={t('native.auth.registerTitle', 'Create an account')}
      lead={t('native.auth.registerLead', 'A free training account signs you in to Ludrin Rivor.')}
    >
      {error && <AuthNotice error>{error}</AuthNotice>}
      <form className="tesk-auth__form" onSubmit={submit}>
        <AuthField name="fullName" autoComplete="name" label={t('native.auth.fullName', 'Full name')} value={fullName} onChange={setFullName} />
        <AuthField name="email" type="email" autoComplete="email" label={t('native.auth.email', 'Email address')} value={email} onChange={setEmail} />
        <AuthField
          name="password"
          type="password"
          autoComplete="new-password"
          label={t('native.auth.newPassword', 'Password (at least 8 characters)')}
          value={password}
          onChange={setPassword}
          invalid={password.length > 0 && password.length < 8}
        />
        <AuthField name="referralCode" label={t('native.auth.referralCode', 'Referral code (optional)')} value={referral} onChange={setReferral} />
        <AuthCheckbox
          name="agreeTerms"
          checked={agree}
          onChange={setAgree}
          label={t('native.auth.agreeTerms', 'I agree to the Terms and Conditions and have read the Privacy Policy.')}
        />
        <LegalLinks />
        <AuthCheckbox
          name="newsletter"
          checked={newsletter}
          onChange={setNewsletter}
          label={t('native.auth.newsletter', 'Email me about new courses and classes. I can unsubscribe at any time.')}
        />
        <div className="tesk-auth__actions">
          <button type="submit" className="tesk-auth__button" disabled={!ready}>
            {t('native.auth.register', 'Create account')}
          </button>
          <button type="button" className="tesk-auth__button tesk-auth__button--quiet" onClick={() => go({ name: 'sign-in' })}>
            {t('native.auth.backToSignIn', 'Back to sign in')}
          </button>
        </div>
      </form>
    </AuthFrame>
  );
}

function CheckEmail({ email, go }: { email: string; go: (screen: Screen) => void }) {
  const { t } = useTranslation();
  const [sent, setSent] = useState(false);
  const [sending, setSending] = useState(false);
  const again = async () => {
    setSending(true);
    await resendVerification(email).catch(() => {});
    setSent(true);
  };
  return (
    <AuthFrame
      title={t('native.auth.checkEmailTitle', 'Check your email')}
      lead={t(
        'native.auth.checkEmailLead',
        'We sent a confirmation link to {{email}}. Open it to activate your account, then sign in.',
        { email },
      )}
    >
      <div className="tesk-auth__actions">
        <button type="button" className="tesk-auth__button" onClick={() => go({ name: 'sign-in' })}>
          {t('native.auth.confirmedSignIn', "I've confirmed. Sign in")}
        </button>
        <button type="button" className="tesk-auth__button tesk-auth__button--quiet" disabled={sent || sending} onClick={again}>
          {sent ? t('native.auth.sentAgain', 'Sent again') : t('native.auth.sendAgain', 'Send the email again')}
        </button>
      </div>
      <p className="tesk-auth__footnote">{t('native.auth.checkSpam', "Can't find it? Check your spam or promotions folder.")}</p>
    </AuthFrame>
  );
}

function ForgotForm({ go }: { go: (screen: Screen) => void }) {
  const { t } = useTranslation();
  const [email, setEmail] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [sentTo, setSentTo] = useState<string | null>(null);
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!email.includes('@') || busy) return;
    const address = email.trim();
    setBusy(true);
    setError(null);
    try {
      await forgotPassword(address);
      setSentTo(address);
    } catch (failure) {
      setError(authErrorText(failure));
    } finally {
      setBusy(false);
    }
  };
  const back = (
    <button type="button" className="tesk-auth__button tesk-auth__button--quiet" onClick={() => go({ name: 'sign-in' })}>
      {t('native.auth.backToSignIn', 'Back to sign in')}
    </button>
  );
  return (
    <AuthFrame
      title={t('native.auth.forgotTitle', 'Reset your password')}
      lead={t('native.auth.forgotLead', "Enter your email and we'll send you a link to choose a new password.")}
    >
      {sentTo !== null ? (
        <>
          <AuthNotice>
            {t('native.auth.resetSent', 'If an account uses {{email}}, a reset link is on its way. The link opens in your browser.', {
              email: sentTo,
            })}
          </AuthNotice>
          <div className="tesk-auth__actions">{back}</div>
        </>
      ) : (
        <>
          {error && <AuthNotice error>{error}</AuthNotice>}
          <form className="tesk-auth__form" onSubmit={submit}>
            <AuthField name="email" type="email" autoComplete="email" label={t('native.auth.email', 'Email address')} value={email} onChange={setEmail} />
            <div className="tesk-auth__actions">
              <button type="submit" className="tesk-auth__button" disabled={!email.includes('@') || busy}>
                {t('native.auth.sendResetLink', 'Send reset link')}
              </button>
              {back}
            </div>
          </form>
        </>
      )}
    </AuthFrame>
  );
}

/** The sign-in screens, one at a time, starting with sign-in. */
export function SignInScreens() {
  const [screen, setScreen] = useState<Screen>({ name: 'sign-in' });
  switch (screen.name) {
    case 'register':
      return <RegisterForm go={setScreen} />;
    case 'check-email':
      return <CheckEmail email={screen.email} go={setScreen} />;
    case 'forgot':
      return <ForgotForm go={setScreen} />;
    default:
      return <SignInForm go={setScreen} />;
  }
}
