import { act, renderHook } from '@testing-library/react';
import type { ReactNode } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { showToast } from '../../app/toast';
import { createChildStub, wrapAsVantorelFile } from '../fileIdentity';
import { fileStorage } from '../storage/fileStorage';
import { useFreshFileDatabase } from '../testing/freshFileDatabase';
import { makeFile } from '../testing/keepBlobsInClones';
import { FileContextProvider } from './FileContextProvider';
import {
  useAllFiles,
  useFileActions,
  useFileContext,
  useFileManagement,
  useFileSelection,
  useFileSelectors,
  useFileState,
  scopedFileIds,
} from './hooks';

vi.mock('../../app/toast', () => ({ showToast: vi.fn(() => 'toast-id') }));

useFreshFileDatabase({ quiet: ['log', 'info', 'warn', 'error'] });

beforeEach(() => {
  vi.mocked(showToast).mockClear();
});

const wrapper = ({ children }: { children: ReactNode }) => <FileContextProvider>{children}</FileContextProvider>;

function useEverything() {
  return { ctx: useFileContext(), all: useAllFiles(), state: useFileState().state, selection: useFileSelection() };
}

describe('FileContextProvider', () => {
  it.each([
    ['useFileState', () => useFileState(), 'File hooks must be used within a FileContextProvider'],
    ['useFileSelectors', () => useFileSelectors(), 'File hooks must be used within a FileContextProvider'],
    ['useFileManagement', () => useFileManagement(), 'File hooks must be used within a FileContextProvider'],
    ['useFileActions', () => useFileActions(), 'useFileActions must be used within a FileContextProvider'],
  ])('%s outside the provider throws', (_name, hook: () => unknown, message) => {
    expect(() => renderHook(hook)).toThrow(message);
  });

  it('keeps a file whose storage write fails, and tells the user', async () => {
    vi.spyOn(fileStorage, 'storeVantorelFile').mockRejectedValueOnce(new DOMException('quota', 'QuotaExceededError'));
    const { result } = renderHook(useEverything, { wrapper });
    await act(() => result.current.ctx.addFiles([makeFile('a.pdf'), makeFile('b.pdf')]));
    expect(result.current.all.fileStubs.map((s) => s.name)).toEqual(['a.pdf', 'b.pdf']);
    expect(result.current.all.files).toHaveLength(2);
    expect(showToast).toHaveBeenCalledTimes(1);
    expect(showToast).toHaveBeenCalledWith(
      expect.objectContaining({
        alertType: 'error',
        title: 'File not saved in this browser',
        body: '"a.pdf" stays open, but it could not be stored in this browser and will be gone after a reload. Download it to keep it.',
      }),
    );
    expect((await fileStorage.getAllVantorelFileStubs()).map((s) => s.name)).toEqual(['b.pdf']);
  });

  it('skips duplicates, renames bytes with the stub, and consumes outputs as new versions', async () => {
    const { result } = renderHook(useEverything, { wrapper });
    const [a] = await act(() => result.current.ctx.addFiles([makeFile('a.pdf')]));
    await act(() => result.current.ctx.addFiles([makeFile('a.pdf')]));
    expect(result.current.all.fileIds).toEqual([a.fileId]);

    act(() => result.current.ctx.actions.updateVantorelFileStub(a.fileId, { name: 'renamed.pdf' }));
    const renamed = result.current.ctx.selectors.getFile(a.fileId)!;
    expect([renamed.name, renamed.fileId]).toEqual(['renamed.pdf', a.fileId]);

    const parent = result.current.ctx.selectors.getVantorelFileStub(a.fileId)!;
    const out = createChildStub(parent, { toolId: 'compress', timestamp: 1 }, makeFile('small.pdf'));
    const stray = wrapAsVantorelFile(makeFile('small.pdf'), 'not-the-stub');
    await expect(result.current.ctx.consumeFiles([a.fileId], [stray], [out])).rejects.toThrow(
      `ID mismatch between VantorelFile (not-the-stub) and stub (${out.id})`,
    );
    expect(result.current.all.fileIds).toEqual([a.fileId]);

    const file = wrapAsVantorelFile(makeFile('small.pdf'), out.id);
    await act(() => result.current.ctx.consumeFiles([a.fileId], [file], [out]));
    expect(result.current.all.fileIds).toEqual([out.id]);
    expect(result.current.selection.selectedFileIds).toEqual([out.id]);
    expect((await fileStorage.getLeafVantorelFileStubs()).map((s) => s.id)).toEqual([out.id]);
  });

  it('runs two scheduled clean-ups of one file once, after the second delay; a negative delay cancels', async () => {
    const memoryOnly = ({ children }: { children: ReactNode }) => (
      <FileContextProvider enablePersistence={false}>{children}</FileContextProvider>
    );
    const { result } = renderHook(useEverything, { wrapper: memoryOnly });
    const [a, b] = await act(() => result.current.ctx.addFiles([makeFile('a.pdf'), makeFile('b.pdf')]));
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      act(() => result.current.ctx.scheduleCleanup(a.fileId, 100));
      act(() => result.current.ctx.scheduleCleanup(b.fileId, 100));
      act(() => vi.advanceTimersByTime(50));
      act(() => result.current.ctx.scheduleCleanup(a.fileId, 100));
      act(() => result.current.ctx.scheduleCleanup(b.fileId, -1));
      act(() => vi.advanceTimersByTime(60));
      expect(result.current.all.fileIds).toEqual([a.fileId, b.fileId]);
      act(() => vi.advanceTimersByTime(50));
      expect(result.current.all.fileIds).toEqual([b.fileId]);
      expect(result.current.ctx.selectors.getFile(a.fileId)).toBeUndefined();
      act(() => vi.advanceTimersByTime(1000));
      expect(result.current.all.fileIds).toEqual([b.fileId]);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('the files a tool acts on', () => {
  const ids = ['a', 'b', 'c', 'd'];
  it.each<[string, string[], boolean, number, boolean, string[]]>([
    ['the viewer: the file on screen, whatever is ticked', ['a', 'b', 'c', 'd'], true, 2, false, ['c']],
    ['the viewer with no file at the active position: every file', [], true, 9, false, ids],
    ['elsewhere: the ticked files in workbench order', ['d', 'b'], false, 0, false, ['b', 'd']],
    ['elsewhere after a run ticked many outputs and the user kept one', ['c'], false, 0, false, ['c']],
    ['elsewhere with nothing ticked: every file', [], false, 0, false, ids],
    ['a tool that ignores the viewer, in the viewer: the ticked files', ['a', 'd'], true, 1, true, ['a', 'd']],
    ['ticks of files no longer open count for nothing', ['gone'], false, 0, false, ids],
  ])('%s', (_case, selected, inViewer, activeFileIndex, ignore, expected) => {
    expect(scopedFileIds(ids, selected, { inViewer, activeFileIndex }, ignore)).toEqual(expected);
  });
});
