import { lazy, Suspense, useCallback, useState } from 'react';

// The dialog (with its transfer session and QR code) loads when it is first opened.
const MobileUploadModal = lazy(() => import('./MobileUploadModal').then((m) => ({ default: m.MobileUploadModal })));

/** The "Upload from Mobile" dialog for one place of the workbench: received files go to `onFiles`. */
export function useMobileUploadDialog(onFiles: (files: File[]) => void | Promise<void>) {
  const [open, setOpen] = useState(false);
  const [used, setUsed] = useState(false);
  const openMobileUpload = useCallback(() => {
    setUsed(true);
    setOpen(true);
  }, []);
  const mobileUploadModal = used ? (
    <Suspense fallback={null}>
      <MobileUploadModal opened={open} onClose={() => setOpen(false)} onFilesReceived={onFiles} />
    </Suspense>
  ) : null;
  return { openMobileUpload, mobileUploadModal };
}
