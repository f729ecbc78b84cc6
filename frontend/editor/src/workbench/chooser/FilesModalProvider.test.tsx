import { act, render } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AppProviders } from '../../app/AppProviders';
import { createQueryClient } from '../../app/queryClient';
import { createNewStub, wrapAsVantorelFile, type VantorelFileStub } from '../../documents/fileIdentity';
import { fileStorage } from '../../documents/storage/fileStorage';
import { useFreshFileDatabase } from '../../documents/testing/freshFileDatabase';
import { makeFile } from '../../documents/testing/keepBlobsInClones';
import { useAllFiles } from '../../documents';
import { useNavigationActions, useNavigationState } from '../navigation/NavigationContext';
import { useFilesModalContext } from './FilesModalProvider';

vi.mock('../../documents/engine/pdfiumModule', () => import('../../documents/testing/noPdfEngine'));

useFreshFileDatabase();

beforeEach(() => {
  vi.stubGlobal('fetch', vi.fn(async () => new Response('{}', { status: 200 })));
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

function mountApp() {
  let probe!: { modal: ReturnType<typeof useFilesModalContext>; nav: ReturnType<typeof useNavigationActions>; workbench: string; ids: string[] };
  function Probe() {
    probe = { modal: useFilesModalContext(), nav: useNavigationActions(), workbench: useNavigationState().workbench, ids: useAllFiles().fileIds };
    return null;
  }
  render(
    <MemoryRouter>
      <AppProviders queryClient={createQueryClient()} appConfig={{}}>
        <Probe />
      </AppProviders>
    </MemoryRouter>,
  );
  return () => probe;
}

async function storedStub(name: string): Promise<VantorelFileStub> {
  const file = makeFile(name);
  const stub = createNewStub(file);
  await fileStorage.storeVantorelFile(wrapAsVantorelFile(file, stub.id), stub);
  return stub;
}

describe('choosing files for the workbench', () => {
  it.each([
    ['one file opens the viewer', 1, 'fileEditor', 'viewer'],
    ['two files open the file editor', 2, 'viewer', 'fileEditor'],
    ['the page editor stays', 2, 'pageEditor', 'pageEditor'],
  ])('%s', async (_name, count, from, expected) => {
    const get = mountApp();
    const stubs = await Promise.all(Array.from({ length: count }, (_, i) => storedStub(`f${i}.pdf`)));
    act(() => get().nav.setWorkbench(from as 'viewer'));
    await act(() => get().modal.onRecentFileSelect(stubs));
    expect(get().workbench).toBe(expected);
    expect(new Set(get().ids)).toEqual(new Set(stubs.map((s) => s.id)));
  });

  it("hands a custom handler the files it could load, then names the ones it could not", async () => {
    const get = mountApp();
    const kept = await storedStub('kept.pdf');
    const gone = { ...createNewStub(makeFile('gone.pdf')) };
    const handler = vi.fn();
    act(() => get().modal.openFilesModal({ customHandler: handler, insertAfterPage: 3 }));
    const upload = makeFile('new.pdf');
    await expect(act(() => get().modal.onRecentFileSelect([gone, kept], [upload]))).rejects.toThrow('Could not add: gone.pdf');
    expect(handler).toHaveBeenCalledTimes(1);
    const [files, after] = handler.mock.calls[0];
    expect([files.map((f: File) => f.name), after]).toEqual([['kept.pdf', 'new.pdf'], 3]);
    expect(get().ids).toEqual([]);
  });
});
