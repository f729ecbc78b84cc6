import { useCallback, useState } from 'react';
import { MobileUploadModal } from './MobileUploadModal';

/** The "Upload from Mobile" dialog for one place of the workbench: received files go to `onFiles`. */
export function useMobileUploadDialog(onFiles: (files: File[]) => void | Promise<void>) {
  const [open, setOpen] = useState(false);
  const openMobileUpload = useCallback(() => setOpen(true), []);
  const mobileUploadModal = <MobileUploadModal opened={open} onClose={() => setOpen(false)} onFilesReceived={onFiles} />;
  return { openMobileUpload, mobileUploadModal };
}
