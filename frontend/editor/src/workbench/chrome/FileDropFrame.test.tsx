import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { showToast } from '../../app/toast';
import { createNewStub, type VantorelFile } from '../../documents/fileIdentity';
import { FileContextInstance, type FileContextValue } from '../../documents/fileContext/FileContextProvider';
import { createFileStore } from '../../documents/fileContext/store';
import { FileDropFrame } from './FileDropFrame';
import type { DropEntry } from './fileDrop';

vi.mock('../../app/toast', () => ({ showToast: vi.fn(() => 'toast') }));

const fileEntry = (path: string, fail?: string): DropEntry => {
  const name = path.split('/').pop()!;
  return {
    name,
    fullPath: path,
    isFile: true,
    isDirectory: false,
    file: (ok, no) => (fail ? no(new Error(fail)) : ok(new File([path], name, { lastModified: 1 }))),
  };
};
const folderEntry = (path: string, children: DropEntry[]): DropEntry => ({
  name: path.split('/').pop()!,
  fullPath: path,
  isFile: false,
  isDirectory: true,
  createReader: () => {
    const batches = [children, []];
    return { readEntries: (ok) => ok(batches.shift() ?? []) };
  },
});

/** A workbench whose add puts in `keep` of the files it is given, then throws when `throwAfter` is set. */
function mount(opts: { keep?: number; throwAfter?: boolean; open?: File[] } = {}) {
  const store = createFileStore();
  if (opts.open) store.dispatch({ type: 'ADD_FILES', payload: { vantorelFileStubs: opts.open.map((f) => createNewStub(f)) } });
  const addFiles = vi.fn(async (files: File[]) => {
    const kept = files.slice(0, opts.keep ?? files.length);
    store.dispatch({ type: 'ADD_FILES', payload: { vantorelFileStubs: kept.map((f) => createNewStub(f)) } });
    if (opts.throwAfter) throw new Error('disk full');
    return kept as VantorelFile[];
  });
  const value = { store, actions: { addFiles } } as unknown as FileContextValue;
  render(
    <FileContextInstance.Provider value={value}>
      <FileDropFrame>
        <p>view</p>
      </FileDropFrame>
    </FileContextInstance.Provider>,
  );
  return addFiles;
}

const frame = () => screen.getByTestId('file-drop-frame');
const drop = (entries: DropEntry[]) =>
  fireEvent.drop(frame(), {
    dataTransfer: { types: ['Files'], files: [], items: entries.map((entry) => ({ webkitGetAsEntry: () => entry })) },
  });
const toastTitles = () => vi.mocked(showToast).mock.calls.map(([options]) => options.title);

beforeEach(() => {
  vi.mocked(showToast).mockClear();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

describe('file drop frame', () => {
  it('shows the overlay while files are over it, counting enter and leave events', () => {
    mount();
    const drag = { dataTransfer: { types: ['Files'] } };
    fireEvent.dragEnter(frame(), drag);
    fireEvent.dragEnter(frame(), drag);
    fireEvent.dragLeave(frame(), drag);
    expect(screen.getByRole('status').textContent).toBe('Drop files to add them to the workbench');
    fireEvent.dragLeave(frame(), drag);
    expect(screen.queryByRole('status')).toBeNull();
    // Text being dragged is not a file drop.
    fireEvent.dragEnter(frame(), { dataTransfer: { types: ['text/plain'] } });
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('adds the files of a dropped folder without system clutter and reports unreadable entries', async () => {
    const addFiles = mount();
    drop([folderEntry('/scans', [fileEntry('/scans/.DS_Store'), fileEntry('/scans/a.pdf'), fileEntry('/scans/b.pdf')]), fileEntry('/c.pdf', 'permission denied')]);
    await waitFor(() => expect(addFiles).toHaveBeenCalledTimes(1));
    expect(addFiles.mock.calls[0][0].map((f) => f.name)).toEqual(['a.pdf', 'b.pdf']);
    expect(showToast).toHaveBeenCalledWith(expect.objectContaining({ title: "Couldn't add files", body: '/c.pdf: permission denied' }));
    expect(toastTitles()).toEqual(["Couldn't add files"]);
  });

  it.each([
    ['three files, one not added', { keep: 2, throwAfter: true }, ['/a.pdf', '/b.pdf', '/c.pdf'], "1 of your files couldn't be added"],
    ['three files, none added', { keep: 0, throwAfter: true }, ['/a.pdf', '/b.pdf', '/c.pdf'], "3 of your files couldn't be added"],
    ['one file, not added', { keep: 0, throwAfter: true }, ['/a.pdf'], "Your file couldn't be added"],
    ['an add that answers fewer files', { keep: 1 }, ['/a.pdf', '/b.pdf'], "1 of your files couldn't be added"],
    ['all added', {}, ['/a.pdf', '/b.pdf'], null],
    ['a file already open is no failure', { keep: 0, open: [new File(['/a.pdf'], 'a.pdf', { lastModified: 1 })] }, ['/a.pdf'], null],
  ])('%s', async (_name, opts, paths, title) => {
    const addFiles = mount(opts);
    drop(paths.map((p) => fileEntry(p)));
    await waitFor(() => expect(addFiles).toHaveBeenCalledTimes(1));
    await new Promise((resolve) => setTimeout(resolve, 0));
    if (title === null) expect(showToast).not.toHaveBeenCalled();
    else expect(showToast).toHaveBeenCalledWith({ alertType: 'error', durationMs: 5000, title });
  });
});
