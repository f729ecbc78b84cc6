import { useCallback, useSyncExternalStore } from 'react';

// The editor's spell-check preference: on or off, and the dictionary language ("auto" follows the
// interface language). Kept in local storage; a damaged value reads as the default.

export const SPELLCHECK_STORAGE_KEY = 'vantorel.pdfTextEditor.spellcheck';

export interface SpellcheckPreference {
  enabled: boolean;
  lang: string;
}

export const DEFAULT_SPELLCHECK: SpellcheckPreference = { enabled: false, lang: 'auto' };

/** The dictionaries offered, "auto" first. */
export const DICTIONARY_LANGUAGES = ['auto', 'en-US', 'en-GB', 'de', 'fr', 'es', 'it', 'pt', 'ar', 'hi'] as const;

/** A language tag of the usual shape: 2 to 8 letters, then subtags of 1 to 8 letters or digits. */
export const isLanguageTag = (value: string): boolean => /^[A-Za-z]{2,8}(-[A-Za-z0-9]{1,8})*$/.test(value);

export function parseSpellcheck(raw: string | null): SpellcheckPreference {
  let value: unknown;
  try {
    value = raw ? JSON.parse(raw) : null;
  } catch {
    return DEFAULT_SPELLCHECK;
  }
  if (!value || typeof value !== 'object') return DEFAULT_SPELLCHECK;
  const { enabled, lang } = value as { enabled?: unknown; lang?: unknown };
  return {
    enabled: enabled === true,
    lang: typeof lang === 'string' && (lang === 'auto' || isLanguageTag(lang)) ? lang : 'auto',
  };
}

/** The language a text box is checked in. */
export const spellcheckLanguage = (pref: SpellcheckPreference, interfaceLanguage: string): string =>
  pref.lang === 'auto' ? interfaceLanguage : pref.lang;

const listeners = new Set<() => void>();
let cached: { raw: string | null; pref: SpellcheckPreference } | null = null;

function readRaw(): string | null {
  try {
    return globalThis.localStorage?.getItem(SPELLCHECK_STORAGE_KEY) ?? null;
  } catch {
    return null;
  }
}

export function loadSpellcheck(): SpellcheckPreference {
  const raw = readRaw();
  if (!cached || cached.raw !== raw) cached = { raw, pref: parseSpellcheck(raw) };
  return cached.pref;
}

export function saveSpellcheck(pref: SpellcheckPreference): void {
  const clean = parseSpellcheck(JSON.stringify(pref));
  try {
    globalThis.localStorage?.setItem(SPELLCHECK_STORAGE_KEY, JSON.stringify(clean));
  } catch {
    // Storage may be full or refused; the choice then lasts until the page is left.
    cached = { raw: readRaw(), pref: clean };
  }
  for (const l of [...listeners]) l();
}

export function useSpellcheck(): SpellcheckPreference {
  return useSyncExternalStore(
    useCallback((l: () => void) => {
      listeners.add(l);
      return () => listeners.delete(l);
    }, []),
    loadSpellcheck,
  );
}
