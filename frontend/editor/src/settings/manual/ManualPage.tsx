import { lazy, Suspense } from 'react';
import { FullPageLoader } from '../../app/FullPageLoader';

const DeveloperDocs = lazy(() => import('./DeveloperDocs'));

/** The "/docs" page: the manual, loaded when first opened. */
export default function ManualPage() {
  return (
    <main className="manual-page" data-testid="manual-page">
      <Suspense fallback={<FullPageLoader />}>
        <DeveloperDocs />
      </Suspense>
    </main>
  );
}
