import { SUBCATEGORY_ORDER } from '../toolRegistry/toolCatalog';
import { bestScore, fuzzyScore, fuzzyThreshold, normalizeSearchText, rankFuzzy } from './fuzzy';

export interface SearchableTool {
  name: string;
  description?: string;
  synonyms: string[];
  hiddenFromToolList?: boolean;
  categoryId: string;
  subcategoryId: string;
  component?: unknown;
  link?: string;
}

export interface ToolSearchResult<T extends SearchableTool = SearchableTool> {
  item: [string, T];
  /** The name or synonym that matched; undefined for an unfiltered list. */
  matchedText?: string;
}

/** The tool list for a query: name matches, synonym matches, then near-miss spellings; everything when nothing matches. */
export function searchTools<T extends SearchableTool>(tools: Record<string, T>, query: string): ToolSearchResult<T>[] {
  const entries = Object.entries(tools).filter(([, tool]) => !tool.hiddenFromToolList);
  const all = () => entries.map((item) => ({ item }));
  const q = normalizeSearchText(query);
  if (!q) return all();
  const threshold = fuzzyThreshold(query);

  type Hit = { item: [string, T]; index: number; rank: number; length: number; text: string };
  const byName: Hit[] = [];
  const bySynonym: Hit[] = [];
  const fuzzyName: Hit[] = [];
  const fuzzySynonym: Hit[] = [];
  entries.forEach((item, index) => {
    const [, tool] = item;
    const name = normalizeSearchText(tool.name);
    const at = name.indexOf(q);
    if (at >= 0) {
      byName.push({ item, index, rank: at, length: name.length, text: tool.name });
      return;
    }
    for (const synonym of tool.synonyms) {
      const s = normalizeSearchText(synonym);
      const pos = s.indexOf(q);
      if (pos >= 0) {
        bySynonym.push({ item, index, rank: pos, length: s.length, text: synonym });
        return;
      }
    }
    const nameScore = fuzzyScore(query, tool.name);
    if (nameScore >= threshold) fuzzyName.push({ item, index, rank: -nameScore, length: 0, text: tool.name });
    const best = bestScore(query, tool.synonyms);
    if (best.text !== null && best.score >= threshold) fuzzySynonym.push({ item, index, rank: -best.score, length: 0, text: best.text });
  });
  const order = (a: Hit, b: Hit) => a.rank - b.rank || a.length - b.length || a.index - b.index;
  const seen = new Set<string>();
  const out: ToolSearchResult<T>[] = [];
  for (const hit of [byName, bySynonym, fuzzyName, fuzzySynonym].flatMap((bucket) => bucket.sort(order))) {
    if (seen.has(hit.item[0])) continue;
    seen.add(hit.item[0]);
    out.push({ item: hit.item, matchedText: hit.text });
  }
  return out.length > 0 ? out : all();
}

export interface ToolPickerSubcategory<T extends SearchableTool> {
  subcategoryId: string;
  tools: Array<{ id: string; tool: T; matchedText?: string }>;
}
export interface ToolPickerSection<T extends SearchableTool> {
  key: 'quick' | 'all';
  subcategories: ToolPickerSubcategory<T>[];
}

const subcategoryRank = (id: string) => {
  const i = (SUBCATEGORY_ORDER as readonly string[]).indexOf(id);
  return i < 0 ? Number.MAX_SAFE_INTEGER : i;
};
const bySubcategoryOrder = (a: { subcategoryId: string }, b: { subcategoryId: string }) =>
  subcategoryRank(a.subcategoryId) - subcategoryRank(b.subcategoryId) || a.subcategoryId.localeCompare(b.subcategoryId);

const opensSomething = (id: string, tool: SearchableTool) => Boolean(tool.component || tool.link) || id === 'read' || id === 'multiTool';

function groupBySubcategory<T extends SearchableTool>(results: ToolSearchResult<T>[]): ToolPickerSubcategory<T>[] {
  const groups = new Map<string, ToolPickerSubcategory<T>>();
  for (const { item: [id, tool], matchedText } of results) {
    let group = groups.get(tool.subcategoryId);
    if (!group) groups.set(tool.subcategoryId, (group = { subcategoryId: tool.subcategoryId, tools: [] }));
    group.tools.push({ id, tool, matchedText });
  }
  return [...groups.values()];
}

/** The picker's sections (quick access, all tools) and search groups for a result list. */
export function groupToolsForPicker<T extends SearchableTool>(results: ToolSearchResult<T>[], query: string) {
  const quick = results.filter(({ item: [id, tool] }) => tool.categoryId === 'recommendedTools' && opensSomething(id, tool));
  const rest = results.filter(({ item: [, tool] }) => tool.categoryId !== 'recommendedTools');
  const sections: ToolPickerSection<T>[] = [];
  if (quick.length) sections.push({ key: 'quick', subcategories: groupBySubcategory(quick).sort(bySubcategoryOrder) });
  if (rest.length) sections.push({ key: 'all', subcategories: groupBySubcategory(rest).sort(bySubcategoryOrder) });
  const searchGroups = groupBySubcategory(results);
  if (!normalizeSearchText(query)) searchGroups.sort((a, b) => a.subcategoryId.localeCompare(b.subcategoryId));
  return { sections, searchGroups };
}

/** The favourites that the shown registry has and that open a panel or link. */
export function favoriteToolsOf<T extends SearchableTool>(ids: readonly string[], tools: Record<string, T>): Array<{ id: string; tool: T }> {
  return ids.flatMap((id) => {
    const tool = tools[id];
    return tool && opensSomething(id, tool) ? [{ id, tool }] : [];
  });
}

/** The id as words: a space before each capital, "." "_" "-" as spaces. */
export const idAsWords = (id: string) => id.replace(/([A-Z])/g, ' $1').replace(/[._-]/g, ' ').trim();

/** The drop-down search: the best six tools (other than the selected one) by id, name, description and synonyms. */
export function rankToolsForDropdown<T extends SearchableTool>(
  tools: Record<string, T>,
  query: string,
  selectedId: string | null,
  limit = 6,
): Array<[string, T]> {
  const entries = Object.entries(tools).filter(([id, tool]) => id !== selectedId && !tool.hiddenFromToolList);
  return rankFuzzy(entries, query, [
    ([id]) => idAsWords(id),
    ([, tool]) => tool.name,
    ([, tool]) => tool.description ?? '',
    ([, tool]) => tool.synonyms.join(' '),
  ]).slice(0, limit);
}
