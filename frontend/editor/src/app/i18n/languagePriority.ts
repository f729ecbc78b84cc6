import type { i18n as I18n } from 'i18next';
import { FALLBACK_LANGUAGE, SUPPORTED_LANGUAGE_CODES, normalizeLanguage } from './languages';

/** How strongly a language choice holds; a change needs at least the stored priority. */
export enum LanguagePriority {
  Fallback = 0,
  Browser = 1,
  ServerDefault = 2,
  User = 3,
}

export const LANGUAGE_STORAGE_KEY = 'i18nextLng';
export const LANGUAGE_SOURCE_STORAGE_KEY = 'i18nextLng-source';

function storage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

export function getStoredPriority(): LanguagePriority | null {
  const raw = storage()?.getItem(LANGUAGE_SOURCE_STORAGE_KEY);
  if (raw == null) return null;
  const value = Number(raw);
  return Number.isInteger(value) && value >= LanguagePriority.Fallback && value <= LanguagePriority.User
    ? (value as LanguagePriority)
    : null;
}

function storeChoice(code: string, priority: LanguagePriority): void {
  try {
    storage()?.setItem(LANGUAGE_STORAGE_KEY, code);
    storage()?.setItem(LANGUAGE_SOURCE_STORAGE_KEY, String(priority));
  } catch (error) {
    console.warn('Could not remember the language choice', error);
  }
}

/** The one way the language changes after start. Answers whether the choice was taken. */
export function setLanguageByPriority(i18n: I18n, code: string, priority: LanguagePriority): boolean {
  const stored = getStoredPriority() ?? LanguagePriority.Fallback;
  if (priority < stored) return false;
  const normalized = normalizeLanguage(code);
  if (normalized !== normalizeLanguage(i18n.language ?? '')) void i18n.changeLanguage(normalized);
  storeChoice(normalized, priority);
  return true;
}

/** Remembers the language detected at start when nothing was chosen before. */
export function rememberDetectedLanguage(i18n: I18n): void {
  if (getStoredPriority() !== null) return;
  const detected = i18n.resolvedLanguage ?? i18n.language;
  if (detected) storeChoice(normalizeLanguage(detected), LanguagePriority.Browser);
}

/** Narrows the offered languages and the fallback to what the server allows, and applies its default. */
export function applyServerLanguages(
  i18n: I18n,
  languages: readonly string[] | null | undefined,
  defaultLocale: string | null | undefined,
): void {
  const normalizedDefault = defaultLocale ? normalizeLanguage(defaultLocale) : null;
  const serverDefault =
    normalizedDefault && SUPPORTED_LANGUAGE_CODES.includes(normalizedDefault) ? normalizedDefault : null;

  if (!languages || languages.length === 0) {
    if (serverDefault) setLanguageByPriority(i18n, serverDefault, LanguagePriority.ServerDefault);
    return;
  }

  const allowed = [...new Set(languages.map(normalizeLanguage))].filter((c) => SUPPORTED_LANGUAGE_CODES.includes(c));
  if (allowed.length === 0) return;

  const fallback =
    serverDefault && allowed.includes(serverDefault)
      ? serverDefault
      : allowed.includes(FALLBACK_LANGUAGE)
        ? FALLBACK_LANGUAGE
        : allowed[0];
  // i18next reads these options at lookup time; "cimode" stays available for debugging.
  i18n.options.supportedLngs = [...allowed, 'cimode'];
  i18n.options.fallbackLng = fallback;
  void i18n.loadLanguages(fallback);

  const current = normalizeLanguage(i18n.language ?? '');
  if (!allowed.includes(current)) setLanguageByPriority(i18n, fallback, LanguagePriority.ServerDefault);
  else if (serverDefault) setLanguageByPriority(i18n, serverDefault, LanguagePriority.ServerDefault);
}
