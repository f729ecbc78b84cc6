import { useCallback, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppConfig } from '../../app/config/AppConfigProvider';
import { googleDriveConfigFrom } from './googleDriveConfig';
import type { PickerOptions } from './googleDrivePickerService';

/** The Drive import for a screen: whether it is on, and a picker that never throws (failures land in `error`). */
export function useGoogleDrivePicker() {
  const { t } = useTranslation();
  const { config } = useAppConfig();
  const driveConfig = useMemo(() => googleDriveConfigFrom(config), [config]);
  const [isLoading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const openPicker = useCallback(
    async (options: PickerOptions = {}): Promise<File[]> => {
      if (!driveConfig) {
        setError(t('googleDrive.notConfigured', 'Google Drive is not configured'));
        return [];
      }
      setLoading(true);
      setError(null);
      try {
        // The picker's loader comes with the first use: most sessions never open it.
        const { googleDrivePickerService } = await import('./googleDrivePickerService');
        if (!googleDrivePickerService.isInitialized) await googleDrivePickerService.initialize(driveConfig);
        return await googleDrivePickerService.openPicker({ multiple: true, ...options });
      } catch (failure) {
        console.error('Google Drive picker error:', failure);
        setError((failure as Error)?.message || t('googleDrive.openFailed', 'Failed to open Google Drive picker'));
        return [];
      } finally {
        setLoading(false);
      }
    },
    [driveConfig, t],
  );

  return { isEnabled: driveConfig !== null, isLoading, error, clearError: useCallback(() => setError(null), []), openPicker };
}
