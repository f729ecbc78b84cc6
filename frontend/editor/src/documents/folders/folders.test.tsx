import { describe, expect, it } from 'vitest';
import { act, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { MemoryRouter } from 'react-router';
import { useFreshFileDatabase } from '../testing/freshFileDatabase';
import {
  FOLDER_PALETTE,
  buildFolderTree,
  breadcrumbsFor,
  checkFolderId,
  colorForName,
  diskFolderChain,
  diskFolderId,
  folderErrorText,
  normalizePath,
  type FolderRecord,
} from './folderRecord';
import { folderStorage, localFolderStorage, virtualFolderStorage } from './folderStores';
import { fromServerFolder, type FolderSyncService } from './folderSyncService';
import { FolderProvider, useFolders } from './FolderProvider';
import { AppConfigProvider } from '../../app/config/AppConfigProvider';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { fileStorage } from '../storage/fileStorage';
import { createNewStub, wrapAsVantorelFile } from '../fileIdentity';

useFreshFileDatabase({ quiet: ['log', 'info', 'warn', 'error'] });

const folder = (id: string, parentFolderId: string | null, extra: Partial<FolderRecord> = {}): FolderRecord => ({
  id,
  name: id,
  parentFolderId,
  createdAt: 1,
  updatedAt: 1,
  ...extra,
});

/** A chain of `n` virtual folders, each under the previous one; answers the deepest. */
async function virtualChain(n: number): Promise<FolderRecord> {
  let parent: FolderRecord | null = null;
  for (let i = 0; i < n; i += 1) parent = await virtualFolderStorage.createFolder(`level ${i + 1}`, parent?.id ?? null);
  return parent!;
}

describe('folder records', () => {
  it('colours a name by its hash, always the same', () => {
    expect(colorForName('Invoices')).toBe(colorForName('Invoices'));
    expect(FOLDER_PALETTE).toContain(colorForName('Invoices'));
    // h = 97 for "a"; 97 mod 8 = 1; "" hashes to 0.
    expect(colorForName('a')).toBe(FOLDER_PALETTE[1]);
    expect(colorForName('')).toBe(FOLDER_PALETTE[0]);
    // Long names overflow the 32-bit hash; the colour still comes from the palette.
    expect(FOLDER_PALETTE).toContain(colorForName('x'.repeat(500)));
  });

  it.each([
    ['C:\\Docs\\', 'c:/docs'],
    ['c:/docs', 'c:/docs'],
    ['C:\\', 'c:/'],
    ['/home//me///papers/', '/home/me/papers'],
    ['/', '/'],
    ['\\\\Server\\Share\\Dir', '//server/share/dir'],
    ['/Home/Me', '/Home/Me'],
  ])('normalises %s to %s', (path, expected) => expect(normalizePath(path)).toBe(expected));

  it('checks server ids and converts server folders', () => {
    expect(checkFolderId('0F8FAD5B-D9CB-469F-A165-70867728950E')).toBe('0F8FAD5B-D9CB-469F-A165-70867728950E');
    expect(() => checkFolderId('../etc')).toThrow('Invalid FolderId: ../etc');
    const id = '0f8fad5b-d9cb-469f-a165-70867728950e';
    const converted = fromServerFolder({ id, name: 'A', parentFolderId: null, color: null, icon: 'star', createdAt: '2024-01-02T00:00:00Z', updatedAt: '2024-01-03T00:00:00Z' });
    expect(converted).toEqual({ id, kind: 'server', name: 'A', parentFolderId: null, icon: 'star', createdAt: Date.parse('2024-01-02T00:00:00Z'), updatedAt: Date.parse('2024-01-03T00:00:00Z') });
    expect(() => fromServerFolder({ id, name: 'A', createdAt: 'yesterday', updatedAt: null })).toThrow('Invalid createdAt timestamp from server: yesterday');
    expect(() => fromServerFolder({ id, name: 'A', parentFolderId: 'nope' })).toThrow('Invalid FolderId: nope');
  });

  it('names the failure of a folder call by the reply first', () => {
    const reply = (status: number, data: unknown) => ({ message: 'raw', response: { status, data } });
    expect(folderErrorText(reply(409, { message: 'Name taken' }))).toBe('Name taken (HTTP 409)');
    expect(folderErrorText(reply(400, { error: 'Bad' }))).toBe('Bad (HTTP 400)');
    expect(folderErrorText(reply(422, { errors: [{ defaultMessage: 'Too long' }] }))).toBe('Too long (HTTP 422)');
    expect(folderErrorText(reply(500, {}))).toBe('raw');
    expect(folderErrorText(null)).toBe('Folder operation failed');
  });

  it('draws every level that can be created, sorted by name, and walks breadcrumbs to the root', () => {
    const chain = Array.from({ length: 64 }, (_, i) => folder(`f${i}`, i ? `f${i - 1}` : null));
    let node = buildFolderTree(chain)[0];
    let depth = 1;
    while (node.children.length) [node, depth] = [node.children[0], depth + 1];
    expect(depth).toBe(64);
    const tree = buildFolderTree([folder('b', null, { name: 'beta' }), folder('a', null, { name: 'Älpha' }), folder('c', null, { name: 'alpha 2' })]);
    expect(tree.map((n) => n.folder.name)).toEqual(['Älpha', 'alpha 2', 'beta']);
    const byId = new Map(chain.slice(0, 3).map((f) => [f.id, f]));
    expect(breadcrumbsFor('f2', byId, 'All files').map((c) => c.id)).toEqual([null, 'f0', 'f1', 'f2']);
    // A loop in the parent links stops the walk.
    const loop = new Map([['x', folder('x', 'y')], ['y', folder('y', 'x')]]);
    expect(breadcrumbsFor('x', loop, 'All files')).toHaveLength(3);
  });

  it('resolves a disk folder id through the longest mount', () => {
    const mounts = [folder('m1', null, { kind: 'local', directory: '/data' }), folder('m2', null, { kind: 'local', directory: '/data/papers/' })];
    const chain = diskFolderChain(diskFolderId('/data/papers/2024/q1'), mounts)!;
    expect(chain.map((f) => [f.name, f.parentFolderId])).toEqual([
      ['2024', 'm2'],
      ['q1', diskFolderId('/data/papers/2024')],
    ]);
    expect(diskFolderChain(diskFolderId('/elsewhere/x'), mounts)).toBeNull();
    expect(diskFolderChain('0f8fad5b-d9cb-469f-a165-70867728950e', mounts)).toBeNull();
  });
});

describe('folder stores', () => {
  it('keep each kind in its own store', async () => {
    const cases: [Promise<unknown>, string][] = [
      [folderStorage.upsertFolder(folder('v', null, { kind: 'virtual' })), 'folderStorage caches server folders only; got kind "virtual" for v'],
      [folderStorage.replaceAll([folder('l', null, { kind: 'local' })]), 'folderStorage caches server folders only; got kind "local" for l'],
    ];
    for (const [call, message] of cases) await expect(call).rejects.toThrow(message);
    await folderStorage.replaceAll([folder('s1', null), folder('s2', 's1', { kind: 'server' })]);
    await folderStorage.removeFolders(['s1']);
    expect((await folderStorage.getAllFolders()).map((f) => f.id)).toEqual(['s2']);
  });

  it('enforce the depth limit of virtual folders: 63 ancestors allowed, 64 refused', async () => {
    const at63 = await virtualChain(63);
    const at64 = await virtualFolderStorage.createFolder('level 64', at63.id);
    await expect(virtualFolderStorage.createFolder('level 65', at64.id)).rejects.toThrow('Folder depth limit reached (max 64)');
    const loose = await virtualFolderStorage.createFolder('loose', null);
    await expect(virtualFolderStorage.moveFolder(loose.id, at64.id)).rejects.toThrow('Folder depth limit reached (max 64)');
    await expect(virtualFolderStorage.createFolder('x', 'missing')).rejects.toThrow('No virtual folder: missing');
  }, 90_000);

  it('refuse moving a folder into itself or its subtree, and delete whole subtrees', async () => {
    const top = await virtualFolderStorage.createFolder('top', null);
    const child = await virtualFolderStorage.createFolder('child', top.id);
    const grandchild = await virtualFolderStorage.createFolder('grandchild', child.id);
    const other = await virtualFolderStorage.createFolder('other', null);
    await expect(virtualFolderStorage.moveFolder(top.id, top.id)).rejects.toThrow('Cannot move a folder into itself');
    await expect(virtualFolderStorage.moveFolder(top.id, grandchild.id)).rejects.toThrow('Cannot move a folder into its own subtree');
    expect(await virtualFolderStorage.moveFolder('missing', null)).toBeNull();
    expect((await virtualFolderStorage.moveFolder(child.id, other.id))?.parentFolderId).toBe(other.id);
    expect(new Set(await virtualFolderStorage.deleteFolder(other.id))).toEqual(new Set([other.id, child.id, grandchild.id]));
    expect((await virtualFolderStorage.getAllFolders()).map((f) => f.id)).toEqual([top.id]);
  });

  it('mount one directory once, however its path is written', async () => {
    const first = await localFolderStorage.mountDirectory('C:\\Docs\\', 'Docs');
    const again = await localFolderStorage.mountDirectory('c:/docs', 'docs');
    expect(again.id).toBe(first.id);
    expect(await localFolderStorage.getAllFolders()).toHaveLength(1);
  });
});

const SERVER_A = '11111111-1111-4111-8111-111111111111';
const SERVER_B = '22222222-2222-4222-8222-222222222222';

function fakeSync(overrides: Partial<FolderSyncService> = {}): FolderSyncService {
  const notFound = () => Object.assign(new Error('Not found'), { response: { status: 404, data: {} } });
  return {
    list: async () => [],
    create: async (f) => ({ ...f, kind: 'server', parentFolderId: f.parentFolderId, createdAt: 1, updatedAt: 1 }),
    update: async () => {
      throw notFound();
    },
    delete: async () => {
      throw notFound();
    },
    moveFileToFolder: async () => {},
    bulkMoveFiles: async () => ({}),
    ...overrides,
  };
}

function renderFolders(sync: FolderSyncService) {
  const client = new QueryClient();
  const wrapper = ({ children }: { children: ReactNode }) => (
    <QueryClientProvider client={client}>
      <MemoryRouter>
        <AppConfigProvider initialConfig={{}}>
          <FolderProvider sync={sync}>{children}</FolderProvider>
        </AppConfigProvider>
      </MemoryRouter>
    </QueryClientProvider>
  );
  return renderHook(() => useFolders(), { wrapper });
}

describe('FolderProvider', () => {
  it('merges the three stores and creates each kind by its parent', async () => {
    await folderStorage.replaceAll([folder(SERVER_A, null, { kind: 'server', name: 'Cloud' })]);
    const mount = await localFolderStorage.mountDirectory('/data', 'data');
    const { result } = renderFolders(fakeSync());
    await waitFor(() => expect(result.current.folders).toHaveLength(2));
    let virtual!: FolderRecord;
    await act(async () => {
      virtual = await result.current.createFolder('Mine', null, 'virtual');
    });
    const inside = await act(() => result.current.createFolder('Inner', virtual.id));
    expect(inside.kind).toBe('virtual');
    const onServer = await act(() => result.current.createFolder('Invoices', SERVER_A));
    expect(onServer).toMatchObject({ kind: 'server', parentFolderId: SERVER_A, color: colorForName('Invoices') });
    await expect(result.current.createFolder('x', mount.id)).rejects.toThrow('This build cannot create folders on disk');
    await expect(result.current.renameFolder(mount.id, 'x')).rejects.toThrow('A local folder takes its name from its directory');
    await expect(result.current.moveFolder(inside.id, SERVER_A)).rejects.toThrow('Folders can only move within their own kind');
    await expect(result.current.moveFolder('nope', null)).rejects.toThrow('Unknown folder: nope');
    await waitFor(() => expect(result.current.folders.map((f) => f.name).sort()).toEqual(['Cloud', 'Inner', 'Invoices', 'Mine', 'data']));
  });

  it('forgets a server folder the server no longer knows, with its subfolders and its files', async () => {
    await folderStorage.replaceAll([folder(SERVER_A, null, { kind: 'server' }), folder(SERVER_B, SERVER_A, { kind: 'server' })]);
    const file = new File(['%PDF-1.4'], 'in.pdf', { type: 'application/pdf' });
    const stub = createNewStub(file, 'f-1');
    stub.folderId = SERVER_B;
    await fileStorage.storeVantorelFile(wrapAsVantorelFile(file, stub.id), stub);
    const { result } = renderFolders(fakeSync());
    await waitFor(() => expect(result.current.folders).toHaveLength(2));
    act(() => result.current.setCurrentFolderId(SERVER_B));
    expect(await act(() => result.current.deleteFolder(SERVER_A))).toEqual([SERVER_A]);
    await waitFor(() => expect(result.current.folders).toEqual([]));
    expect(result.current.currentFolderId).toBeNull();
    expect(await folderStorage.getAllFolders()).toEqual([]);
    expect((await fileStorage.getVantorelFileStub('f-1'))?.folderId).toBeNull();
  });

  it.each([
    [404, { ok: false, reason: 'endpoint-missing' }, null],
    [403, { ok: false, reason: 'client' }, null],
    [503, { ok: false, reason: 'server' }, 'Folder sync failed: Down (HTTP 503)'],
    [undefined, { ok: false, reason: 'network' }, 'Folder sync failed: offline'],
  ])('a pull that fails with %s is reported without a cache change', async (status, answer, error) => {
    const failure = Object.assign(new Error('offline'), status ? { response: { status, data: { message: 'Down' } } } : {});
    const { result } = renderFolders(fakeSync({ list: async () => Promise.reject(failure) }));
    await waitFor(() => expect(result.current.loading).toBe(false));
    expect(await act(() => result.current.pullFromServer())).toEqual(answer);
    expect(result.current.serverReachable).toBe(false);
    expect(result.current.error).toBe(error);
  });

  it('a successful pull replaces the server cache; two calls share one request', async () => {
    await folderStorage.replaceAll([folder(SERVER_B, null, { kind: 'server' })]);
    let calls = 0;
    const { result } = renderFolders(fakeSync({ list: async () => (calls++, [folder(SERVER_A, null, { kind: 'server', name: 'Fresh' })]) }));
    await waitFor(() => expect(result.current.loading).toBe(false));
    const [a, b] = await act(() => Promise.all([result.current.pullFromServer(), result.current.pullFromServer()]));
    expect([a, b, calls]).toEqual([{ ok: true }, { ok: true }, 1]);
    expect(result.current.serverReachable).toBe(true);
    await waitFor(() => expect(result.current.folders.map((f) => f.name)).toEqual(['Fresh']));
    expect((await folderStorage.getAllFolders()).map((f) => f.id)).toEqual([SERVER_A]);
  });
});
