import { lazy, Suspense } from 'react';
import { Route, Routes } from 'react-router';
import { AppFrame } from './AppFrame';
import { AppProviders } from './AppProviders';
import { FullPageLoader } from './FullPageLoader';
import { PageContent } from './PageContent';
import { StartupGates } from './startup/StartupGates';
import { PreferencesProvider } from './preferences/PreferencesProvider';
import { ThemeProvider } from './theme/ThemeProvider';

const MobileScannerPage = lazy(() => import('../settings/phone/MobileScannerPage'));
const MobileSignPage = lazy(() => import('../settings/phone/MobileSignPage'));

/** The phone pages live outside the workbench's providers, with only preferences and theme. */
function PhonePage({ children }: { children: React.ReactNode }) {
  return (
    <PreferencesProvider>
      <ThemeProvider>{children}</ThemeProvider>
    </PreferencesProvider>
  );
}

export function AppRoutes() {
  return (
    <Suspense fallback={<FullPageLoader />}>
      <Routes>
        <Route path="/mobile-scanner" element={<PhonePage><MobileScannerPage /></PhonePage>} />
        <Route path="/mobile-sign" element={<PhonePage><MobileSignPage /></PhonePage>} />
        <Route
          path="*"
          element={
            <AppFrame>
              <AppProviders>
                <StartupGates>
                  <PageContent />
                </StartupGates>
              </AppProviders>
            </AppFrame>
          }
        />
      </Routes>
    </Suspense>
  );
}
