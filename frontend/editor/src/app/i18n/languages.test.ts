import { describe, expect, it } from 'vitest';
import { isRtlLanguage, normalizeDetectedLanguage, normalizeLanguage, SUPPORTED_LANGUAGE_CODES } from './languages';

describe('language codes', () => {
  it.each([
    ['pt_br', 'pt-BR'],
    ['PT-br', 'pt-BR'],
    ['sr_latn_rs', 'sr-Latn-RS'],
    ['SR-LATN-rs', 'sr-Latn-RS'],
    ['zh-hant-tw', 'zh-Hant-TW'],
    ['de', 'de'],
    ['en-us', 'en-US'],
    ['es-419', 'es-419'],
    ['x-private', 'x-private'],
  ])('normalises %s to %s', (input, expected) => {
    expect(normalizeLanguage(input)).toBe(expected);
  });

  it.each([
    ['en', 'en-US'],
    ['EN', 'en-US'],
    ['en_gb', 'en-GB'],
    ['fr', 'fr-FR'],
    ['de', 'de-DE'],
    ['pt', 'pt'],
    ['zh', 'zh'],
    ['xx', 'xx'],
  ])('a detected %s becomes %s', (input, expected) => {
    expect(normalizeDetectedLanguage(input)).toBe(expected);
  });

  it('every offered code is already normalised, and only Arabic and Persian run right to left', () => {
    expect(SUPPORTED_LANGUAGE_CODES).toHaveLength(41);
    for (const code of SUPPORTED_LANGUAGE_CODES) expect(normalizeLanguage(code)).toBe(code);
    expect(SUPPORTED_LANGUAGE_CODES.filter(isRtlLanguage)).toEqual(['ar-AR', 'fa-IR']);
    expect(isRtlLanguage('ar_ar')).toBe(true);
  });
});
