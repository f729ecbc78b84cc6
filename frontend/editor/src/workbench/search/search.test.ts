// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { createInstance } from 'i18next';
import { buildToolRegistry } from '../toolRegistry/buildToolRegistry';
import { fuzzyScore, normalizeSearchText, rankFuzzy } from './fuzzy';
import { favoriteToolsOf, groupToolsForPicker, idAsWords, rankToolsForDropdown, searchTools } from './searchTools';

const i18n = createInstance();
await i18n.init({ lng: 'en-US', resources: {}, keySeparator: false, interpolation: { escapeValue: false } });
const t = i18n.t as never;
const { allTools } = buildToolRegistry(t, { panels: {}, loadOperationConfigs: async () => ({}), automationSettings: {} });

describe('fuzzy score', () => {
  it.each([
    ['empty query', '', 'Merge', 0],
    ['prefix of the whole text', 'merg', 'Merge', 99],
    ['exact', 'merge', 'Merge', 100],
    ['later position and longer text', 'pdf', 'Merge PDF', 88],
    ['two swapped letters (distance 2)', 'mrege', 'Merge', 36],
    ['one typo in a word of a longer text', 'splt', 'Split pages', 48],
    ['too far', 'zzzzz', 'Merge', 0],
    ['accents are ignored', 'resume', 'Résumé', 100],
  ])('%s: %s vs %s scores %i', (_name, query, text, score) => {
    expect(fuzzyScore(query, text)).toBe(score);
  });

  it('normalises accented and unaccented spellings alike', () => {
    expect(normalizeSearchText('  RÉSUMÉ ')).toBe(normalizeSearchText('resume'));
  });

  it.each([
    ['three-letter queries need 40', 'mrg', ['merge', 'mrgx'], ['mrgx']],
    ['longer queries need 30; best score first, ties in input order', 'merge', ['emerged', 'merge', 'mxrge', 'merges', 'zzzzz'], ['merge', 'merges', 'emerged', 'mxrge']],
  ])('rankFuzzy: %s', (_name, query, items, expected) => {
    expect(rankFuzzy(items, query, [(s) => s])).toEqual(expected);
  });

  it('rankFuzzy keeps the best of several texts per item', () => {
    const items = [
      { id: 'a', name: 'Alpha', tags: 'shrink' },
      { id: 'b', name: 'Shrinker', tags: '' },
    ];
    expect(rankFuzzy(items, 'shrink', [(i) => i.name, (i) => i.tags]).map((i) => i.id)).toEqual(['a', 'b']);
  });
});

describe('tool search', () => {
  const ids = (query: string) => searchTools(allTools, query).map((r) => r.item[0]);

  it('ranks name matches first, then synonym matches by position and length', () => {
    expect(ids('merg')[0]).toBe('merge');
    const combine = searchTools(allTools, 'combine');
    expect(combine[0]).toMatchObject({ item: ['merge', expect.anything()], matchedText: 'combine' });
  });

  it('finds a tool by a misspelt name and by a synonym', () => {
    expect(ids('mrege')).toContain('merge');
    expect(searchTools(allTools, 'smaller')[0]).toMatchObject({ item: ['compress', expect.anything()], matchedText: 'smaller' });
    // Two tools list the word at the start of a synonym: the shorter synonym and then registry order decide.
    expect(ids('shrink').slice(0, 2)).toEqual(['crop', 'compress']);
  });

  it('shows every tool for an empty or unmatched query, and never the hidden ones', () => {
    const everything = Object.keys(allTools).filter((id) => id !== 'classify');
    expect(ids('')).toEqual(everything);
    expect(ids('   ')).toEqual(everything);
    expect(ids('qqqqqqqq')).toEqual(everything);
    expect(ids('classify')).not.toContain('classify');
  });

  it('groups the picker into quick access and all tools, and search groups by first appearance', () => {
    const { sections } = groupToolsForPicker(searchTools(allTools, ''), '');
    expect(sections.map((s) => s.key)).toEqual(['quick', 'all']);
    const quickIds = sections[0].subcategories.flatMap((g) => g.tools.map((x) => x.id));
    expect(quickIds).toContain('multiTool');
    expect(quickIds.every((id) => allTools[id].categoryId === 'recommendedTools')).toBe(true);
    const results = searchTools(allTools, 'combine');
    const { searchGroups } = groupToolsForPicker(results, 'combine');
    expect(searchGroups[0].subcategoryId).toBe(results[0].item[1].subcategoryId);
  });

  it('maps favourites to shown tools, dropping unknown ids', () => {
    expect(favoriteToolsOf(['gone', 'read', 'merge'], allTools).map((f) => f.id)).toEqual(
      ['read', 'merge'].filter((id) => id === 'read' || allTools[id].component || allTools[id].link),
    );
  });

  it.each([
    ['addPassword', 'add Password'],
    ['unlockPDFForms', 'unlock P D F Forms'],
    ['a.b_c-d', 'a b c d'],
  ])('id %s reads as %s', (id, words) => expect(idAsWords(id)).toBe(words));

  it('drop-down mode: at most six, best first, never the selected tool', () => {
    const ranked = rankToolsForDropdown(allTools, 'compress', null).map(([id]) => id);
    expect(ranked[0]).toBe('compress');
    expect(ranked.length).toBeLessThanOrEqual(6);
    expect(rankToolsForDropdown(allTools, 'compress', 'compress').map(([id]) => id)).not.toContain('compress');
    expect(rankToolsForDropdown(allTools, 'password', null).map(([id]) => id)).toEqual(expect.arrayContaining(['addPassword', 'removePassword']));
  });
});
