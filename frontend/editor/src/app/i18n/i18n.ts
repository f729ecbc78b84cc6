import i18next, { type i18n as I18n } from 'i18next';
import LanguageDetector from 'i18next-browser-languagedetector';
import { initReactI18next } from 'react-i18next';
import { withBasePath } from '../basePath';
import { FALLBACK_LANGUAGE, SUPPORTED_LANGUAGE_CODES, isRtlLanguage, normalizeDetectedLanguage } from './languages';
import {
  LANGUAGE_STORAGE_KEY,
  LanguagePriority,
  applyServerLanguages as applyServerLanguagesTo,
  rememberDetectedLanguage,
  setLanguageByPriority as setLanguageByPriorityOn,
} from './languagePriority';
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
  if (instance.isInitialized) rememberDetectedLanguage(instance);
  else instance.on('initialized', () => rememberDetectedLanguage(instance));
  return instance;
}

const i18n = createI18n();
(globalThis as unknown as { i18next: I18n }).i18next = i18n;

export default i18n;

export function setLanguageByPriority(code: string, priority: LanguagePriority): boolean {
  return setLanguageByPriorityOn(i18n, code, priority);
}

export function applyServerLanguages(languages: readonly string[] | null | undefined, defaultLocale?: string | null) {
  applyServerLanguagesTo(i18n, languages, defaultLocale);
}

export { LanguagePriority };
