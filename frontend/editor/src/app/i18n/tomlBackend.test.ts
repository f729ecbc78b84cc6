// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { TomlBackend } from './tomlBackend';

const answer = (status: number, body = '') => vi.fn(async () => new Response(body, { status }));

function backend(options: ConstructorParameters<typeof TomlBackend>[1]) {
  return new TomlBackend(undefined, options);
}

describe('TOML translation backend', () => {
  it('turns nested tables into nested keys', async () => {
    const fetch = answer(200, 'close = "Schließen"\n[native.auth]\nsignIn = "Anmelden"\n');
    const data = await backend({ loadPath: '/locales/{{lng}}/translation.toml', fetch }).load('de-DE', 'translation');
    expect(fetch).toHaveBeenCalledWith('/locales/de-DE/translation.toml');
    expect(data).toEqual({ close: 'Schließen', native: { auth: { signIn: 'Anmelden' } } });
  });

  it.each([
    ['no load path', {}, 'loadPath is not configured'],
    ['a 404', { loadPath: '/app/locales/{{lng}}/translation.toml', fetch: answer(404) },
      'Failed to load translation file: /app/locales/xx-XX/translation.toml (404)'],
    ['a 500', { loadPath: (l: string) => `/l/${l}.toml`, fetch: answer(500) }, 'Failed to load translation file: /l/xx-XX.toml (500)'],
    ['broken TOML', { loadPath: '/{{lng}}.toml', fetch: answer(200, 'close = "unterminated\n') },
      'Failed to parse translation file: /xx-XX.toml'],
    ['a network failure', { loadPath: '/{{lng}}.toml', fetch: vi.fn(async () => { throw new TypeError('Failed to fetch'); }) },
      'Failed to fetch'],
  ])('reports %s to i18next as an error', async (_name, options, message) => {
    const callback = vi.fn();
    const b = backend(options as never);
    b.read('xx-XX', 'translation', callback);
    await vi.waitFor(() => expect(callback).toHaveBeenCalled());
    const [error, data] = callback.mock.calls[0];
    expect(error).toBeInstanceOf(Error);
    expect((error as Error).message).toContain(message);
    expect(data).toBe(false);
  });
});

describe('plural texts from the shipped translation files', () => {
  it.each([
    ['en-US', 1, '1 page'],
    ['en-US', 3, '3 pages'],
    ['ru-RU', 1, '1 страница'],
    ['ru-RU', 3, '3 страницы'],
    ['ru-RU', 5, '5 страниц'],
    ['ar-AR', 2, 'صفحتان'],
  ])('%s with %i page(s) reads "%s"', async (language, count, expected) => {
    const { readFile } = await import('node:fs/promises');
    const { createInstance } = await import('i18next');
    const publicDir = `${process.cwd()}/public`;
    const fetch = vi.fn(async (url: string) => new Response(await readFile(publicDir + url, 'utf8')));
    const i18n = createInstance();
    await i18n.use(TomlBackend).init({
      lng: language,
      fallbackLng: false,
      ns: ['translation'],
      defaultNS: 'translation',
      backend: { loadPath: '/locales/{{lng}}/translation.toml', fetch },
    });
    expect(i18n.t('pageTracks.pageCount', { count })).toBe(expected);
  });
});
