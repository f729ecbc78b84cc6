// The library listing shared by the Files page and the file chooser: origins, file types, tabs, filters, sorting,
// selection and the version journey.
import type { VantorelFileStub } from '../../documents/fileIdentity';
import { compareNames, kindOf, type FolderId, type FolderRecord } from '../../documents/folders/folderRecord';
import { getFileExtension } from '../../documents/fileNames';

export type FilesTab = 'recent' | 'all' | 'cloud' | 'shared' | 'sharedByMe';
export const FILES_TABS: readonly FilesTab[] = ['recent', 'all', 'cloud', 'shared', 'sharedByMe'];
export type SortMode = 'modified-desc' | 'modified-asc' | 'name-asc' | 'name-desc' | 'size-desc' | 'size-asc';
export const SORT_MODES: readonly SortMode[] = ['modified-desc', 'modified-asc', 'name-asc', 'name-desc', 'size-desc', 'size-asc'];
export type FileOrigin = 'local' | 'cloud' | 'shared-with-me';
export type OriginFilter = 'all' | FileOrigin;
export type ViewMode = 'grid' | 'list';
export const VIEW_MODE_KEY = 'vantorel.filesPageViewMode';

export interface TabViewState {
  currentFolderId: FolderId | null;
  search: string;
  sortMode: SortMode;
  originFilter: OriginFilter;
  typeFilter: string[];
  selectedFileIds: string[];
}

export const DEFAULT_VIEW_STATE: TabViewState = {
  currentFolderId: null,
  search: '',
  sortMode: 'modified-desc',
  originFilter: 'all',
  typeFilter: [],
  selectedFileIds: [],
};

export function tabFromQuery(view: string | null, sharingOn: boolean): FilesTab {
  const tab = FILES_TABS.find((t) => t === view) ?? 'all';
  return !sharingOn && (tab === 'shared' || tab === 'sharedByMe') ? 'all' : tab;
}

/** "/files" or "/files/<id>", with "?view=<tab>" for tabs other than the library. */
export function filesAddress(tab: FilesTab, folderId: FolderId | null): string {
  return `/files${folderId ? `/${encodeURIComponent(folderId)}` : ''}${tab === 'all' ? '' : `?view=${tab}`}`;
}

export function folderIdFromPath(pathname: string): FolderId | null {
  const m = /^\/files\/([^/?#]+)/.exec(pathname);
  return m ? decodeURIComponent(m[1]) : null;
}

type Remote = Pick<VantorelFileStub, 'remoteStorageId' | 'remoteOwnedByCurrentUser' | 'remoteSharedViaLink'>;

const hasRemote = (stub: Pick<VantorelFileStub, 'remoteStorageId'>) =>
  stub.remoteStorageId !== undefined && stub.remoteStorageId !== null && stub.remoteStorageId !== '';

export function originOf(stub: Remote): FileOrigin {
  if (stub.remoteSharedViaLink || stub.remoteOwnedByCurrentUser === false) return 'shared-with-me';
  return hasRemote(stub) ? 'cloud' : 'local';
}

export type FileTypeVariant = 'pdf' | 'spreadsheet' | 'doc' | 'image' | 'archive' | 'code' | 'generic';

const TYPE_RULES: [FileTypeVariant, string[], (type: string) => boolean, string, string][] = [
  ['pdf', ['pdf'], (t) => t === 'application/pdf', 'red', '#dc2626'],
  ['spreadsheet', ['csv', 'xls', 'xlsx', 'ods'], (t) => t.includes('spreadsheet') || t === 'text/csv', 'green', '#16a34a'],
  [
    'doc',
    ['md', 'markdown', 'txt', 'doc', 'docx', 'odt', 'rtf'],
    (t) => ['text/markdown', 'text/plain'].includes(t) || t.includes('word') || t.includes('opendocument.text'),
    'blue',
    '#2563eb',
  ],
  ['image', ['png', 'jpg', 'jpeg', 'gif', 'webp', 'svg', 'bmp', 'tiff', 'tif'], (t) => t.startsWith('image/'), 'violet', '#7c3aed'],
  ['archive', ['zip', 'tar', 'gz', 'rar', '7z', 'cbz', 'cbr'], (t) => t.includes('zip') || t.includes('archive'), 'orange', '#ea580c'],
  [
    'code',
    ['js', 'ts', 'jsx', 'tsx', 'html', 'css', 'json', 'xml', 'yaml', 'yml'],
    (t) => t.includes('javascript') || t.includes('json') || t.includes('xml') || t === 'text/html',
    'cyan',
    '#0891b2',
  ],
];

const rawExtension = (name: string) => (name.lastIndexOf('.') > 0 ? name.slice(name.lastIndexOf('.') + 1).toLowerCase() : '');

export function fileTypeVariant(name: string, type = ''): FileTypeVariant {
  const ext = rawExtension(name);
  const mime = type.toLowerCase();
  return TYPE_RULES.find(([, exts, byType]) => exts.includes(ext) || byType(mime))?.[0] ?? 'generic';
}

export function fileTypeIcon(variant: FileTypeVariant): { icon: string; color: string } {
  const rule = TYPE_RULES.find(([v]) => v === variant);
  const icon =
    { spreadsheet: 'file-doc-sheet', image: 'file-doc-image', archive: 'file-doc-archive', code: 'file-doc-code' }[variant as string] ??
    'file-doc-text';
  return { icon, color: rule ? `var(--accent-${rule[3]}, ${rule[4]})` : 'var(--accent-gray, #6b7280)' };
}

export const upperExtension = (name: string) => rawExtension(name).toUpperCase();

export interface Listing<T> {
  folders: FolderRecord[];
  files: T[];
  /** The types the filter offers: the chosen ones and every one present, sorted. */
  types: string[];
}

const folderOrigin = (folder: FolderRecord): FileOrigin => (kindOf(folder) === 'server' ? 'cloud' : 'local');

/** Whether `id` sits at or below `ancestor` (null = the root holds everything). */
function within(id: FolderId | null, ancestor: FolderId | null, byId: ReadonlyMap<FolderId, FolderRecord>): boolean {
  if (ancestor === null) return true;
  const seen = new Set<FolderId>();
  for (let c = id; c && !seen.has(c); c = byId.get(c)?.parentFolderId ?? null) {
    if (c === ancestor) return true;
    seen.add(c);
  }
  return false;
}

type Listed = VantorelFileStub;

/** What one tab, folder and filter set lists. */
export function listLibrary<T extends Listed>(
  records: readonly T[],
  folders: readonly FolderRecord[],
  tab: FilesTab,
  view: TabViewState,
): Listing<T> {
  const byId = new Map(folders.map((f) => [f.id, f]));
  const current = view.currentFolderId && byId.has(view.currentFolderId) ? view.currentFolderId : null;
  const search = view.search.trim().toLowerCase();
  const cloudOnly = tab === 'cloud' || view.originFilter === 'cloud';

  let shownFolders: FolderRecord[] = [];
  if (tab === 'all' || tab === 'cloud') {
    shownFolders = folders.filter((f) => {
      if (tab === 'cloud' && kindOf(f) !== 'server') return false;
      if (view.originFilter !== 'all' && folderOrigin(f) !== view.originFilter) return false;
      if (!search) return (f.parentFolderId ?? null) === current;
      return f.id !== current && within(f.id, current, byId) && f.name.toLowerCase().includes(search);
    });
    shownFolders.sort((a, b) => compareNames(a.name, b.name));
  }

  const knownFolder = (r: Listed): FolderId | null => {
    const folder = r.folderId ? byId.get(r.folderId) : undefined;
    if (!folder) return null;
    return kindOf(folder) === 'server' || !cloudOnly ? folder.id : null;
  };
  let files = records.filter((r) => {
    switch (tab) {
      case 'recent':
        return true;
      case 'shared':
        return r.remoteOwnedByCurrentUser === false;
      case 'sharedByMe':
        return originOf(r) === 'cloud' && !!r.remoteHasShareLinks;
      default: {
        if (tab === 'cloud' && !hasRemote(r)) return false;
        const folder = knownFolder(r);
        // Files kept only in this browser belong to the library through a folder.
        if (folder === null && originOf(r) === 'local') return false;
        return search ? within(folder, current, byId) : folder === current;
      }
    }
  });
  files = files.filter(
    (r) =>
      (!search || r.name.toLowerCase().includes(search)) &&
      (view.originFilter === 'all' || originOf(r) === view.originFilter) &&
      (view.typeFilter.length === 0 || view.typeFilter.includes(upperExtension(r.name))),
  );
  files = sortRecords(files, view.sortMode, tab);
  const types = [...new Set([...view.typeFilter, ...records.map((r) => upperExtension(r.name)).filter(Boolean)])].sort();
  return { folders: shownFolders, files, types };
}

export function sortRecords<T extends Listed>(records: readonly T[], mode: SortMode, tab: FilesTab): T[] {
  const date = (r: Listed) => (tab === 'recent' ? r.createdAt : r.lastModified) ?? 0;
  const compare: Record<SortMode, (a: Listed, b: Listed) => number> = {
    'modified-desc': (a, b) => date(b) - date(a),
    'modified-asc': (a, b) => date(a) - date(b),
    'name-asc': (a, b) => compareNames(a.name, b.name),
    'name-desc': (a, b) => compareNames(b.name, a.name),
    'size-desc': (a, b) => (b.size ?? 0) - (a.size ?? 0),
    'size-asc': (a, b) => (a.size ?? 0) - (b.size ?? 0),
  };
  return [...records].sort(compare[mode] ?? compare['modified-desc']);
}

/**
 * Where the library lists a record: its folder, the root, or (a file kept only in this browser outside any known
 * folder) nowhere but Recents. The same rule as the listing and the counts.
 */
export function libraryPlaceOf(r: Listed, byId: ReadonlyMap<FolderId, FolderRecord>): FolderRecord | 'root' | 'recentsOnly' {
  const folder = r.folderId ? byId.get(r.folderId) : undefined;
  if (folder) return folder;
  return originOf(r) === 'local' ? 'recentsOnly' : 'root';
}

/** Per folder id the listed files in it; the root counts files without a folder except browser-only ones. */
export function countByFolder(records: readonly Listed[], folders: readonly FolderRecord[]): Map<FolderId | null, number> {
  const known = new Set(folders.map((f) => f.id));
  const counts = new Map<FolderId | null, number>();
  for (const r of records) {
    const folder = r.folderId && known.has(r.folderId) ? r.folderId : null;
    if (folder === null && originOf(r) === 'local') continue;
    counts.set(folder, (counts.get(folder) ?? 0) + 1);
  }
  return counts;
}

/** The path shown beside a search hit outside the current folder: folder names from below the current one. */
export function pathLabel(folderId: FolderId | null | undefined, current: FolderId | null, byId: ReadonlyMap<FolderId, FolderRecord>): string | null {
  if (!folderId || folderId === current) return null;
  const names: string[] = [];
  const seen = new Set<FolderId>();
  for (let c: FolderId | null = folderId; c && c !== current && !seen.has(c); c = byId.get(c)?.parentFolderId ?? null) {
    seen.add(c);
    const f = byId.get(c);
    if (!f) break;
    names.unshift(f.name);
  }
  return names.length ? names.join(' / ') : null;
}

export interface ClickModifiers {
  shift?: boolean;
  toggle?: boolean;
}

/**
 * The selection after a click on `id`: Shift adds the range from the last clicked record over the visible order;
 * Ctrl/Meta, or two or more already selected, toggles; otherwise the record alone, or nothing when it was the only one.
 */
export function clickSelection(selected: readonly string[], id: string, visible: readonly string[], lastClicked: string | null, mods: ClickModifiers): string[] {
  if (mods.shift && lastClicked && visible.includes(lastClicked)) {
    const [a, b] = [visible.indexOf(lastClicked), visible.indexOf(id)].sort((x, y) => x - y);
    return [...new Set([...selected, ...visible.slice(a, b + 1)])];
  }
  if (mods.toggle || selected.length >= 2) return selected.includes(id) ? selected.filter((s) => s !== id) : [...selected, id];
  return selected.length === 1 && selected[0] === id ? [] : [id];
}

/**
 * Which row a press of the pointer belongs to. A click opens a folder at once, so the second press of a double-click
 * on a folder lands on whatever row of the opened folder took its place: a press that goes on with a gesture (a
 * click's or double-click's `detail` of 2 and up) counts only on the row the gesture's first press was made on.
 */
export function createPressTracker() {
  let firstOn: string | null = null;
  return {
    /** Whether a press with this `detail` on `row` is that row's own (a first press always is; keyboard clicks have 0). */
    press(row: string, detail: number): boolean {
      if (detail <= 1) {
        firstOn = row;
        return true;
      }
      return firstOn === row;
    },
  };
}

export interface VersionRow<T> {
  stub: T;
  /** The tool that made this version, or null for the original upload. */
  toolId: string | null;
  /** "file" for version 1, "renamed" when the name changed from the previous version. */
  nameLabel: 'file' | 'renamed' | null;
}

/** The chain newest first, each version with the tool that made it. */
export function versionJourney<T extends Listed>(chain: readonly T[]): VersionRow<T>[] {
  const ordered = [...chain].sort((a, b) => (a.versionNumber ?? 1) - (b.versionNumber ?? 1));
  const rows = ordered.map((stub, i) => {
    const previous = ordered[i - 1];
    const toolId = previous ? (stub.toolHistory?.[previous.toolHistory?.length ?? 0]?.toolId ?? null) : null;
    const nameLabel: VersionRow<T>['nameLabel'] = (stub.versionNumber ?? 1) === 1 ? 'file' : previous && previous.name !== stub.name ? 'renamed' : null;
    return { stub, toolId, nameLabel };
  });
  return rows.reverse();
}

/** Long journeys fold their middle: the newest 3 and the oldest 2 stay; null means nothing is hidden. */
export function foldJourney<T>(rows: readonly T[], expanded: boolean): { head: T[]; hidden: number; tail: T[] } {
  if (rows.length <= 6 || expanded) return { head: [...rows], hidden: 0, tail: [] };
  return { head: rows.slice(0, 3), hidden: rows.length - 5, tail: rows.slice(-2) };
}

/** The first "<base> (copy)" style name no listed record uses. */
export { duplicateName } from '../chrome/fileSidebarModel';

export const isZipName = (name: string) => getFileExtension(name) === 'zip';
