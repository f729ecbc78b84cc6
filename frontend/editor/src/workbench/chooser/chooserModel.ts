// The chooser's selection: an ordered map of entries, filled by one rule for clicks, ranges, uploads and "select all".
import type { VantorelFileStub } from '../../documents/fileIdentity';
import { originOf, upperExtension, type TabViewState } from '../files/filesModel';

export type PickerItem = { kind: 'stored'; stub: VantorelFileStub } | { kind: 'upload'; stub: VantorelFileStub; file: File };

export const pickerKey = (item: PickerItem) => `file:${item.stub.id}`;

export interface SelectionRule {
  /** null = no limit. */
  maxSelectable: number | null;
  /** Lower-case extensions without the dot; none = every type. */
  supportedFormats?: readonly string[] | null;
}

const extensionOf = (name: string) => (name.lastIndexOf('.') > 0 ? name.slice(name.lastIndexOf('.') + 1).toLowerCase() : '');

export function isSupported(name: string, formats: readonly string[] | null | undefined): boolean {
  if (!formats || formats.length === 0) return true;
  const ext = extensionOf(name);
  return formats.some((f) => f.toLowerCase().replace(/^\./, '') === ext);
}

/**
 * Puts `entries` into the selection in order: unsupported ones are skipped; with a limit of 1 a new entry replaces
 * the selection and ends the run; with a full selection the run stops at the first entry not already chosen.
 */
export function addToSelection(selection: ReadonlyMap<string, PickerItem>, entries: readonly PickerItem[], rule: SelectionRule): Map<string, PickerItem> {
  let next = new Map(selection);
  const limit = rule.maxSelectable;
  for (const entry of entries) {
    if (!isSupported(entry.stub.name, rule.supportedFormats)) continue;
    const key = pickerKey(entry);
    if (limit === 1 && !next.has(key)) next = new Map();
    else if (limit !== null && next.size >= limit && !next.has(key)) break;
    next.set(key, entry);
    if (limit === 1) break;
  }
  return next;
}

export type Unavailable = 'unsupported' | 'adding' | 'limit' | null;

/** Why an entry cannot be chosen right now, if it cannot. */
export function unavailableReason(item: PickerItem, selection: ReadonlyMap<string, PickerItem>, rule: SelectionRule, adding: boolean): Unavailable {
  if (!isSupported(item.stub.name, rule.supportedFormats)) return 'unsupported';
  if (adding) return 'adding';
  const limit = rule.maxSelectable;
  if (limit !== null && limit !== 1 && selection.size >= limit && !selection.has(pickerKey(item))) return 'limit';
  return null;
}

/** The key range between two keys over the visible order, both ends included. */
export function rangeBetween(visible: readonly PickerItem[], fromKey: string, toKey: string): PickerItem[] {
  const keys = visible.map(pickerKey);
  const a = keys.indexOf(fromKey);
  const b = keys.indexOf(toKey);
  if (a < 0 || b < 0) return [];
  return visible.slice(Math.min(a, b), Math.max(a, b) + 1);
}

/** Whether an upload made in the chooser passes the search and the source and type filters (uploads are local). */
function uploadShown(item: PickerItem, view: Pick<TabViewState, 'search' | 'originFilter' | 'typeFilter'>): boolean {
  const search = view.search.trim().toLowerCase();
  return (
    (!search || item.stub.name.toLowerCase().includes(search)) &&
    (view.originFilter === 'all' || view.originFilter === originOf(item.stub)) &&
    (view.typeFilter.length === 0 || view.typeFilter.includes(upperExtension(item.stub.name)))
  );
}

export interface ChooserListing {
  /** Uploads made in the chooser, newest first. */
  uploads: readonly PickerItem[];
  /** The library listing of the current tab, folder and filters. */
  stored: readonly VantorelFileStub[];
  /** The types the library's type filter offers. */
  storedTypes: readonly string[];
  view: Pick<TabViewState, 'search' | 'originFilter' | 'typeFilter'>;
  selection: ReadonlyMap<string, PickerItem>;
  onlySelection: boolean;
}

/**
 * What the chooser lists, in order: with "only the selection" the selected entries in the order they were chosen;
 * otherwise the uploads made here that pass the search and filters, then the library's entries. Also the types the
 * type filter offers, the uploads' own among them.
 */
export function chooserEntries({ uploads, stored, storedTypes, view, selection, onlySelection }: ChooserListing): { entries: PickerItem[]; types: string[] } {
  const types = [...new Set([...storedTypes, ...uploads.map((u) => upperExtension(u.stub.name)).filter(Boolean)])].sort();
  if (onlySelection) return { entries: [...selection.values()], types };
  const library: PickerItem[] = stored.map((stub) => ({ kind: 'stored', stub }));
  return { entries: [...uploads.filter((u) => uploadShown(u, view)), ...library], types };
}
