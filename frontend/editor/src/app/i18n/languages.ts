/** The languages offered in the language menu: code and the name shown for it. */
export const SUPPORTED_LANGUAGES: ReadonlyArray<{ code: string; name: string }> = [
  { code: 'en-US', name: 'English (US)' },
  { code: 'en-GB', name: 'English (UK)' },
  { code: 'ar-AR', name: 'العربية' },
  { code: 'az-AZ', name: 'Azərbaycan Dili' },
  { code: 'bg-BG', name: 'Български' },
  { code: 'ca-CA', name: 'Català' },
  { code: 'cs-CZ', name: 'Česky' },
  { code: 'da-DK', name: 'Dansk' },
  { code: 'de-DE', name: 'Deutsch' },
  { code: 'el-GR', name: 'Ελληνικά' },
  { code: 'es-ES', name: 'Español' },
  { code: 'eu-ES', name: 'Euskara' },
  { code: 'fa-IR', name: 'فارسی' },
  { code: 'fr-FR', name: 'Français' },
  { code: 'ga-IE', name: 'Gaeilge' },
  { code: 'hi-IN', name: 'हिंदी' },
  { code: 'hr-HR', name: 'Hrvatski' },
  { code: 'hu-HU', name: 'Magyar' },
  { code: 'id-ID', name: 'Bahasa Indonesia' },
  { code: 'it-IT', name: 'Italiano' },
  { code: 'ja-JP', name: '日本語' },
  { code: 'ko-KR', name: '한국어' },
  { code: 'ml-ML', name: 'മലയാളം' },
  { code: 'nl-NL', name: 'Nederlands' },
  { code: 'no-NB', name: 'Norsk' },
  { code: 'pl-PL', name: 'Polski' },
  { code: 'pt-BR', name: 'Português (Brasil)' },
  { code: 'pt-PT', name: 'Português' },
  { code: 'ro-RO', name: 'Română' },
  { code: 'ru-RU', name: 'Русский' },
  { code: 'sk-SK', name: 'Slovensky' },
  { code: 'sl-SI', name: 'Slovenščina' },
  { code: 'sr-Latn-RS', name: 'Srpski' },
  { code: 'sv-SE', name: 'Svenska' },
  { code: 'th-TH', name: 'ไทย' },
  { code: 'tr-TR', name: 'Türkçe' },
  { code: 'uk-UA', name: 'Українська' },
  { code: 'vi-VN', name: 'Tiếng Việt' },
  { code: 'zh-BO', name: 'བོད་ཡིག' },
  { code: 'zh-CN', name: '简体中文' },
  { code: 'zh-TW', name: '繁體中文' },
];

export const SUPPORTED_LANGUAGE_CODES: readonly string[] = SUPPORTED_LANGUAGES.map((l) => l.code);

/** Shipped as a translation file but not offered in the menu. */
export const UNLISTED_LANGUAGE_CODES: readonly string[] = ['bo-CN'];

export const FALLBACK_LANGUAGE = 'en-US';

export const RTL_LANGUAGES: readonly string[] = ['ar-AR', 'fa-IR'];

export function isRtlLanguage(code: string): boolean {
  return RTL_LANGUAGES.includes(normalizeLanguage(code));
}

/**
 * Writes a language code the one way every comparison expects: "_" becomes "-", the language part
 * lower case, a 4-letter script part capitalised ("Latn"), shorter region parts upper case.
 */
export function normalizeLanguage(code: string): string {
  const [first = '', ...rest] = code.trim().replace(/_/g, '-').split('-');
  const parts = rest.map((part) => {
    if (part.length === 4) return part[0].toUpperCase() + part.slice(1).toLowerCase();
    if (part.length <= 3) return part.toUpperCase();
    return part;
  });
  return [first.toLowerCase(), ...parts].join('-');
}

/** Language parts that name an offered language under another code (Norwegian Bokmål and Nynorsk, Tibetan). */
const LANGUAGE_ALIASES: Readonly<Record<string, string>> = { nb: 'no', nn: 'no', bo: 'zh-BO' };

/** English of these regions is written the British way. */
const BRITISH_ENGLISH_REGIONS = new Set(['GB', 'UK', 'AU', 'NZ', 'IE', 'ZA', 'IN', 'HK', 'SG', 'MT']);

/** The offered language for a language with several offered variants, by the script and region parts. */
function regionalChoice(language: string, parts: readonly string[]): string | null {
  if (language === 'en') return parts.some((p) => BRITISH_ENGLISH_REGIONS.has(p)) ? 'en-GB' : FALLBACK_LANGUAGE;
  if (language === 'pt') return parts.includes('BR') ? 'pt-BR' : 'pt-PT';
  if (language === 'zh')
    return parts.some((p) => p === 'Hant' || p === 'TW' || p === 'HK' || p === 'MO') ? 'zh-TW' : 'zh-CN';
  return null;
}

/**
 * A language found in the browser or storage, mapped to an offered language: an offered code as it is; otherwise the
 * one offered language of that language part, whatever its region ("ar_EG" is Arabic, "de-AT" German), with English,
 * Portuguese and Chinese picked by region or script ("en" alone is US English). A language that is not offered stays
 * as it is and falls back to English.
 */
export function normalizeDetectedLanguage(code: string): string {
  const normalized = normalizeLanguage(code);
  if (SUPPORTED_LANGUAGE_CODES.includes(normalized)) return normalized;
  const [first, ...parts] = normalized.split('-');
  const alias = LANGUAGE_ALIASES[first];
  if (alias?.includes('-')) return alias;
  const language = alias ?? first;
  const regional = regionalChoice(language, parts);
  if (regional) return regional;
  const matches = SUPPORTED_LANGUAGE_CODES.filter((c) => c.split('-')[0] === language);
  return matches.length === 1 ? matches[0] : normalized;
}
