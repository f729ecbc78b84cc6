import { describe, expect, it, vi } from 'vitest';
import type { VantorelFileStub } from '../../documents/fileIdentity';
import { ApiError } from '../../services/http/ApiError';
import { mergeServerFiles, type MergeDeps } from './serverFiles';
import type { AccessedShareLink, StoredFileInfo } from './storageApi';

const FOLDER = '0f8fad5b-d9cb-469f-a165-70867728950e';
const LOCAL_FOLDER = '7c9e6679-7425-40de-944b-e07fc1f90ae7';

function local(id: string, over: Partial<VantorelFileStub> = {}): VantorelFileStub {
  return {
    id,
    name: `${id}.pdf`,
    size: 10,
    type: 'application/pdf',
    lastModified: 100,
    quickKey: `${id}.pdf|10|100`,
    createdAt: 100,
    originalFileId: id,
    versionNumber: 1,
    isLeaf: true,
    toolHistory: [],
    ...over,
  };
}

const info = (id: number, over: Partial<StoredFileInfo> = {}): StoredFileInfo => ({
  id,
  fileName: `stored-${id}.pdf`,
  contentType: 'application/pdf',
  sizeBytes: 42,
  owner: 'ada',
  ownedByCurrentUser: true,
  accessRole: 'editor',
  shareLinks: [],
  sharedUsers: [],
  filePurpose: 'generic',
  createdAt: '2026-01-01T00:00:00Z',
  updatedAt: '2026-01-02T00:00:00Z',
  ...over,
});

function deps(listed: StoredFileInfo[] | Error, opened: AccessedShareLink[] | Error = [], over: Partial<MergeDeps> = {}) {
  const persist = vi.fn(async () => true);
  const pullFailed = vi.fn();
  const d: MergeDeps = {
    api: {
      listFiles: async () => {
        if (listed instanceof Error) throw listed;
        return listed;
      },
      accessedLinks: async () => {
        if (opened instanceof Error) throw opened;
        return opened;
      },
    },
    storageEnabled: true,
    shareLinksEnabled: true,
    isAnonymous: false,
    knownFolder: (id) => id === LOCAL_FOLDER,
    persist,
    pullFailed,
    ...over,
  };
  return { d, persist, pullFailed };
}

const unauthorized = new ApiError('no', 'ERR_BAD_RESPONSE', { method: 'GET', url: '', body: null, suppressErrorToast: true, skipAuthRedirect: true }, {
  status: 401,
  statusText: '',
  headers: new Headers(),
  data: '',
  bodyText: '',
});

const cleared = { remoteStorageId: undefined, remoteStorageUpdatedAt: undefined, remoteOwnedByCurrentUser: undefined, remoteHasShareLinks: undefined, remoteSharedViaLink: false };

describe('merging server files with the browser records', () => {
  it.each([
    ['storage off', { storageEnabled: false }],
    ['an anonymous session', { isAnonymous: true }],
  ])('leaves the records alone with %s', async (_, over) => {
    const records = [local('a', { remoteStorageId: 1 })];
    const { d } = deps(new Error('never asked'), [], over);
    expect(await mergeServerFiles(records, d)).toBe(records);
  });

  it.each([
    ['401', unauthorized, true],
    ['no answer', new Error('network'), false],
  ])('keeps the records and warns once when listing fails (%s)', async (_, error, signIn) => {
    const records = [local('a')];
    const { d, pullFailed } = deps(error);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(await mergeServerFiles(records, d)).toBe(records);
    expect(pullFailed).toHaveBeenCalledWith(signIn);
  });

  it('brings linked records up to date, clears deleted and non-generic copies, and adds unlinked server files', async () => {
    const records = [
      local('kept', { remoteStorageId: 1, folderId: LOCAL_FOLDER }),
      local('moved', { remoteStorageId: 2, folderId: 'forgotten' }),
      local('gone', { remoteStorageId: 3, remoteOwnedByCurrentUser: true, remoteStorageUpdatedAt: 5 }),
      local('viaLink', { remoteStorageId: 4, remoteSharedViaLink: true, remoteShareToken: 'tok', remoteOwnedByCurrentUser: true }),
      local('purpose', { remoteStorageId: 5 }),
      local('browserOnly'),
    ];
    const listed = [
      info(1, { owner: 'ada', shareLinks: [{ token: 't' }], folderId: FOLDER }),
      info(2, { ownedByCurrentUser: false, owner: 'bob', accessRole: 'viewer', sharedWithUsers: ['ada'], folderId: FOLDER }),
      info(5, { filePurpose: 'signing' }),
      info(8, { fileName: ' report.pdf.zip ', folderId: 'not-a-uuid', sizeBytes: undefined, contentType: undefined }),
      info(9, { filePurpose: 'signing' }),
    ];
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { d } = deps(listed, [{ shareToken: 'tok', fileId: 4, fileName: 'x.pdf' }]);
    const merged = await mergeServerFiles(records, d);
    expect(merged.map((s) => s.id)).toEqual(['kept', 'moved', 'gone', 'viaLink', 'purpose', 'browserOnly', 'server-8']);
    const [kept, moved, gone, viaLink, purpose, browserOnly, server] = merged;
    expect(kept).toMatchObject({ remoteHasShareLinks: true, remoteOwnedByCurrentUser: true, folderId: LOCAL_FOLDER, remoteStorageUpdatedAt: Date.parse('2026-01-02T00:00:00Z') });
    expect(moved).toMatchObject({ remoteOwnedByCurrentUser: false, remoteOwnerUsername: 'bob', remoteAccessRole: 'viewer', remoteHasShareLinks: true, folderId: FOLDER });
    expect(gone).toMatchObject(cleared);
    expect(viaLink).toMatchObject({ remoteStorageId: 4, remoteOwnedByCurrentUser: false, remoteShareToken: 'tok' });
    expect(purpose).toMatchObject(cleared);
    expect(browserOnly).toBe(records[5]);
    expect(server).toMatchObject({
      name: 'report.pdf',
      type: 'application/octet-stream',
      size: 0,
      isLeaf: true,
      versionNumber: 1,
      originalFileId: 'server-8',
      remoteStorageId: 8,
      remoteSharedViaLink: false,
      folderId: null,
      lastModified: Date.parse('2026-01-02T00:00:00Z'),
      createdAt: Date.parse('2026-01-01T00:00:00Z'),
      quickKey: `report.pdf|0|${Date.parse('2026-01-02T00:00:00Z')}`,
    });
    expect(console.warn).toHaveBeenCalledWith('[fileSyncService] dropping invalid server folderId', 'not-a-uuid');
  });

  it('clears records of revoked links persistently and adds a record for every newly opened link', async () => {
    const records = [local('revoked', { remoteStorageId: 4, remoteSharedViaLink: true, remoteShareToken: 'old', remoteOwnedByCurrentUser: false })];
    const opened = [
      { shareToken: 'new', fileId: 6, fileName: 'plan.pdf', owner: 'bob', lastAccessedAt: '2026-03-01T00:00:00Z' },
      { shareToken: 'new', fileId: 6, fileName: 'plan.pdf' },
      { shareToken: 'blank', fileId: 7, fileName: '  ', createdAt: '2026-02-01T00:00:00Z' },
    ];
    const { d, persist } = deps([], opened);
    const merged = await mergeServerFiles(records, d);
    expect(merged.map((s) => s.id)).toEqual(['revoked', 'shared-new', 'shared-blank']);
    expect(merged[0]).toMatchObject({ ...cleared, remoteShareToken: undefined });
    expect(persist).toHaveBeenCalledWith('revoked', expect.objectContaining({ remoteStorageId: undefined, remoteShareToken: undefined, remoteSharedViaLink: false }));
    expect(merged[1]).toMatchObject({ name: 'plan.pdf', remoteStorageId: 6, remoteOwnedByCurrentUser: false, remoteSharedViaLink: true, remoteShareToken: 'new', size: 0 });
    expect(merged[1].lastModified).toBe(Date.parse('2026-03-01T00:00:00Z'));
    expect(merged[2]).toMatchObject({ name: 'shared-file', lastModified: Date.parse('2026-02-01T00:00:00Z') });
  });

  it('stops before the links when they cannot be listed, and skips them when links are off', async () => {
    const records = [local('viaLink', { remoteStorageId: 4, remoteSharedViaLink: true, remoteShareToken: 'tok' })];
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const failing = deps([info(4)], new Error('down'));
    expect((await mergeServerFiles(records, failing.d)).map((s) => s.remoteShareToken)).toEqual(['tok']);
    expect(console.warn).toHaveBeenCalledWith('[fileSyncService] failed to pull share-links', expect.any(Error));
    const off = deps([info(4)], [], { shareLinksEnabled: false });
    expect((await mergeServerFiles(records, off.d)).map((s) => s.remoteShareToken)).toEqual(['tok']);
    expect(off.persist).not.toHaveBeenCalled();
  });

  it('as the recent-files list: no toast, no folders, no user shares, newest first', async () => {
    const records = [local('old', { lastModified: 1 }), local('new', { lastModified: Date.parse('2027-01-01T00:00:00Z') })];
    const listed = [info(3, { sharedUsers: [{ username: 'bob' }], folderId: FOLDER })];
    const { d, pullFailed } = deps(listed, [], { recent: true });
    const merged = await mergeServerFiles(records, d);
    expect(merged.map((s) => s.id)).toEqual(['new', 'server-3', 'old']);
    expect(merged[1]).toMatchObject({ remoteHasShareLinks: false, createdAt: merged[1].lastModified });
    expect(merged[1].folderId).toBeUndefined();
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const failing = deps(new Error('down'), [], { recent: true });
    expect(await mergeServerFiles(records, failing.d)).toBe(records);
    expect(failing.pullFailed).not.toHaveBeenCalled();
    expect(console.error).toHaveBeenCalledWith('Failed to load server files:', expect.any(Error));
    expect(pullFailed).not.toHaveBeenCalled();
  });
});
