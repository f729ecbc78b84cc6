import { act, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { VantorelFileStub } from '../../documents/fileIdentity';
import type { FoldersValue } from '../../documents/folders/FolderProvider';
import { ServerStorageContext, NO_SERVER_STORAGE, type ServerStorage } from './serverStorage';

// What arrives after mount: the app's configuration, the sign-in state and the folders.
const late = vi.hoisted(() => ({
  config: null as Record<string, unknown> | null,
  folders: null as Pick<FoldersValue, 'foldersById'> | null,
}));
const leaves: VantorelFileStub[] = [{ id: 'kept', name: 'kept.pdf', folderId: 'box', remoteStorageId: '7', isLeaf: true } as VantorelFileStub];

vi.mock('../../app/config/AppConfigProvider', () => ({ useAppConfig: () => ({ config: late.config }) }));
vi.mock('../../services/auth/useAccountSession', () => ({ useAccountSession: () => ({ user: { id: 'ada' }, isAnonymous: false }) }));
vi.mock('../../documents', async (original) => ({ ...(await original<object>()), useStorageRevision: () => 0 }));
vi.mock('../../documents/folders/FolderProvider', () => ({ useOptionalFolders: () => late.folders }));
vi.mock('../../documents/storage/fileStorage', () => ({ fileStorage: { getLeafVantorelFileStubs: async () => leaves } }));

const { useLibraryRecords } = await import('./libraryRecords');

/** Like the storage client: a record stays in its folder only while that folder is known at the time of the merge. */
function serverWithFolders(known: () => ReadonlySet<string>): ServerStorage {
  return {
    ...NO_SERVER_STORAGE,
    mergeServerFiles: async (local, flags) =>
      flags.storageEnabled
        ? [...local.map((s) => ({ ...s, folderId: s.folderId && known().has(s.folderId) ? s.folderId : null })), { id: 'shared', name: 'memo.pdf', isLeaf: true } as VantorelFileStub]
        : local,
  };
}

afterEach(() => {
  late.config = null;
  late.folders = null;
});

describe('the library records when what they depend on arrives after the first read', () => {
  it('merges again once the folders are known, so a stored file returns to its folder', async () => {
    late.config = { storageEnabled: true };
    const server = serverWithFolders(() => new Set(late.folders?.foldersById.keys() ?? []));
    const wrapper = ({ children }: { children: ReactNode }) => <ServerStorageContext.Provider value={server}>{children}</ServerStorageContext.Provider>;
    const { result, rerender } = renderHook(() => useLibraryRecords(), { wrapper });
    await waitFor(() => expect(result.current.records.map((r) => r.id)).toEqual(['kept', 'shared']));
    expect(result.current.records[0].folderId).toBeNull();

    late.folders = { foldersById: new Map([['box', { id: 'box', name: 'Box' } as never]]) };
    act(() => rerender());
    await waitFor(() => expect(result.current.records[0].folderId).toBe('box'), { timeout: 2000 });
  });

  it('adds the server files once the configuration turns storage on', async () => {
    const server = serverWithFolders(() => new Set(['box']));
    const wrapper = ({ children }: { children: ReactNode }) => <ServerStorageContext.Provider value={server}>{children}</ServerStorageContext.Provider>;
    const { result, rerender } = renderHook(() => useLibraryRecords(), { wrapper });
    await waitFor(() => expect(result.current.loading).toBe(false));
    expect(result.current.records.map((r) => r.id)).toEqual(['kept']);

    late.config = { storageEnabled: true };
    act(() => rerender());
    await waitFor(() => expect(result.current.records.map((r) => r.id)).toEqual(['kept', 'shared']), { timeout: 2000 });
  });
});
