import i18next, { type i18n as I18n } from 'i18next';
import LanguageDetector from 'i18next-browser-languagedetector';
import { initReactI18next } from 'react-i18next';
import { withBasePath } from '../basePath';
import { FALLBACK_LANGUAGE, SUPPORTED_LANGUAGE_CODES, isRtlLanguage, normalizeDetectedLanguage } from './languages';
import { LANGUAGE_STORAGE_KEY, rememberDetectedLanguage } from './languagePriority';
import { TomlBackend, type TomlBackendOptions } from './tomlBackend';

export const TRANSLATION_LOAD_PATH = 'locales/{{lng}}/translation.toml';

/** Keeps the page's direction and language attributes in step with the language. */
export function applyDocumentLanguage(language: string, root: HTMLElement = document.documentElement): void {
  root.setAttribute('dir', isRtlLanguage(language) ? 'rtl' : 'ltr');
  root.setAttribute('lang', language);
}

/** Builds and starts (synchronously) an i18next instance reading the TOML files. */
export function createI18n(options: { backend?: TomlBackendOptions } = {}): I18n {
  const instance = i18next.createInstance();
  instance.on('languageChanged', (language) => applyDocumentLanguage(language));
  instance
    .use(TomlBackend)
    .use(LanguageDetector)
    .use(initReactI18next)
    .init({
      initAsync: false,
      fallbackLng: FALLBACK_LANGUAGE,
      supportedLngs: [...SUPPORTED_LANGUAGE_CODES],
      nonExplicitSupportedLngs: false,
      load: 'currentOnly',
      ns: ['translation'],
      defaultNS: 'translation',
      interpolation: { escapeValue: false },
      returnNull: false,
      react: { useSuspense: false },
      backend: {
        loadPath: (language: string) => withBasePath(TRANSLATION_LOAD_PATH.replace('{{lng}}', language)),
        ...options.backend,
      },
      detection: {
        order: ['localStorage', 'navigator', 'htmlTag'],
        lookupLocalStorage: LANGUAGE_STORAGE_KEY,
        caches: [],
        convertDetectedLanguage: normalizeDetectedLanguage,
      },
    });
  // The language is known at once; lay the page out for it before its translations arrive.
  if (instance.language) applyDocumentLanguage(instance.language);
  if (instance.isInitialized) rememberDetectedLanguage(instance);
  else instance.on('initialized', () => rememberDetectedLanguage(instance));
  return instance;
}

/** Resolves once the instance has started (its first language loaded or failed). */
export function whenI18nReady(instance: I18n): Promise<void> {
  return new Promise((resolve) => {
    if (instance.isInitialized) resolve();
    else instance.on('initialized', () => resolve());
  });
}
