import { useEffect } from 'react';
import { useAppConfig } from '../config/AppConfigProvider';
import { usePreferences } from '../preferences/PreferencesProvider';

/** Hands the server's preference defaults to the preferences whenever the configuration changes. */
export function ServerDefaultsSync() {
  const { config } = useAppConfig();
  const { updateServerDefaults } = usePreferences();
  useEffect(() => {
    updateServerDefaults({
      hideUnavailableTools: config?.defaultHideUnavailableTools ?? false,
      hideUnavailableConversions: config?.defaultHideUnavailableConversions ?? false,
    });
  }, [config, updateServerDefaults]);
  return null;
}
