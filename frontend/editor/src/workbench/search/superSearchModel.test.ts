// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  activeScopes,
  buildGroups,
  cycleIndex,
  flattenShown,
  isOpenShortcut,
  listPlacement,
  parseSuperQuery,
  removePrefix,
  scopesFromFocusDetail,
  settingsPath,
  settingsSearchEntries,
  shownResults,
  toggleScope,
  type SearchSource,
  type SuperSearchScope,
} from './superSearchModel';

describe('query prefixes', () => {
  it.each([
    ['no prefix', 'merge pdf', [], 'merge pdf'],
    ['singular alias', 'file: report', ['files'], 'report'],
    ['any case, no blank after the colon', 'TOOLS:compress', ['tools'], 'compress'],
    ['several prefixes, repeats once', 'tool: setting:Tool:zoom', ['tools', 'settings'], 'zoom'],
    ['an unknown alias is text', 'foo: bar', [], 'foo: bar'],
    ['a prefix later in the text is text', 'merge tool: x', [], 'merge tool: x'],
    ['only a prefix', '  files:  ', ['files'], ''],
  ])('%s: %j', (_name, query, scopes, text) => {
    expect(parseSuperQuery(query)).toEqual({ scopes, text });
  });

  it.each([
    ['drops the one scope and keeps the others', 'tool: file: abc', 'tools', 'file: abc'],
    ['drops every spelling of it', 'Files:file: abc', 'files', 'abc'],
    ['leaves a query without that prefix alone', 'tool: abc', 'files', 'tool: abc'],
    ['without a scope drops all', 'tool: file: abc', undefined, 'abc'],
  ])('removePrefix %s', (_name, query, scope, expected) => {
    expect(removePrefix(query, scope as SuperSearchScope | undefined)).toBe(expected);
  });
});

describe('scope chips', () => {
  it.each([
    ['a group chip turns its scope on', { chipScopes: [], query: 'abc' }, 'files', { chipScopes: ['files'], query: 'abc' }],
    ['again turns it off', { chipScopes: ['files'], query: 'abc' }, 'files', { chipScopes: [], query: 'abc' }],
    ['off removes the typed prefix', { chipScopes: [], query: 'file: tool: abc' }, 'files', { chipScopes: [], query: 'tool: abc' }],
    ['chips keep group order', { chipScopes: ['settings'], query: '' }, 'files', { chipScopes: ['files', 'settings'], query: '' }],
    ['All clears chips and prefixes', { chipScopes: ['tools'], query: 'setting: abc' }, null, { chipScopes: [], query: 'abc' }],
  ] as const)('%s', (_name, state, scope, expected) => {
    expect(toggleScope({ chipScopes: [...state.chipScopes], query: state.query }, scope)).toEqual(expected);
  });

  it('chips and prefixes together make the active scopes', () => {
    expect(activeScopes(['settings'], 'file: x')).toEqual(['files', 'settings']);
    expect(activeScopes([], 'x')).toEqual([]);
  });

  it.each([
    ['a scope name', 'files', ['files']],
    ['an alias list', ['tool', 'SETTING', 'nonsense'], ['tools', 'settings']],
    ['an object with scopes', { scopes: ['file'] }, ['files']],
    ['an object with one scope', { scope: 'tools' }, ['tools']],
    ['nothing', undefined, []],
    ['something else', 42, []],
  ])('focus event detail: %s', (_name, detail, scopes) => {
    expect(scopesFromFocusDetail(detail)).toEqual(scopes);
  });
});

describe('groups and limits', () => {
  const names = (prefix: string, n: number) => Array.from({ length: n }, (_, i) => `${prefix} ${String(i).padStart(2, '0')}`);
  const sources: SearchSource<string>[] = [
    { scope: 'settings', items: ['Report zoom', 'Theme'], texts: [(s) => s] },
    { scope: 'files', items: names('report', 30), texts: [(s) => s] },
    { scope: 'tools', items: ['Repair', 'Merge'], texts: [(s) => s] },
  ];

  it('ranks each group, keeps 24, orders files, tools, settings and leaves out empty groups', () => {
    const groups = buildGroups(sources, [], 'report');
    expect(groups.map((g) => g.scope)).toEqual(['files', 'settings']);
    expect(groups[0].results).toHaveLength(24);
    expect(groups[1].results).toEqual(['Report zoom']);
  });

  it('searches only the active scopes, and nothing without text', () => {
    expect(buildGroups(sources, [], 'setting: report').map((g) => g.scope)).toEqual(['settings']);
    expect(buildGroups(sources, ['tools'], 'repair').map((g) => g.scope)).toEqual(['tools']);
    expect(buildGroups(sources, [], 'tools:  ')).toEqual([]);
  });

  it.each([
    [6, false, 6, 0],
    [7, false, 5, 2],
    [24, false, 5, 19],
    [24, true, 24, 0],
    [3, true, 3, 0],
  ])('%i results, expanded %s: %i shown, %i more', (count, expanded, shown, hidden) => {
    const result = shownResults(names('x', count), expanded);
    expect([result.shown.length, result.hidden]).toEqual([shown, hidden]);
  });

  it('flattens the shown results in list order for the keys', () => {
    const groups = [
      { scope: 'files' as const, results: names('f', 8) },
      { scope: 'tools' as const, results: ['t'] },
    ];
    expect(flattenShown(groups, new Set())).toEqual([...names('f', 5), 't']);
    expect(flattenShown(groups, new Set(['files']))).toHaveLength(9);
  });

  it.each([
    ['Ctrl+K elsewhere', { key: 'k', ctrlKey: true }, false, true],
    ['Ctrl+Shift+K', { key: 'K', ctrlKey: true, shiftKey: true }, false, false],
    ['Cmd+K elsewhere', { key: 'k', metaKey: true }, false, false],
    ['Cmd+K on a Mac', { key: 'k', metaKey: true }, true, true],
    ['Ctrl+K on a Mac', { key: 'k', ctrlKey: true }, true, false],
    ['K alone', { key: 'k' }, false, false],
  ])('open shortcut: %s', (_name, keys, isMac, expected) => {
    expect(isOpenShortcut({ ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...keys }, isMac)).toBe(expected);
  });

  it.each([
    [-1, 1, 3, 0],
    [-1, -1, 3, 2],
    [2, 1, 3, 0],
    [0, -1, 3, 2],
    [1, 1, 3, 2],
    [0, 1, 0, -1],
  ] as const)('cycleIndex(%i, %i, %i) = %i', (current, step, length, expected) => {
    expect(cycleIndex(current, step, length)).toBe(expected);
  });

  it.each([
    ['a narrow field gets 760 px', { left: 300, bottom: 40, width: 400 }, 1600, { left: 300, top: 44, width: 760 }],
    ['a wide field keeps its width', { left: 100, bottom: 40, width: 900 }, 1600, { left: 100, top: 44, width: 900 }],
    ['pushed left to stay 8 px from the right edge', { left: 600, bottom: 40, width: 300 }, 1200, { left: 432, top: 44, width: 760 }],
    ['a small window: the width that fits, 8 px each side', { left: 0, bottom: 40, width: 300 }, 500, { left: 8, top: 44, width: 484 }],
  ])('placement: %s', (_name, rect, windowWidth, expected) => {
    expect(listPlacement(rect, windowWidth)).toEqual(expected);
  });
});

describe('settings entries', () => {
  const entries = settingsSearchEntries((_key, english) => english);

  it('open the item, or the item at the card or row', () => {
    expect(entries.map(settingsPath)).toEqual(
      expect.arrayContaining(['/settings/general', '/settings/general#hotkeys', '/settings/general#setting-auto-unzip-file-limit', '/settings/about#legal']),
    );
    expect(new Set(entries.map(settingsPath)).size).toBe(entries.length);
  });
});
