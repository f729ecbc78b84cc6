// @vitest-environment node
import { describe, expect, it } from 'vitest';
// @ts-expect-error plain JavaScript module without types
import { checkLanguage, extractFromSource, parseTranslationFile, toToml } from './i18n-lib.mjs';

const english = new Map([
  ['close', 'Close'],
  ['files.selected', '{{name}} selected'],
  ['files.count_one', 'One file'],
  ['files.count_other', '{{count}} files in {{folder}}'],
]);

describe('extraction from the code', () => {
  it('finds defaults, plural defaults, and reports keys without English', () => {
    const source = `
      const a = t('close', 'Close');
      const b = i18n.t("files.selected", "{{name}} selected", { name });
      const c = t('files.count', { count, defaultValue_one: 'One file', defaultValue_other: '{{count}} files in {{folder}}' });
      const d = t('orphan');
      const e = t(key, 'dynamic');
      const f = format('not.a.translation', 'x');`;
    const { entries, problems } = extractFromSource('Demo.tsx', source);
    expect(new Map(entries.map((e: { key: string; text: string }) => [e.key, e.text]))).toEqual(english);
    expect(problems).toEqual(['Demo.tsx:5: "orphan" has no English default', 'Demo.tsx:6: translation key is not a literal']);
  });

  it('writes nested tables that read back as the same keys', () => {
    const text = toToml(english, '# header');
    expect(text).toContain('[files]');
    expect(parseTranslationFile(text)).toEqual({ flat: english, problems: [] });
  });
});

describe('checking a language', () => {
  const check = (language: string, entries: Record<string, string>) =>
    checkLanguage(language, english, new Map(Object.entries(entries)));

  it('accepts a complete translation and counts plural bases once', () => {
    expect(
      check('de-DE', {
        close: 'Schließen',
        'files.selected': '{{name}} ausgewählt',
        'files.count_one': 'Eine Datei',
        'files.count_other': '{{count}} Dateien in {{folder}}',
      }),
    ).toEqual({ errors: [], total: 3, done: 3 });
  });

  it.each([
    ['an unknown key', 'de-DE', { 'files.closed': 'x' }, '"files.closed" does not exist in English'],
    ['a lost placeholder', 'de-DE', { 'files.selected': 'ausgewählt' }, '"files.selected" has placeholders {} but English has {name}'],
    ['a renamed placeholder', 'fr-FR', { 'files.selected': '{{nom}} choisi' }, 'has placeholders {nom} but English has {name}'],
    ['missing Russian plural forms', 'ru-RU', { 'files.count_one': '{{count}} файл в {{folder}}', 'files.count_other': '{{count}} файла в {{folder}}' },
      '"files.count" lacks the plural forms few, many'],
    ['a plural form the language lacks', 'ja-JP', { 'files.count_one': '1', 'files.count_other': '{{count}} 個 {{folder}}' },
      '"files.count_one" is not a plural form of this language (other)'],
    ['a plural form dropping a placeholder', 'de-DE', { 'files.count_one': 'Eine Datei', 'files.count_other': '{{count}} Dateien' },
      '"files.count_other" has placeholders {} but English has {folder}'],
  ])('reports %s', (_name, language, entries, message) => {
    const { errors } = check(language, entries);
    expect(errors.join('\n')).toContain(message);
  });

  it('counts missing texts as coverage, not as errors', () => {
    expect(check('ar-AR', { close: 'إغلاق' })).toEqual({ errors: [], total: 3, done: 1 });
  });

  it.each([
    ['broken syntax', 'close = "open', /does not parse/],
    ['a number where a text belongs', 'close = 3', /"close" is not a text/],
  ])('reports a file with %s', (_name, text, message) => {
    expect(parseTranslationFile(text).problems.join('\n')).toMatch(message);
  });
});
