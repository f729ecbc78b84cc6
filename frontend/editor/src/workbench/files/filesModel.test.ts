// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { VantorelFileStub } from '../../documents/fileIdentity';
import type { FolderRecord } from '../../documents/folders/folderRecord';
import {
  DEFAULT_VIEW_STATE,
  clickSelection,
  createPressTracker,
  countByFolder,
  fileTypeVariant,
  filesAddress,
  foldJourney,
  libraryPlaceOf,
  listLibrary,
  originOf,
  tabFromQuery,
  versionJourney,
  type FilesTab,
  type TabViewState,
} from './filesModel';

const stub = (id: string, extra: Partial<VantorelFileStub> = {}): VantorelFileStub => ({
  id,
  name: `${id}.pdf`,
  size: 10,
  type: 'application/pdf',
  lastModified: 0,
  quickKey: id,
  createdAt: 0,
  originalFileId: id,
  versionNumber: 1,
  isLeaf: true,
  toolHistory: [],
  ...extra,
});

const folder = (id: string, parentFolderId: string | null, kind: FolderRecord['kind'] = 'virtual'): FolderRecord => ({
  id,
  name: id,
  parentFolderId,
  kind,
  createdAt: 0,
  updatedAt: 0,
});

// A browser folder "docs" with "docs/old" below it, and a server folder "cloud".
const folders = [folder('docs', null), folder('old', 'docs'), folder('cloud', null, 'server')];
const records = [
  stub('loose'), // browser-only, no folder: only on Recents
  stub('inDocs', { folderId: 'docs', createdAt: 5, lastModified: 1, size: 30 }),
  stub('inOld', { folderId: 'old', createdAt: 1, lastModified: 5, size: 20 }),
  stub('stored', { remoteStorageId: 7, folderId: 'cloud' }),
  stub('storedRoot', { remoteStorageId: 8 }),
  stub('shared', { remoteStorageId: 9, remoteOwnedByCurrentUser: false }),
];

const list = (tab: FilesTab, view: Partial<TabViewState> = {}) => {
  const result = listLibrary(records, folders, tab, { ...DEFAULT_VIEW_STATE, ...view });
  return { folders: result.folders.map((f) => f.id), files: result.files.map((f) => f.id) };
};

describe('the library listing', () => {
  it.each<[string, FilesTab, Partial<TabViewState>, { folders: string[]; files: string[] }]>([
    ['the library root: folders, and stored files without a folder', 'all', {}, { folders: ['cloud', 'docs'], files: ['storedRoot', 'shared'] }],
    ['a browser folder', 'all', { currentFolderId: 'docs' }, { folders: ['old'], files: ['inDocs'] }],
    ['a search reaches below the current folder', 'all', { currentFolderId: 'docs', search: 'IN' }, { folders: [], files: ['inOld', 'inDocs'] }],
    ['a folder search leaves the current one out', 'all', { currentFolderId: 'docs', search: 'o' }, { folders: ['old'], files: ['inOld', 'inDocs'] }],
    ['Recents lists every record, no folders', 'recent', {}, { folders: [], files: ['inDocs', 'inOld', 'loose', 'stored', 'storedRoot', 'shared'] }],
    ['the cloud tab: server folders and stored files', 'cloud', {}, { folders: ['cloud'], files: ['storedRoot', 'shared'] }],
    ['shared with me', 'shared', {}, { folders: [], files: ['shared'] }],
    ['an origin filter', 'all', { originFilter: 'shared-with-me' }, { folders: [], files: ['shared'] }],
    ['an unknown folder is the root', 'all', { currentFolderId: 'gone', originFilter: 'local' }, { folders: ['docs'], files: [] }],
  ])('%s', (_name, tab, view, expected) => {
    const got = list(tab, { sortMode: tab === 'recent' ? 'modified-desc' : 'name-asc', ...view });
    expect(got.folders).toEqual(expected.folders);
    expect(new Set(got.files)).toEqual(new Set(expected.files));
  });

  it('sorts Recents by creation and the other tabs by modification; sizes and names both ways', () => {
    const sorted = (tab: FilesTab, sortMode: TabViewState['sortMode']) => list(tab, { sortMode, search: 'in' }).files;
    expect(sorted('recent', 'modified-desc')).toEqual(['inDocs', 'inOld']);
    expect(sorted('all', 'modified-desc')).toEqual(['inOld', 'inDocs']);
    expect(sorted('all', 'modified-asc')).toEqual(['inDocs', 'inOld']);
    expect(sorted('all', 'size-desc')).toEqual(['inDocs', 'inOld']);
    expect(sorted('all', 'size-asc')).toEqual(['inOld', 'inDocs']);
    expect(sorted('all', 'name-desc')).toEqual(['inOld', 'inDocs']);
  });

  it('counts files per folder, leaving browser-only files outside folders uncounted', () => {
    const counts = countByFolder(records, folders);
    expect(Object.fromEntries(counts)).toEqual({ docs: 1, old: 1, cloud: 1, null: 2 });
  });

  it('reads the origin, the file type, the tab and the address', () => {
    expect([stub('a'), stub('b', { remoteStorageId: 1 }), stub('c', { remoteStorageId: 1, remoteSharedViaLink: true })].map(originOf)).toEqual([
      'local',
      'cloud',
      'shared-with-me',
    ]);
    expect(
      [
        ['x.PDF', ''],
        ['x', 'text/csv'],
        ['notes.md', ''],
        ['x', 'image/webp'],
        ['comic.cbz', ''],
        ['x.yaml', ''],
        ['x.bin', 'application/octet-stream'],
      ].map(([n, t]) => fileTypeVariant(n, t)),
    ).toEqual(['pdf', 'spreadsheet', 'doc', 'image', 'archive', 'code', 'generic']);
    expect([tabFromQuery('nonsense', true), tabFromQuery('shared', false), tabFromQuery('shared', true)]).toEqual(['all', 'all', 'shared']);
    expect([filesAddress('all', null), filesAddress('recent', 'f 1')]).toEqual(['/files', '/files/f%201?view=recent']);
  });
});

describe('selection by click', () => {
  const visible = ['a', 'b', 'c', 'd', 'e'];
  it.each<[string, string[], string, string | null, { shift?: boolean; toggle?: boolean }, string[]]>([
    ['a plain click selects the record alone', ['a'], 'c', 'a', {}, ['c']],
    ['a plain click on the only selected record clears', ['c'], 'c', 'c', {}, []],
    ['Shift adds the range from the last click', ['c'], 'e', 'c', { shift: true }, ['c', 'd', 'e']],
    ['Shift works backwards too', [], 'a', 'c', { shift: true }, ['a', 'b', 'c']],
    ['Ctrl toggles', ['a'], 'b', 'a', { toggle: true }, ['a', 'b']],
    ['two selected: a click toggles', ['a', 'b'], 'b', 'a', {}, ['a']],
  ])('%s', (_name, selected, id, last, mods, expected) => expect(clickSelection(selected, id, visible, last, mods)).toEqual(expected));
});

describe('the version journey', () => {
  const chain = Array.from({ length: 8 }, (_, i) =>
    stub(`v${i + 1}`, {
      versionNumber: i + 1,
      name: i === 4 ? 'renamed.pdf' : i > 4 ? 'renamed.pdf' : 'orig.pdf',
      toolHistory: Array.from({ length: i }, (_, k) => ({ toolId: `tool${k + 1}`, timestamp: k })),
    }),
  );

  it('lists newest first with the tool that made each version and the renames', () => {
    const rows = versionJourney(chain);
    expect(rows.map((r) => r.stub.versionNumber)).toEqual([8, 7, 6, 5, 4, 3, 2, 1]);
    expect(rows.map((r) => r.toolId)).toEqual(['tool7', 'tool6', 'tool5', 'tool4', 'tool3', 'tool2', 'tool1', null]);
    expect(rows.map((r) => r.nameLabel)).toEqual([null, null, null, 'renamed', null, null, null, 'file']);
  });

  it('folds a chain of eight to 8, 7, 6, three hidden, 2 and 1', () => {
    const folded = foldJourney(versionJourney(chain), false);
    expect([folded.head.map((r) => r.stub.versionNumber), folded.hidden, folded.tail.map((r) => r.stub.versionNumber)]).toEqual([[8, 7, 6], 3, [2, 1]]);
    expect(foldJourney(versionJourney(chain.slice(0, 6)), false).hidden).toBe(0);
    expect(foldJourney(versionJourney(chain), true).head).toHaveLength(8);
  });
});

describe('where a record is listed', () => {
  const folder = { id: 'f1', name: 'Projects' } as unknown as FolderRecord;
  const byId = new Map([[folder.id, folder]]);
  it.each<[string, Partial<VantorelFileStub>, string]>([
    ['a browser file in a folder is in that folder', { folderId: 'f1' }, 'Projects'],
    ['a browser file outside any folder is listed under Recents only', {}, 'recentsOnly'],
    ['a browser file whose folder is gone is listed under Recents only', { folderId: 'gone' }, 'recentsOnly'],
    ['a server file outside any folder is in the root', { remoteStorageId: 7 as never }, 'root'],
  ])('%s', (_name, extra, place) => {
    const found = libraryPlaceOf(stub('x', extra), byId);
    expect(typeof found === 'string' ? found : found.name).toBe(place);
  });
});

describe('press tracker', () => {
  it('counts a press that goes on with a gesture only on the row of its first press', () => {
    const presses = createPressTracker();
    // A double-click on one file: every press is its own.
    expect([presses.press('file:a', 1), presses.press('file:a', 2), presses.press('file:a', 2)]).toEqual([true, true, true]);
    // A double-click on a folder whose first press opened it: the second press and the double-click land on a file
    // of the opened folder and are not that file's.
    expect([presses.press('folder:f', 1), presses.press('file:b', 2), presses.press('file:b', 2)]).toEqual([true, false, false]);
    // A triple press goes on being the first row's; a new first press, or a keyboard click, starts again.
    expect([presses.press('folder:f', 3), presses.press('file:b', 1), presses.press('file:b', 2), presses.press('file:c', 0)]).toEqual([true, true, true, true]);
    // A first press outside any row (the tree, the toolbar) claims no row.
    expect([presses.press('', 1), presses.press('file:c', 2)]).toEqual([true, false]);
  });
});
