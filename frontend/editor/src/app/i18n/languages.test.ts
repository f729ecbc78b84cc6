// @vitest-environment node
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
    ['pt', 'pt-PT'],
    ['zh', 'zh-CN'],
    ['xx', 'xx'],
    // A system locale with a region maps to the offered language of that language.
    ['ar_EG', 'ar-AR'],
    ['de_AT', 'de-DE'],
    ['de-CH', 'de-DE'],
    ['fr-CA', 'fr-FR'],
    ['es-419', 'es-ES'],
    ['fa_AF', 'fa-IR'],
    ['ca-ES', 'ca-CA'],
    ['ml_IN', 'ml-ML'],
    ['sr-RS', 'sr-Latn-RS'],
    ['sr-Cyrl-RS', 'sr-Latn-RS'],
    ['nb_NO', 'no-NB'],
    ['nn', 'no-NB'],
    ['bo-CN', 'zh-BO'],
    // Where several variants are offered, the region or script picks one.
    ['en-AU', 'en-GB'],
    ['en-CA', 'en-US'],
    ['pt_BR', 'pt-BR'],
    ['pt-AO', 'pt-PT'],
    ['zh-HK', 'zh-TW'],
    ['zh-Hant', 'zh-TW'],
    ['zh-SG', 'zh-CN'],
    ['xx-YY', 'xx-YY'],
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
