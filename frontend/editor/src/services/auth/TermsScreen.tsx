import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { AuthFrame, AuthNotice } from './AuthFrame';
import { LegalLinks } from './SignInScreens';
import { acceptTerms, signOut } from './session';
import { authErrorText } from './trainingApi';

/** Asks a signed-in user to accept changed terms before the app opens. */
export function TermsScreen() {
  const { t } = useTranslation();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const accept = async () => {
    setBusy(true);
    setError(null);
    try {
      await acceptTerms();
    } catch (failure) {
      setError(authErrorText(failure));
      setBusy(false);
    }
  };
  const leave = async () => {
    setBusy(true);
    await signOut();
  };
  return (
    <AuthFrame
      title={t('native.auth.termsTitle', 'Updated terms')}
      lead={t('native.auth.termsLead', 'The training terms and conditions changed. Read and accept them to keep using your account.')}
    >
      {error && <AuthNotice error>{error}</AuthNotice>}
      <LegalLinks />
      <div className="tesk-auth__actions">
        <button type="button" className="tesk-auth__button" disabled={busy} onClick={accept}>
          {t('native.auth.acceptTerms', 'I accept')}
        </button>
        <button type="button" className="tesk-auth__button tesk-auth__button--quiet" disabled={busy} onClick={leave}>
          {t('native.auth.signOut', 'Sign out')}
        </button>
      </div>
    </AuthFrame>
  );
}
