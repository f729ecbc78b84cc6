import { act, render, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { showToast } from '../../app/toast';
import { createChildStub, createNewStub, wrapAsVantorelFile, type VantorelFileStub } from '../fileIdentity';
import { FileContextInstance, FileContextProvider, type FileContextValue } from '../fileContext/FileContextProvider';
import { fileStorage } from '../storage/fileStorage';
import { makeFile } from '../testing/keepBlobsInClones';
import { createLocalSessionNavigation, SessionNavigationContext } from './sessionNavigation';
import { SESSION_KEY, fnv1aHex, hashUserId, readSessionRecord, type StubSource } from './sessionRecord';
import { WorkbenchSessionRestore, type SessionAccount } from './WorkbenchSessionRestore';

vi.mock('../../app/toast', () => ({ showToast: vi.fn(() => 'toast-id') }));

const v1 = (name: string, leaf = true): VantorelFileStub => ({ ...createNewStub(makeFile(name), `id-${name}`), isLeaf: leaf });

function sourceOf(...stubs: VantorelFileStub[]): StubSource {
  return {
    getVantorelFileStub: async (id) => stubs.find((s) => s.id === id) ?? null,
    getLeafVantorelFileStubs: async () => stubs.filter((s) => s.isLeaf),
  };
}

const account = (id: string | null, offline = false): SessionAccount => ({ user: id ? { id } : null, loading: false, offline });

let ctx: FileContextValue;
function Grab() {
  return (
    <FileContextInstance.Consumer>
      {(value) => {
        ctx = value!;
        return null;
      }}
    </FileContextInstance.Consumer>
  );
}

function mount(source: StubSource, who: SessionAccount, nav = createLocalSessionNavigation()) {
  const view = render(
    <FileContextProvider enablePersistence={false}>
      <SessionNavigationContext.Provider value={nav}>
        <Grab />
        <WorkbenchSessionRestore source={source} account={who} />
      </SessionNavigationContext.Provider>
    </FileContextProvider>,
  );
  return { ...view, nav };
}

const remember = (record: object) => sessionStorage.setItem(SESSION_KEY, JSON.stringify(record));
const workbenchNames = () => ctx.store.getState().files.ids.map((id) => ctx.store.getState().files.byId[id].name);

beforeEach(() => {
  vi.mocked(showToast).mockClear();
  for (const level of ['log', 'warn'] as const) vi.spyOn(console, level).mockImplementation(() => {});
  vi.spyOn(fileStorage, 'getVantorelFile').mockImplementation(async (id) => wrapAsVantorelFile(makeFile(`${id}.pdf`), id));
});

describe('session record', () => {
  it('hashes user ids and reads only version-2 records with a list of ids', async () => {
    expect(await hashUserId('42')).toBe('73475cb40a568e8da8a045ced110137e');
    expect(fnv1aHex('a')).toBe('e40c292c');
    remember({ v: 1, fileIds: ['a'] });
    expect(readSessionRecord()).toBeNull();
    remember({ v: 2, fileIds: 'a' });
    expect(readSessionRecord()).toBeNull();
    remember({ v: 2, fileIds: ['a', 7, 'b'], workbench: 'viewer', userId: null });
    expect(readSessionRecord()).toEqual({ v: 2, fileIds: ['a', 'b'], selectedFileIds: [], workbench: 'viewer', userId: null });
  });
});

describe('workbench session restore', () => {
  it('brings back the newest leaf of each chain with selection, active file and view, then keeps saving', async () => {
    const a = v1('a.pdf', false);
    const a2 = createChildStub(a, { toolId: 'compress', timestamp: 1 }, makeFile('a.pdf', 'v2'));
    const b = v1('b.pdf');
    remember({ v: 2, fileIds: [a.id, b.id], selectedFileIds: [b.id], workbench: 'pageEditor', activeFileId: a.id, userId: null });
    const { nav } = mount(sourceOf(a, a2, b), account(null));
    await waitFor(() => expect(workbenchNames()).toEqual(['a.pdf', 'b.pdf']));
    expect(ctx.store.getState().files.ids).toEqual([a2.id, b.id]);
    await waitFor(() => expect(nav.getWorkbench()).toBe('pageEditor'));
    expect(ctx.store.getState().ui.selectedFileIds).toEqual([b.id]);
    expect(nav.getActiveFileId()).toBe(a2.id);
    expect(document.documentElement.getAttribute('data-workbench-restore')).toBe('true');

    await act(() => ctx.actions.removeFiles([b.id], false));
    await waitFor(() => expect(readSessionRecord()?.fileIds).toEqual([a.id]));
    expect(readSessionRecord()).toMatchObject({ workbench: 'pageEditor', activeFileId: a.id, userId: null });
  });

  it('removes a record of another user without restoring it', async () => {
    remember({ v: 2, fileIds: ['id-a.pdf'], workbench: 'viewer', userId: await hashUserId('alice') });
    const bob = await hashUserId('bob');
    mount(sourceOf(v1('a.pdf')), account('bob'));
    await waitFor(() => expect(readSessionRecord()?.userId).toBe(bob));
    expect(workbenchNames()).toEqual([]);
  });

  it('keeps and restores the files while offline, when the signed-in user cannot be confirmed', async () => {
    const owner = await hashUserId('alice');
    remember({ v: 2, fileIds: ['id-a.pdf'], workbench: 'viewer', userId: owner });
    mount(sourceOf(v1('a.pdf')), account(null, true));
    await waitFor(() => expect(workbenchNames()).toEqual(['a.pdf']));
    await waitFor(() => expect(readSessionRecord()).toMatchObject({ fileIds: ['id-a.pdf'], userId: owner }));
  });

  it('restores what is left, warns about the rest, and never adds a chain twice', async () => {
    remember({ v: 2, fileIds: ['id-a.pdf', 'id-gone.pdf', 'id-b.pdf'], selectedFileIds: ['id-a.pdf'], workbench: 'viewer', userId: null });
    const b = v1('b.pdf');
    const source = sourceOf(v1('a.pdf'), b);
    const nav = createLocalSessionNavigation('myFiles');
    const view = render(
      <FileContextProvider enablePersistence={false}>
        <SessionNavigationContext.Provider value={nav}>
          <Grab />
        </SessionNavigationContext.Provider>
      </FileContextProvider>,
    );
    await act(() => ctx.actions.addVantorelFileStubs([b]));
    view.rerender(
      <FileContextProvider enablePersistence={false}>
        <SessionNavigationContext.Provider value={nav}>
          <Grab />
          <WorkbenchSessionRestore source={source} account={account(null)} />
        </SessionNavigationContext.Provider>
      </FileContextProvider>,
    );
    await waitFor(() => expect(showToast).toHaveBeenCalled());
    expect(vi.mocked(showToast).mock.calls[0][0]).toMatchObject({
      alertType: 'warning',
      title: 'Restored 2 of 3 files. The rest are no longer stored on this device.',
    });
    expect(workbenchNames()).toEqual(['b.pdf', 'a.pdf']);
    // The workbench was not empty: selection and view stay the user's.
    expect(ctx.store.getState().ui.selectedFileIds).toEqual([]);
    expect(nav.getWorkbench()).toBe('myFiles');
  });
});
