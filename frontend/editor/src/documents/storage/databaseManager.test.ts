// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  FILES_DATABASE,
  closeAllDatabases,
  getDatabase,
  getDatabaseVersion,
  openDatabase,
} from './databaseManager';

const NAME = FILES_DATABASE.name;

/** Creates the files database as an older release left it. */
function createOldDatabase(
  version: number,
  records: Record<string, unknown>[],
  options: { indexes?: string[]; extraStores?: string[] } = {},
): Promise<void> {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(NAME, version);
    request.onupgradeneeded = () => {
      const db = request.result;
      const files = db.createObjectStore('files', { keyPath: 'id' });
      for (const index of options.indexes ?? ['name']) files.createIndex(index, index, { unique: false });
      for (const store of options.extraStores ?? []) db.createObjectStore(store, { keyPath: 'id' });
      for (const record of records) files.put(record);
    };
    request.onsuccess = () => {
      request.result.close();
      resolve();
    };
    request.onerror = () => reject(request.error);
  });
}

async function readAll(db: IDBDatabase): Promise<Record<string, unknown>[]> {
  return new Promise((resolve, reject) => {
    const request = db.transaction('files').objectStore('files').getAll();
    request.onsuccess = () => resolve(request.result as Record<string, unknown>[]);
    request.onerror = () => reject(request.error);
  });
}

beforeEach(async () => {
  closeAllDatabases();
  await new Promise((resolve) => {
    const r = indexedDB.deleteDatabase(NAME);
    r.onsuccess = r.onerror = resolve;
  });
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
});

afterEach(() => {
  closeAllDatabases();
  vi.useRealTimers();
});

const base = { name: 'a.pdf', size: 3, type: 'application/pdf', lastModified: 1 };

describe('files database upgrades', () => {
  it.each([
    [
      'v2: version-chain fields and folder filled',
      2,
      { id: 'a', ...base },
      { id: 'a', ...base, isLeaf: true, versionNumber: 1, originalFileId: 'a', toolHistory: [], folderId: null },
    ],
    [
      'v2: present chain fields are kept',
      2,
      { id: 'b', ...base, versionNumber: 3, isLeaf: false, parentFileId: 'p', toolHistory: [{ toolId: 't', timestamp: 1 }] },
      { id: 'b', ...base, versionNumber: 3, isLeaf: false, parentFileId: 'p', originalFileId: 'b', toolHistory: [{ toolId: 't', timestamp: 1 }], folderId: null },
    ],
    [
      'v8: only the folder is filled',
      8,
      { id: 'c', ...base, versionNumber: 2, originalFileId: 'x', isLeaf: false },
      { id: 'c', ...base, versionNumber: 2, originalFileId: 'x', isLeaf: false, folderId: null },
    ],
    ['v8: a filed record keeps its folder', 8, { id: 'd', ...base, folderId: 'f' }, { id: 'd', ...base, folderId: 'f' }],
    ['v10: nothing to migrate', 10, { id: 'e', ...base }, { id: 'e', ...base }],
  ])('%s', async (_name, version, stored, expected) => {
    await createOldDatabase(version, [stored], { extraStores: ['folder_members', 'smart_folders'] });
    const db = await openDatabase(FILES_DATABASE);
    expect(db.version).toBe(11);
    expect(await readAll(db)).toEqual([expected]);
    expect([...db.objectStoreNames].sort()).toEqual(['files', 'folders', 'local_folders', 'virtual_folders']);
    const indexes = [...db.transaction('files').objectStore('files').indexNames].sort();
    expect(indexes).toEqual(['folderId', 'lastModified', 'name', 'originalFileId', 'parentFileId', 'versionNumber']);
  });

  it.each([6, 7])('a database at v%i is deleted and recreated empty', async (version) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await createOldDatabase(version, [{ id: 'a', ...base }]);
    const db = await openDatabase(FILES_DATABASE);
    expect(db.version).toBe(11);
    expect(await readAll(db)).toEqual([]);
    expect(warn).toHaveBeenCalledWith(
      `Deleting corrupt SaaS v${version} ${NAME} database. Files will be lost but the app will work.`,
    );
  });

  it('shares one connection between callers and opens again after a close', async () => {
    const [a, b] = await Promise.all([openDatabase(FILES_DATABASE), openDatabase(FILES_DATABASE)]);
    expect(a).toBe(b);
    expect(getDatabase(NAME)).toBe(a);
    closeAllDatabases();
    expect(getDatabase(NAME)).toBeNull();
    expect(await openDatabase(FILES_DATABASE)).not.toBe(a);
  });

  it('probes the stored version without creating the database', async () => {
    expect(await getDatabaseVersion('never-made')).toBeNull();
    expect(await getDatabaseVersion('never-made')).toBeNull();
    await createOldDatabase(8, []);
    expect(await getDatabaseVersion(NAME)).toBe(8);
  });

  it('gives up after 5000 ms when another tab on an older version never yields, and retries later', async () => {
    await createOldDatabase(10, []);
    const stale = await new Promise<IDBDatabase>((resolve) => {
      const r = indexedDB.open(NAME, 10);
      r.onsuccess = () => resolve(r.result);
    });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const opening = openDatabase(FILES_DATABASE);
    const failure = expect(opening).rejects.toThrow(
      `Opening ${NAME} was blocked by another connection for 5000ms. Close other tabs of this app and reload.`,
    );
    await vi.waitFor(() => expect(warn).toHaveBeenCalledWith(expect.stringContaining('is blocked by another connection')));
    await vi.advanceTimersByTimeAsync(5000);
    await failure;
    vi.useRealTimers();
    // The other tab goes away: the late success is closed, and a new call opens afresh.
    stale.close();
    const db = await openDatabase(FILES_DATABASE);
    expect(db.version).toBe(11);
  });
});
