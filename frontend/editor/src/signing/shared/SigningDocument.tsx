// The workspace's document: the viewer shows it, and the viewer's signature previews draw the marks of the overlay.
import { lazy, Suspense } from 'react';
import { useTranslation } from 'react-i18next';
import { useSigningOverlay } from './SigningOverlayProvider';

const OverlayViewer = lazy(() => import('../../viewer/host/OverlayViewer'));

export function SigningDocument({ name }: { name?: string }) {
  const { t } = useTranslation();
  const { overlay } = useSigningOverlay();
  const file = overlay?.file ?? null;
  if (!file) return <div className="shared-sign__preview-empty">{t('sharedSign.previewUnavailable', 'Document preview unavailable')}</div>;
  return (
    <Suspense fallback={<div className="viewer-message">{t('viewer.loadingEngine', 'Loading PDF Engine...')}</div>}>
      <div className="shared-sign__document" data-testid="signing-document" data-mode={overlay?.mode ?? 'view'}>
        <OverlayViewer file={file} name={name} />
      </div>
    </Suspense>
  );
}
