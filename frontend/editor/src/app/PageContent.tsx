import { lazy, Suspense, type ReactNode } from 'react';
import { useLocation } from 'react-router';
import { FullPageLoader } from './FullPageLoader';
import { useBanner } from './BannerProvider';
import { useEngineWarmupTriggers } from './useEngineWarmupTriggers';
import { Onboarding } from './onboarding/providers';
import { startPdfEngineDownload } from '../documents/pdfEngineWarmup';
import { NavigationWarningDialog } from '../workbench/providers';
import Workbench from '../workbench/Workbench';
import { QuickAccessRail } from '../workbench/chrome/QuickAccessRail';

const SettingsPage = lazy(() => import('../settings/SettingsPage'));
const ManualPage = lazy(() => import('../settings/manual/ManualPage'));

export type PageKind = 'settings' | 'docs' | 'workbench';

/** Which page a path (without the base) shows. */
export function pageKindFor(path: string): PageKind {
  if (path.startsWith('/settings')) return 'settings';
  if (path.startsWith('/docs')) return 'docs';
  return 'workbench';
}

/** The settings page and the manual keep the quick-navigation rail at their left edge, as the workbench does. */
function RailedPage({ children }: { children: ReactNode }) {
  return (
    <div className="railed-page" data-testid="railed-page">
      <QuickAccessRail />
      <div className="railed-page__content">
        <Suspense fallback={<FullPageLoader />}>{children}</Suspense>
      </div>
    </div>
  );
}

function Page() {
  // The router's base name already takes the base path off.
  const { pathname } = useLocation();
  switch (pageKindFor(pathname)) {
    case 'settings':
      return (
        <RailedPage>
          <SettingsPage />
        </RailedPage>
      );
    case 'docs':
      return (
        <RailedPage>
          <ManualPage />
        </RailedPage>
      );
    default:
      return <Workbench />;
  }
}

/** The page body: the current banner above the routed page, which takes the remaining height. */
export function PageContent() {
  const { banner } = useBanner();
  useEngineWarmupTriggers(startPdfEngineDownload);
  return (
    <>
      <div
        className="page-body"
        style={{ display: 'flex', flexDirection: 'column', height: 'var(--titlebar-body-h, 100dvh)' }}
      >
        {banner}
        <div style={{ flex: 1, minHeight: 0 }}>
          <Suspense fallback={<FullPageLoader />}>
            <Page />
          </Suspense>
        </div>
      </div>
      <NavigationWarningDialog />
      <Onboarding />
    </>
  );
}
