import { lazy, Suspense, useEffect, useRef, type ReactNode } from 'react';
import { useLocation } from 'react-router';
import { FullPageLoader } from './FullPageLoader';
import { useBanner } from './BannerProvider';
import { useEngineWarmupTriggers } from './useEngineWarmupTriggers';
import { Onboarding } from './onboarding/providers';
import { startViewerAhead } from './boot/launchWarmup';
import { NavigationWarningDialog } from '../workbench/providers';
import Workbench from '../workbench/Workbench';
import { QuickAccessRail } from '../workbench/chrome/QuickAccessRail';
import { SETTINGS_ORIGIN_KEY } from '../settings/settingsSections';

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


function useSettingsOrigin(pathname: string, search: string) {
  const previous = useRef<string | null>(null);
  useEffect(() => {
    const from = previous.current;
    previous.current = pathname + search;
    if (pageKindFor(pathname) !== 'settings' || from === null || pageKindFor(from) === 'settings') return;
    try {
      sessionStorage.setItem(SETTINGS_ORIGIN_KEY, from);
    } catch {
      // without session storage the settings close to the workbench
    }
  }, [pathname, search]);
}

function Page() {
  // The router's base name already takes the base path off.
  const { pathname, search } = useLocation();
  useSettingsOrigin(pathname, search);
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
  useEngineWarmupTriggers(startViewerAhead);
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
