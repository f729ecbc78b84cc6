import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppConfig } from '../config/AppConfigProvider';
import { applyServerLanguages } from '../i18n/languagePriority';

/** Applies the server's offered languages and default once its configuration is loaded. */
export function LanguageSync() {
  const { config } = useAppConfig();
  const { i18n } = useTranslation();
  const languages = config?.languages;
  const defaultLocale = config?.defaultLocale;
  useEffect(() => {
    if (!config) return;
    applyServerLanguages(i18n, Array.isArray(languages) ? languages : null, defaultLocale ?? null);
  }, [config, i18n, languages, defaultLocale]);
  return null;
}
