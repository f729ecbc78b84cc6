import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from 'react';
import {
  preferencesService as defaultService,
  type PreferenceName,
  type PreferencesService,
  type UserPreferences,
} from './preferencesService';

export interface PreferencesContextValue {
  preferences: UserPreferences;
  updatePreference: <K extends PreferenceName>(name: K, value: UserPreferences[K]) => void;
  resetPreferences: () => void;
  updateServerDefaults: (defaults: Partial<UserPreferences>) => void;
}

const PreferencesContext = createContext<PreferencesContextValue | null>(null);

export function PreferencesProvider({
  children,
  service = defaultService,
}: {
  children: ReactNode;
  service?: PreferencesService;
}) {
  const [preferences, setPreferences] = useState<UserPreferences>(() => service.getAllPreferences());

  const updatePreference = useCallback(
    <K extends PreferenceName>(name: K, value: UserPreferences[K]) => {
      service.setPreference(name, value);
      setPreferences((previous) => (previous[name] === value ? previous : { ...previous, [name]: value }));
    },
    [service],
  );

  const resetPreferences = useCallback(() => {
    service.clearAllPreferences();
    setPreferences(service.getAllPreferences());
  }, [service]);

  const updateServerDefaults = useCallback(
    (defaults: Partial<UserPreferences>) => {
      service.setServerDefaults(defaults);
      setPreferences(service.getAllPreferences());
    },
    [service],
  );

  const value = useMemo(
    () => ({ preferences, updatePreference, resetPreferences, updateServerDefaults }),
    [preferences, updatePreference, resetPreferences, updateServerDefaults],
  );
  return <PreferencesContext.Provider value={value}>{children}</PreferencesContext.Provider>;
}

export function usePreferences(): PreferencesContextValue {
  const value = useContext(PreferencesContext);
  if (!value) throw new Error('usePreferences must be used within a PreferencesProvider');
  return value;
}
