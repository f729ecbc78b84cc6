import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AppProviders } from '../../app/AppProviders';
import { createQueryClient } from '../../app/queryClient';
import { useAllFiles } from '../../documents';
import { setAddFilesProgress } from '../../documents/fileContext/addProgress';
import { createChildStub, createNewStub, wrapAsVantorelFile, type VantorelFileStub } from '../../documents/fileIdentity';
import { fileStorage } from '../../documents/storage/fileStorage';
import { useFreshFileDatabase } from '../../documents/testing/freshFileDatabase';
import { makeFile } from '../../documents/testing/keepBlobsInClones';
import { useViewerOptional } from '../../viewer/context/ViewerContext';
import { useNavigationState } from '../navigation/NavigationContext';
import { FileSidebar, SEARCH_FILES_EVENT_DETAIL } from './FileSidebar';
import { FILE_SIDEBAR_COLLAPSED_KEY } from './fileSidebarModel';

useFreshFileDatabase();

beforeEach(() => {
  vi.stubGlobal('fetch', vi.fn(async () => new Response('{}', { status: 200 })));
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  vi.unstubAllGlobals();
  fileStorage.unreadableRecords.clear();
  setAddFilesProgress({ done: 0, total: 0 });
});

async function store(name: string, lastModified: number, parent?: VantorelFileStub, leaf = true): Promise<VantorelFileStub> {
  const file = makeFile(name, `${name}@${lastModified}`, lastModified);
  const stub = parent ? createChildStub(parent, { toolId: 'compress', timestamp: lastModified }, file) : createNewStub(file);
  stub.isLeaf = leaf;
  await fileStorage.storeVantorelFile(wrapAsVantorelFile(file, stub.id), stub);
  return stub;
}

function Probe() {
  const { fileIds } = useAllFiles();
  const { workbench } = useNavigationState();
  const viewer = useViewerOptional();
  return <output data-testid="probe">{JSON.stringify({ fileIds, workbench, active: viewer?.activeFileId ?? null })}</output>;
}
const probe = () => JSON.parse(screen.getByTestId('probe').textContent!) as { fileIds: string[]; workbench: string; active: string | null };

const mount = () =>
  render(
    <MemoryRouter>
      <AppProviders queryClient={createQueryClient()} appConfig={{}}>
        <FileSidebar />
        <Probe />
      </AppProviders>
    </MemoryRouter>,
  );

const rowNames = () => screen.queryAllByTestId('file-sidebar-item').map((row) => row.querySelector('.file-sidebar__name')!.textContent);
const row = (name: string) => screen.getAllByTestId('file-sidebar-item').find((r) => r.textContent?.includes(name))!;
const menuAction = async (name: string, action: string) => {
  fireEvent.click(within(row(name)).getByRole('button', { name: 'More actions' }));
  fireEvent.click(await screen.findByRole('menuitem', { name: action }));
};

describe('file sidebar', () => {
  it('lists the current versions newest first, shows empty texts, and keeps its collapsed state', async () => {
    const view = mount();
    expect(await screen.findByText('No files yet')).toBeTruthy();
    expect(screen.getByText('Open files to get started')).toBeTruthy();
    view.unmount();

    // The first version is still marked leaf, but a later version descends from it.
    const a = await store('a.pdf', 1000);
    await store('a-compressed.pdf', 3000, a);
    await store('b.pdf', 2000);
    const second = mount();
    await waitFor(() => expect(rowNames()).toEqual(['a-compressed.pdf', 'b.pdf']));

    fireEvent.click(screen.getByRole('button', { name: 'Hide PDF Library' }));
    expect(localStorage.getItem(FILE_SIDEBAR_COLLAPSED_KEY)).toBe('true');
    expect(rowNames()).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: 'Show PDF Library' }));
    expect(localStorage.getItem(FILE_SIDEBAR_COLLAPSED_KEY)).toBe('false');
    localStorage.setItem(FILE_SIDEBAR_COLLAPSED_KEY, 'true');
    second.unmount();
    mount();
    expect(screen.getByTestId('file-sidebar').hasAttribute('data-collapsed')).toBe(true);
  });

  it('opens a stored file in the viewer and closes it again, keeping it in the library', async () => {
    const a = await store('a.pdf', 1000);
    const b = await store('b.pdf', 2000);
    mount();
    await waitFor(() => expect(rowNames()).toEqual(['b.pdf', 'a.pdf']));
    fireEvent.click(within(row('a.pdf')).getByTitle('Open in viewer'));
    await waitFor(() => expect(probe()).toMatchObject({ fileIds: [a.id], workbench: 'viewer', active: a.id }));
    await waitFor(() => expect(row('a.pdf').hasAttribute('data-open')).toBe(true));
    // The open file heads its own group.
    expect(rowNames()).toEqual(['a.pdf', 'b.pdf']);
    // A click on the row of the file being viewed leaves it open; only its close button closes it.
    fireEvent.click(within(row('a.pdf')).getByText('a.pdf'));
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(probe()).toMatchObject({ fileIds: [a.id], workbench: 'viewer', active: a.id });

    fireEvent.click(within(row('a.pdf')).getByTitle('Close'));
    await waitFor(() => expect(probe().fileIds).toEqual([]));
    expect(probe().workbench).toBe('fileEditor');
    await waitFor(() => expect(rowNames()).toEqual(['b.pdf', 'a.pdf']));
    expect(await fileStorage.getVantorelFileStub(b.id)).not.toBeNull();
  });

  it('renames in storage keeping the extension, duplicates, and deletes with unreferenced ancestors', async () => {
    const v1 = await store('report.pdf', 1000, undefined, false);
    const v2 = await store('report.pdf', 2000, v1);
    const other = await store('other.pdf', 500);
    mount();
    await waitFor(() => expect(rowNames()).toEqual(['report.pdf', 'other.pdf']));

    await menuAction('other.pdf', 'Rename');
    const input = await screen.findByRole('textbox', { name: 'File name' });
    fireEvent.change(input, { target: { value: ' notes ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Rename' }));
    await waitFor(() => expect(rowNames()).toContain('notes.pdf'));
    expect((await fileStorage.getVantorelFileStub(other.id))?.quickKey).toBe('notes.pdf|' + other.size + '|500');

    await menuAction('notes.pdf', 'Duplicate');
    await waitFor(() => expect(rowNames()).toContain('notes (copy).pdf'));
    await menuAction('notes.pdf', 'Duplicate');
    await waitFor(() => expect(rowNames()).toContain('notes (copy 2).pdf'));

    await menuAction('report.pdf', 'Delete');
    await waitFor(() => expect(rowNames()).not.toContain('report.pdf'));
    expect(await fileStorage.getVantorelFileStub(v2.id)).toBeNull();
    expect(await fileStorage.getVantorelFileStub(v1.id)).toBeNull();
    expect(await fileStorage.getVantorelFileStub(other.id)).not.toBeNull();
  });

  it('asks the global search for files, marks lost data and shows the progress of large adds', async () => {
    const lost = await store('lost.pdf', 1000);
    fileStorage.unreadableRecords.add(lost.id);
    const heard = vi.fn();
    window.addEventListener('superSearch:focus', heard);
    mount();
    await waitFor(() => expect(rowNames()).toEqual(['lost.pdf']));
    const badge = within(row('lost.pdf')).getByTestId('file-sidebar-data-lost');
    expect(badge.textContent).toContain('Data lost');
    expect(badge.getAttribute('title')).toContain('File data is unavailable');

    fireEvent.click(screen.getByRole('button', { name: 'Search files' }));
    expect((heard.mock.calls[0][0] as CustomEvent).detail).toEqual(SEARCH_FILES_EVENT_DETAIL);
    window.removeEventListener('superSearch:focus', heard);
    expect(screen.queryByRole('button', { name: 'Open from Google Drive' })).toBeNull();

    act(() => setAddFilesProgress({ done: 3, total: 7 }));
    expect(screen.queryByTestId('file-sidebar-progress')).toBeNull();
    act(() => setAddFilesProgress({ done: 3, total: 8 }));
    expect(screen.getByTestId('file-sidebar-progress').textContent).toBe('Adding files…3/8');
  });
});
