import type { i18n as I18n } from 'i18next';
import { createI18n } from './i18n';
import {
  LanguagePriority,
  applyServerLanguages as applyServerLanguagesTo,
  setLanguageByPriority as setLanguageByPriorityOn,
} from './languagePriority';

/** The application's translation instance, also published on the page as "i18next". */
const i18n = createI18n();
(globalThis as unknown as { i18next: I18n }).i18next = i18n;

export default i18n;
export { LanguagePriority };

/** The one way the language changes after start; the settings page passes LanguagePriority.User. */
export function setLanguageByPriority(code: string, priority: LanguagePriority): boolean {
  return setLanguageByPriorityOn(i18n, code, priority);
}

/** Applies the server's offered languages and default language. */
export function applyServerLanguages(languages: readonly string[] | null | undefined, defaultLocale?: string | null): void {
  applyServerLanguagesTo(i18n, languages, defaultLocale);
}
