import { settingsItems } from '../../settings/settingsSections';
import { rankFuzzy } from './fuzzy';

/** The groups of the global search, in the order they are shown. */
export const SUPER_SEARCH_SCOPES = ['files', 'tools', 'settings'] as const;
export type SuperSearchScope = (typeof SUPER_SEARCH_SCOPES)[number];

/** Window event that focuses the global search; its detail may name the scopes to search. */
export const SUPER_SEARCH_FOCUS_EVENT = 'superSearch:focus';

/** Results kept per group. */
export const GROUP_LIMIT = 24;
/** Results shown per group before "Show more". */
export const COLLAPSED_COUNT = 5;
/** A group this small is shown whole. */
export const SHOW_ALL_UP_TO = 6;
/** The list is at least this wide and stays this far from the window edges. */
export const LIST_MIN_WIDTH = 760;
export const LIST_EDGE_GAP = 8;

const ALIASES: Record<string, SuperSearchScope> = {
  file: 'files',
  files: 'files',
  tool: 'tools',
  tools: 'tools',
  setting: 'settings',
  settings: 'settings',
};

/** The scope an alias names ("file", "Tools", ...), or null. */
export const scopeOfAlias = (alias: string): SuperSearchScope | null => ALIASES[alias.trim().toLowerCase()] ?? null;

interface Prefix {
  scope: SuperSearchScope;
  /** The prefix as typed, with the blanks that follow it. */
  raw: string;
}

function splitPrefixes(query: string): { prefixes: Prefix[]; rest: string } {
  const prefixes: Prefix[] = [];
  let rest = query.replace(/^\s+/, '');
  for (;;) {
    const match = /^([a-z]+):\s*/i.exec(rest);
    const scope = match ? scopeOfAlias(match[1]) : null;
    if (!match || !scope) break;
    prefixes.push({ scope, raw: match[0] });
    rest = rest.slice(match[0].length);
  }
  return { prefixes, rest };
}

export interface ParsedSuperQuery {
  /** Scopes named by "<alias>:" prefixes, in typed order without repeats. */
  scopes: SuperSearchScope[];
  /** The text after the prefixes, trimmed. */
  text: string;
}

/** Reads leading "<alias>:" prefixes (any case, several allowed) off a query. */
export function parseSuperQuery(query: string): ParsedSuperQuery {
  const { prefixes, rest } = splitPrefixes(query);
  return { scopes: [...new Set(prefixes.map((p) => p.scope))], text: rest.trim() };
}

/** The query without the typed prefixes of one scope (or of every scope when none is given). */
export function removePrefix(query: string, scope?: SuperSearchScope): string {
  const { prefixes, rest } = splitPrefixes(query);
  if (!prefixes.some((p) => !scope || p.scope === scope)) return query;
  return prefixes.filter((p) => scope && p.scope !== scope).map((p) => p.raw).join('') + rest;
}

/** The scopes a search runs over: chips and typed prefixes together; none means every group. */
export function activeScopes(chipScopes: readonly SuperSearchScope[], query: string): SuperSearchScope[] {
  const on = new Set([...chipScopes, ...parseSuperQuery(query).scopes]);
  return SUPER_SEARCH_SCOPES.filter((s) => on.has(s));
}

export interface ScopeState {
  chipScopes: SuperSearchScope[];
  query: string;
}

/** A chip click: "All" (null) clears every scope; a group chip toggles its own, dropping its typed prefix when turned off. */
export function toggleScope(state: ScopeState, scope: SuperSearchScope | null): ScopeState {
  if (scope === null) return { chipScopes: [], query: removePrefix(state.query) };
  if (activeScopes(state.chipScopes, state.query).includes(scope)) {
    return { chipScopes: state.chipScopes.filter((s) => s !== scope), query: removePrefix(state.query, scope) };
  }
  return { chipScopes: SUPER_SEARCH_SCOPES.filter((s) => s === scope || state.chipScopes.includes(s)), query: state.query };
}

/** The scopes named by a focus event's detail: a scope or alias, a list of them, or `{ scope }` / `{ scopes }`. */
export function scopesFromFocusDetail(detail: unknown): SuperSearchScope[] {
  const names: unknown[] = [];
  const collect = (value: unknown) => {
    if (Array.isArray(value)) names.push(...value);
    else if (value !== undefined && value !== null) names.push(value);
  };
  if (detail && typeof detail === 'object' && !Array.isArray(detail)) {
    const d = detail as { scope?: unknown; scopes?: unknown };
    collect(d.scopes);
    collect(d.scope);
  } else collect(detail);
  const found = new Set(names.flatMap((n) => (typeof n === 'string' && scopeOfAlias(n) ? [scopeOfAlias(n)!] : [])));
  return SUPER_SEARCH_SCOPES.filter((s) => found.has(s));
}

export interface SearchSource<T> {
  scope: SuperSearchScope;
  items: readonly T[];
  /** The texts an item is ranked over. */
  texts: ReadonlyArray<(item: T) => string>;
}

export interface SearchGroup<T> {
  scope: SuperSearchScope;
  results: T[];
}

/** The ranked groups for a query: only the active scopes, at most 24 results each, empty groups left out. */
export function buildGroups<T>(sources: ReadonlyArray<SearchSource<T>>, chipScopes: readonly SuperSearchScope[], query: string): SearchGroup<T>[] {
  const { text } = parseSuperQuery(query);
  if (!text) return [];
  const scopes = activeScopes(chipScopes, query);
  return SUPER_SEARCH_SCOPES.flatMap((scope) => {
    if (scopes.length > 0 && !scopes.includes(scope)) return [];
    const source = sources.find((s) => s.scope === scope);
    const results = source ? rankFuzzy(source.items, text, source.texts).slice(0, GROUP_LIMIT) : [];
    return results.length > 0 ? [{ scope, results }] : [];
  });
}

/** What a group shows: all of it when small or expanded, else the first five and how many are held back. */
export function shownResults<T>(results: readonly T[], expanded: boolean): { shown: T[]; hidden: number } {
  if (expanded || results.length <= SHOW_ALL_UP_TO) return { shown: [...results], hidden: 0 };
  return { shown: results.slice(0, COLLAPSED_COUNT), hidden: results.length - COLLAPSED_COUNT };
}

/** The shown results of all groups in list order, for keyboard movement. */
export function flattenShown<T>(groups: ReadonlyArray<SearchGroup<T>>, expanded: ReadonlySet<SuperSearchScope>): T[] {
  return groups.flatMap((g) => shownResults(g.results, expanded.has(g.scope)).shown);
}

/** Cmd+K on a Mac, Ctrl+K elsewhere, with no other modifier. */
export function isOpenShortcut(
  event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>,
  isMac: boolean,
): boolean {
  if (event.key.toLowerCase() !== 'k' || event.altKey || event.shiftKey) return false;
  return isMac ? event.metaKey && !event.ctrlKey : event.ctrlKey && !event.metaKey;
}

/** Arrow-key movement that wraps at both ends; from no highlight, down goes to the first and up to the last. */
export function cycleIndex(current: number, step: 1 | -1, length: number): number {
  if (length <= 0) return -1;
  if (current < 0 || current >= length) return step === 1 ? 0 : length - 1;
  return (current + step + length) % length;
}

/** Where the list goes: under the field, at least 760 px wide (never wider than the window allows), 8 px from the edges. */
export function listPlacement(field: { left: number; bottom: number; width: number }, windowWidth: number): { left: number; top: number; width: number } {
  const room = Math.max(0, windowWidth - 2 * LIST_EDGE_GAP);
  const width = Math.min(Math.max(field.width, LIST_MIN_WIDTH), room);
  const left = Math.min(Math.max(field.left, LIST_EDGE_GAP), windowWidth - LIST_EDGE_GAP - width);
  return { left: Math.max(LIST_EDGE_GAP, left), top: field.bottom + 4, width };
}

/** A place on the settings page the search can open. */
export interface SettingsSearchEntry {
  section: string;
  anchor?: string;
  label: string;
  /** The label of the item that holds it. */
  sectionLabel: string;
}

type Translate = (key: string, english: string) => string;

/** The settings page's items with their cards and rows, labelled in the current language. */
export function settingsSearchEntries(t: Translate): SettingsSearchEntry[] {
  return settingsItems(t).flatMap((item) => [
    { section: item.key, label: item.label, sectionLabel: item.label },
    ...item.places.map((place) => ({ section: item.key, anchor: place.id, label: place.label, sectionLabel: item.label })),
  ]);
}

/** The address a settings entry opens. */
export const settingsPath = (e: Pick<SettingsSearchEntry, 'section' | 'anchor'>) =>
  `/settings/${e.section}${e.anchor ? `#${e.anchor}` : ''}`;
