import { useEffect, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { FullPageLoader } from '../../app/FullPageLoader';
import { PreferencesProvider } from '../../app/preferences/PreferencesProvider';
import { ThemeProvider } from '../../app/theme/ThemeProvider';
import { NativeTitleBar } from '../../desktop/NativeTitleBar';
import { BackendStatusMarker } from '../../desktop/useBackendStatus';
import { refreshSession } from './session';
import { SignInScreens } from './SignInScreens';
import { TermsScreen } from './TermsScreen';
import { useAccountSession, useSignInSession } from './useAccountSession';

/** Opens the application only for a signed-in account; shows the sign-in screens otherwise. */
export function SignInGate({ children }: { children?: ReactNode }) {
  const session = useSignInSession();
  useEffect(() => {
    void refreshSession();
  }, []);

  if (session.status === 'signed-in') {
    return (
      <NativeTitleBar>
        <BackendStatusMarker />
        {children}
      </NativeTitleBar>
    );
  }
  return (
    <PreferencesProvider>
      <ThemeProvider>
        <NativeTitleBar>
          <div data-testid="sign-in-gate" data-session={session.status}>
            {session.status === 'checking' ? <FullPageLoader /> : session.status === 'terms' ? <TermsScreen /> : <SignInScreens />}
          </div>
        </NativeTitleBar>
      </ThemeProvider>
    </PreferencesProvider>
  );
}

/** The settings page's line for a session whose details the service could not give. */
export function SignedInOfflineNote() {
  const { t } = useTranslation();
  const { offline } = useAccountSession();
  if (!offline) return null;
  return <span>{t('native.auth.signedInOffline', 'Signed in (account details unavailable offline)')}</span>;
}
