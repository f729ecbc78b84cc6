import { Suspense, type ReactNode } from 'react';
import { AppChromeProvider } from './AppChromeContext';
import { FullPageLoader } from './FullPageLoader';
import { DesktopTitleBar } from '../desktop/seams';
import { QuickAccessRail } from '../workbench/providers';

/** The application frame: title bar, the quick-navigation rail and the routed content. */
export function AppFrame({ children }: { children: ReactNode }) {
  return (
    <AppChromeProvider>
      <DesktopTitleBar />
      <div className="app-frame">
        <QuickAccessRail />
        <div className="app-frame__content">
          <Suspense fallback={<FullPageLoader />}>{children}</Suspense>
        </div>
      </div>
    </AppChromeProvider>
  );
}
