import { act, render, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { PreferencesProvider } from '../../app/preferences/PreferencesProvider';
import { showToast } from '../../app/toast';
import { FileContextProvider } from '../../documents/fileContext/FileContextProvider';
import { useAllFiles, useFileManagement } from '../../documents/fileContext/hooks';
import { useFreshFileDatabase } from '../../documents/testing/freshFileDatabase';
import { makeFile } from '../../documents/testing/keepBlobsInClones';
import { ToolRegistryProvider } from '../../workbench/toolRegistry/ToolRegistryProvider';
import { NavigationProvider } from '../../workbench/navigation/NavigationContext';
import { useViewer, ViewerProvider } from '../context';
import Viewer from './Viewer';

vi.mock('../../app/toast', () => ({ showToast: vi.fn(() => 'toast-id') }));
// The engine itself runs in the browser tests; here the view only reports what it was given.
vi.mock('./EmbedPdfViewer', () => ({
  EmbedPdfViewer: ({ doc }: { doc: { id: string; name: string } }) => <div data-testid="engine" data-id={doc.id} data-name={doc.name} />,
}));

useFreshFileDatabase();
beforeEach(() => vi.mocked(showToast).mockClear());

function setup() {
  let api: { viewer: ReturnType<typeof useViewer>; files: ReturnType<typeof useAllFiles>; add: ReturnType<typeof useFileManagement>['addFiles'] };
  function Probe() {
    api = { viewer: useViewer(), files: useAllFiles(), add: useFileManagement().addFiles };
    return null;
  }
  const wrapper = ({ children }: { children: ReactNode }) => (
    <PreferencesProvider>
      <FileContextProvider>
        <ToolRegistryProvider>
          <NavigationProvider>
            <ViewerProvider>{children}</ViewerProvider>
          </NavigationProvider>
        </ToolRegistryProvider>
      </FileContextProvider>
    </PreferencesProvider>
  );
  const view = render(
    <>
      <Probe />
      <Viewer />
    </>,
    { wrapper },
  );
  return { view, get: () => api! };
}

describe('viewer host', () => {
  it('shows "No PDF provided" without files, then the first file, then the active one', async () => {
    const { view, get } = setup();
    expect(view.getByText('No PDF provided')).toBeTruthy();
    await act(async () => void (await get().add([makeFile('a.pdf'), makeFile('b.pdf')])));
    await waitFor(() => expect(view.getByTestId('engine').dataset.name).toBe('a.pdf'));
    act(() => get().viewer.setActiveFileId(get().files.files[1].fileId));
    await waitFor(() => expect(view.getByTestId('engine').dataset.name).toBe('b.pdf'));
  });

  it('applying changes twice quickly writes one new version and makes it active', async () => {
    const { view, get } = setup();
    await act(async () => void (await get().add([makeFile('a.pdf')])));
    await waitFor(() => view.getByTestId('engine'));
    const saveAsCopy = vi.fn(
      () => ({ toPromise: () => new Promise<ArrayBuffer>((ok) => setTimeout(() => ok(new TextEncoder().encode('%PDF-1.7 edited').buffer), 20)) }),
    );
    get().viewer.registerBridge('export', { state: { canExport: true }, api: { saveAsCopy } });
    await act(async () => {
      await Promise.all([get().viewer.applyChanges(), get().viewer.applyChanges()]);
    });
    expect(saveAsCopy).toHaveBeenCalledTimes(1);
    const { fileStubs } = get().files;
    expect(fileStubs).toHaveLength(1);
    expect(fileStubs[0]).toMatchObject({ name: 'a.pdf', versionNumber: 2 });
    expect(fileStubs[0].toolHistory.map((h) => h.toolId)).toEqual(['multiTool']);
    expect(get().viewer.activeFileId).toBe(fileStubs[0].id);
    expect(showToast).not.toHaveBeenCalled();
  });

  it('a failed export keeps the file and reports "Could not save changes"', async () => {
    const { view, get } = setup();
    await act(async () => void (await get().add([makeFile('a.pdf')])));
    await waitFor(() => view.getByTestId('engine'));
    const before = get().files.fileIds;
    await act(async () => get().viewer.applyChanges());
    expect(get().files.fileIds).toEqual(before);
    expect(showToast).toHaveBeenCalledWith(expect.objectContaining({ title: 'Could not save changes', body: 'Failed to export PDF' }));
  });
});
