import { describe, expect, it, vi } from 'vitest';
import type { i18n as I18n } from 'i18next';
import { createI18n, whenI18nReady } from './i18n';
import {
  LANGUAGE_SOURCE_STORAGE_KEY,
  LANGUAGE_STORAGE_KEY,
  LanguagePriority,
  applyServerLanguages,
  setLanguageByPriority,
} from './languagePriority';

const noFiles = { fetch: vi.fn(async () => new Response('', { status: 404 })) as unknown as typeof fetch };

async function startWith(options: { browser?: string[]; stored?: [string, LanguagePriority] }): Promise<I18n> {
  if (options.browser) {
    vi.spyOn(navigator, 'languages', 'get').mockReturnValue(options.browser);
    vi.spyOn(navigator, 'language', 'get').mockReturnValue(options.browser[0]);
  }
  if (options.stored) {
    localStorage.setItem(LANGUAGE_STORAGE_KEY, options.stored[0]);
    localStorage.setItem(LANGUAGE_SOURCE_STORAGE_KEY, String(options.stored[1]));
  }
  const i18n = createI18n({ backend: noFiles });
  await whenI18nReady(i18n);
  return i18n;
}

const stored = () => [localStorage.getItem(LANGUAGE_STORAGE_KEY), localStorage.getItem(LANGUAGE_SOURCE_STORAGE_KEY)];

describe('start-up language', () => {
  it.each([
    [['pt_br'], 'pt-BR'],
    [['en'], 'en-US'],
    [['de'], 'de-DE'],
    [['xx-YY', 'fr-FR'], 'fr-FR'],
    [['xx-YY'], 'en-US'],
  ])('browser languages %j start in %s, remembered as a browser choice', async (browser, expected) => {
    const i18n = await startWith({ browser });
    expect(i18n.language).toBe(expected);
    expect(stored()).toEqual([expected, String(LanguagePriority.Browser)]);
    expect(document.documentElement.lang).toBe(expected);
  });

  it('a stored choice wins over the browser and keeps its priority', async () => {
    const i18n = await startWith({ browser: ['fr-FR'], stored: ['ar-AR', LanguagePriority.User] });
    expect(i18n.language).toBe('ar-AR');
    expect(document.documentElement.dir).toBe('rtl');
    expect(stored()).toEqual(['ar-AR', '3']);
  });
});

describe('setLanguageByPriority', () => {
  it.each([
    ['nothing stored, browser', null, LanguagePriority.Browser, true],
    ['browser over browser', LanguagePriority.Browser, LanguagePriority.Browser, true],
    ['server default over browser', LanguagePriority.Browser, LanguagePriority.ServerDefault, true],
    ['server default under user', LanguagePriority.User, LanguagePriority.ServerDefault, false],
    ['user over user', LanguagePriority.User, LanguagePriority.User, true],
    ['fallback under browser', LanguagePriority.Browser, LanguagePriority.Fallback, false],
  ])('%s', async (_name, storedPriority, priority, taken) => {
    const i18n = await startWith({ browser: ['en-US'] });
    if (storedPriority === null) localStorage.removeItem(LANGUAGE_SOURCE_STORAGE_KEY);
    else localStorage.setItem(LANGUAGE_SOURCE_STORAGE_KEY, String(storedPriority));
    expect(setLanguageByPriority(i18n, 'it_it', priority)).toBe(taken);
    await vi.waitFor(() => expect(i18n.language).toBe(taken ? 'it-IT' : 'en-US'));
    if (taken) expect(stored()).toEqual(['it-IT', String(priority)]);
  });
});

describe('applyServerLanguages', () => {
  type Case = {
    name: string;
    start: { browser?: string[]; stored?: [string, LanguagePriority] };
    languages: string[] | null;
    defaultLocale: string | null;
    language: string;
    fallback: string;
    supported?: string[];
  };
  const cases: Case[] = [
    {
      name: 'the user keeps German when the server names French its default',
      start: { stored: ['de-DE', LanguagePriority.User] },
      languages: null, defaultLocale: 'fr-FR', language: 'de-DE', fallback: 'en-US',
    },
    {
      name: 'a browser language yields to the server default',
      start: { browser: ['de-DE'] },
      languages: [], defaultLocale: 'fr_fr', language: 'fr-FR', fallback: 'en-US',
    },
    {
      name: 'a list without the user language narrows the set but keeps the language',
      start: { stored: ['de-DE', LanguagePriority.User] },
      languages: ['fr-FR', 'en-US'], defaultLocale: 'fr-FR', language: 'de-DE', fallback: 'fr-FR',
      supported: ['fr-FR', 'en-US', 'cimode'],
    },
    {
      name: 'a browser language outside the list is replaced by the new fallback',
      start: { browser: ['de-DE'] },
      languages: ['it_it', 'fr-FR', 'xx-YY'], defaultLocale: null, language: 'it-IT', fallback: 'it-IT',
      supported: ['it-IT', 'fr-FR', 'cimode'],
    },
    {
      name: 'English is the fallback when listed and the default is not',
      start: { browser: ['de-DE'] },
      languages: ['fr-FR', 'en-US', 'de-DE'], defaultLocale: 'es-ES', language: 'es-ES', fallback: 'en-US',
    },
    {
      name: 'an unknown default and no list change nothing',
      start: { browser: ['de-DE'] },
      languages: null, defaultLocale: 'xx-YY', language: 'de-DE', fallback: 'en-US',
    },
    {
      name: 'a list of unknown codes changes nothing',
      start: { browser: ['de-DE'] },
      languages: ['xx-YY'], defaultLocale: 'fr-FR', language: 'de-DE', fallback: 'en-US',
    },
  ];

  it.each(cases)('$name', async (c) => {
    const i18n = await startWith(c.start);
    applyServerLanguages(i18n, c.languages, c.defaultLocale);
    await vi.waitFor(() => expect(i18n.language).toBe(c.language));
    expect([i18n.options.fallbackLng].flat()).toEqual([c.fallback]);
    if (c.supported) expect(i18n.options.supportedLngs).toEqual(c.supported);
  });
});
