import { useCallback, useEffect } from 'react';
import { useFileManagement } from '../../documents/fileContext/hooks';
import { showToast } from '../../app/toast/toastBridge';
import { useGoogleDrivePicker } from './useGoogleDrivePicker';

/** Opens the Drive picker and adds the picked files to the workbench; undefined while the import is off. */
export function useDriveImport(): (() => void) | undefined {
  const drive = useGoogleDrivePicker();
  const { addFiles } = useFileManagement();
  const open = useCallback(async () => {
    const files = await drive.openPicker({ multiple: true });
    if (files.length > 0) await addFiles(files);
  }, [drive, addFiles]);
  // The picker reports its failures through the hook; the workbench shows them as a toast.
  const { error, clearError } = drive;
  useEffect(() => {
    if (!error) return;
    showToast({ alertType: 'error', title: error, id: 'google-drive-error' });
    clearError();
  }, [error, clearError]);
  return drive.isEnabled ? () => void open() : undefined;
}
