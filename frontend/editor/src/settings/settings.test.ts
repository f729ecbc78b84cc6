// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { activeAnchorAt } from './anchors';
import { legalLinks, sortPackages } from './aboutModel';
import { filterTools } from './hotkeyModel';
import { normaliseFileLimit, offeredLanguages, resolveSettingsRoute, settingsItems } from './settingsSections';
import { settingsPath, settingsSearchEntries } from '../workbench/search/superSearchModel';

describe('settings routes', () => {
  it.each([
    ['/settings/general', '', '', null],
    ['/settings/about', '', '#legal', null],
    ['/settings', '', '', '/settings/general'],
    ['/settings/', '?x=1', '', '/settings/general?x=1'],
    ['/settings/nothing', '', '#account', '/settings/general#account'],
    ['/settings/legal', '', '', '/settings/about#legal'],
    ['/settings/hotkeys', '', '', '/settings/general#hotkeys'],
    ['/settings/hotkeys', '', '#setting-hotkeys-merge', '/settings/general#setting-hotkeys-merge'],
    ['/settings/frontendThirdPartyLicenses', '?a=b', '', '/settings/about?a=b#frontendThirdPartyLicenses'],
    // Administrator items do not exist here: their aliases end on the first item.
    ['/settings/adminAiModels', '', '', '/settings/general#adminAiModels'],
  ])('%s%s%s → %s', (path, search, hash, redirect) => {
    const result = resolveSettingsRoute(path, search, hash);
    expect(result.redirect).toBe(redirect);
    expect(result.item).toBe(redirect ? null : path.split('/')[2]);
  });
});

describe('the file limit when the field is left', () => {
  it.each([
    ['0', 4],
    ['101', 4],
    ['', 4],
    ['  ', 4],
    ['abc', 4],
    ['-3', 4],
    ['7', 7],
    ['1', 1],
    ['100', 100],
    ['12.9', 12],
  ])('%j stores %i', (text, stored) => expect(normaliseFileLimit(text)).toBe(stored));
});

describe('offered languages', () => {
  const table = [
    { code: 'de-DE', name: 'Deutsch' },
    { code: 'en-GB', name: 'English (UK)' },
    { code: 'ar-AR', name: 'العربية' },
  ];
  it('keeps only supported languages, never the debugging one, sorted by name', () => {
    expect(offeredLanguages(table, ['en-GB', 'cimode']).map((l) => l.code)).toEqual(['en-GB']);
    expect(offeredLanguages(table, ['cimode']).map((l) => l.code)).toEqual(['de-DE', 'en-GB', 'ar-AR']);
    expect(offeredLanguages(table, false).map((l) => l.code)).toEqual(['de-DE', 'en-GB', 'ar-AR']);
  });
});

describe('the settings search follows the page', () => {
  it('offers every item and every card or row the page names, each at its own address', () => {
    const english = (_key: string, text: string) => text;
    const paths = settingsSearchEntries(english).map(settingsPath);
    const expected = settingsItems(english).flatMap((item) => [`/settings/${item.key}`, ...item.places.map((p) => `/settings/${item.key}#${p.id}`)]);
    expect(paths).toEqual(expected);
    expect(new Set(paths).size).toBe(paths.length);
  });
});

describe('the active anchor while scrolling', () => {
  const anchors = ['a', 'b', 'c'].map((id) => ({ id, label: id }));
  it.each([
    [[300, 600, 900], false, 'a'],
    [[-400, 120, 500], false, 'b'],
    [[-900, -500, 121], false, 'b'],
    [[-900, -500, 50], false, 'c'],
    [[10, 300, 900], true, 'c'],
  ])('tops %j, at the end %s → %s', (tops, atEnd, id) => expect(activeAnchorAt(anchors, tops, atEnd)).toBe(id));
});

describe('about page helpers', () => {
  it('takes each legal address from the configuration, else the footer information, and hides blank ones', () => {
    expect(
      legalLinks({ privacyPolicy: 'https://a.test/p', termsAndConditions: '  ' }, { termsAndConditions: 'https://b.test/t', impressum: '', cookiePolicy: 'https://b.test/c' }),
    ).toEqual([
      { key: 'privacyPolicy', url: 'https://a.test/p' },
      { key: 'termsAndConditions', url: 'https://b.test/t' },
      { key: 'cookiePolicy', url: 'https://b.test/c' },
    ]);
  });
  it('sorts packages by name', () => {
    expect(sortPackages([{ moduleName: 'zod' }, {}, { moduleName: 'axios' }]).map((p) => p.moduleName)).toEqual(['axios', 'zod', undefined]);
  });
  it('finds tools by name, description or id, ignoring case', () => {
    const tools = [
      { id: 'merge', name: 'Merge', description: 'Join files' },
      { id: 'split', name: 'Split', description: 'Cut into parts' },
    ];
    expect(filterTools(tools, 'JOIN').map((t) => t.id)).toEqual(['merge']);
    expect(filterTools(tools, 'spl').map((t) => t.id)).toEqual(['split']);
    expect(filterTools(tools, ' ').length).toBe(2);
    expect(filterTools(tools, 'nothing')).toEqual([]);
  });
});
