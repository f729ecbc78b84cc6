import { act, render, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { PreferencesProvider } from '../../app/preferences/PreferencesProvider';
import { showToast } from '../../app/toast';
import { FileContextProvider } from '../../documents/fileContext/FileContextProvider';
import { useAllFiles, useFileManagement, useFileState } from '../../documents/fileContext/hooks';
import { useFreshFileDatabase } from '../../documents/testing/freshFileDatabase';
import { makeFile } from '../../documents/testing/keepBlobsInClones';
import { builtTools } from '../../tools/builtTools';
import { ToolRegistryProvider } from '../../workbench/toolRegistry/ToolRegistryProvider';
import { NavigationProvider, useNavigationActions, useNavigationState } from '../../workbench/navigation/NavigationContext';
import { useViewer, ViewerProvider } from '../context';
import Viewer from './Viewer';
import { useEditSession, type EditSession } from './editSession';

vi.mock('../../app/toast', () => ({ showToast: vi.fn(() => 'toast-id') }));
// The engine itself runs in the browser tests; here the view only reports what it was given and hands out the
// edit session the engine side would count into.
const engineSide: { session: EditSession | null } = { session: null };
vi.mock('./EmbedPdfViewer', () => ({
  EmbedPdfViewer: ({ doc }: { doc: { id: string; name: string } }) => {
    engineSide.session = useEditSession()?.session ?? null;
    return <div data-testid="engine" data-id={doc.id} data-name={doc.name} />;
  },
}));

// The controls, panels and previews hang off the workbench chrome; the browser tests drive them in the real app.
vi.mock('../controls/ViewerControls', () => ({ ViewerControls: () => null }));
vi.mock('../controls/ViewerToolbar', () => ({ ViewerToolbar: () => null }));
vi.mock('../panels/ViewerSidePanels', () => ({ ViewerSidePanels: () => null }));

useFreshFileDatabase();
beforeEach(() => vi.mocked(showToast).mockClear());

function setup(selectedToolId: string | null = null) {
  let api: {
    viewer: ReturnType<typeof useViewer>;
    files: ReturnType<typeof useAllFiles>;
    add: ReturnType<typeof useFileManagement>['addFiles'];
    nav: ReturnType<typeof useNavigationActions>;
    navState: ReturnType<typeof useNavigationState>;
    filesUnsaved: boolean;
  };
  function Probe() {
    api = {
      viewer: useViewer(),
      files: useAllFiles(),
      add: useFileManagement().addFiles,
      nav: useNavigationActions(),
      navState: useNavigationState(),
      filesUnsaved: useFileState().state.ui.hasUnsavedChanges,
    };
    return null;
  }
  const wrapper = ({ children }: { children: ReactNode }) => (
    <PreferencesProvider>
      <FileContextProvider>
        <ToolRegistryProvider tools={builtTools}>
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
      <Viewer selectedToolId={selectedToolId} />
    </>,
    { wrapper },
  );
  return {
    view,
    get: () => api!,
    rerender: (toolId: string | null) =>
      view.rerender(
        <>
          <Probe />
          <Viewer selectedToolId={toolId} />
        </>,
      ),
  };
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

const edited = (text: string) => new TextEncoder().encode(`%PDF-1.7 ${text}`).buffer;

async function withShownFile(selectedToolId: string | null = null) {
  const ctx = setup(selectedToolId);
  await act(async () => void (await ctx.get().add([makeFile('a.pdf')])));
  await waitFor(() => ctx.view.getByTestId('engine'));
  const saveAsCopy = vi.fn(() => ({ toPromise: async () => edited('edited') }));
  ctx.get().viewer.registerBridge('export', { state: { canExport: true }, api: { saveAsCopy } });
  return { ...ctx, saveAsCopy, session: engineSide.session! };
}

describe('viewer host edits', () => {
  it('history changes mark the workbench unsaved; "Save & Leave" writes a version and clears the mark', async () => {
    const { get, session, saveAsCopy } = await withShownFile();
    expect(get().nav.isUnsaved()).toBe(false);
    act(() => session.countHistoryChange());
    expect(get().nav.isUnsaved()).toBe(true);
    expect(get().navState.hasUnsavedChanges).toBe(true);
    expect(get().filesUnsaved).toBe(true);

    await act(async () => get().nav.getNavigationWarningHandlers()!.onApplyAndContinue!());
    expect(saveAsCopy).toHaveBeenCalledTimes(1);
    expect(get().files.fileStubs[0]).toMatchObject({ versionNumber: 2 });
    expect(get().nav.isUnsaved()).toBe(false);
    expect(get().filesUnsaved).toBe(false);
  });

  it('a failed save keeps the warning dialog from leaving', async () => {
    const { get, session, saveAsCopy } = await withShownFile();
    saveAsCopy.mockImplementation(() => ({ toPromise: async () => null as unknown as ArrayBuffer }));
    act(() => session.countHistoryChange());
    await act(async () => {
      await expect(get().nav.getNavigationWarningHandlers()!.onApplyAndContinue!()).rejects.toThrow();
    });
    expect(showToast).toHaveBeenCalledWith(expect.objectContaining({ title: 'Could not save changes', body: 'Failed to export PDF' }));
    expect(get().nav.isUnsaved()).toBe(true);
  });

  it.each([
    ['without applied redactions, nothing is written', false, ['undo'], 1],
    ['applied redactions are saved after the undo', true, ['undo', 'export'], 2],
  ])('"Discard & Leave" undoes every step; %s', async (_name, applied, steps, version) => {
    const { get, session, saveAsCopy } = await withShownFile();
    const order: string[] = [];
    saveAsCopy.mockImplementation(() => ({ toPromise: async () => (order.push('export'), edited('redacted')) }));
    session.attachEngine({ commitPendingRedactions: async () => undefined, undoAll: async () => void order.push('undo') });
    act(() => (applied ? session.redactionsApplied() : session.countHistoryChange()));
    await act(async () => get().nav.getNavigationWarningHandlers()!.onDiscardAndContinue!());
    expect(order).toEqual(steps);
    expect(get().files.fileStubs[0].versionNumber).toBe(version);
    expect(get().nav.isUnsaved()).toBe(false);
  });

  it('bytes from a form are written as a version with the selected tool in its history', async () => {
    const { get } = await withShownFile('formFill');
    let ok = false;
    await act(async () => void (ok = await get().viewer.applyDocumentBytes(new Uint8Array(edited('filled')), 'form')));
    expect(ok).toBe(true);
    const [stub] = get().files.fileStubs;
    expect(stub.toolHistory.map((h) => h.toolId)).toEqual(['formFill']);
    expect(await get().files.files[0].text()).toBe('%PDF-1.7 filled');
    expect(get().viewer.activeFileId).toBe(stub.id);
  });

  it('a filled PDF handed over by "formfill:apply" is saved as a version and its save answered', async () => {
    const { get } = await withShownFile('formFill');
    let save: Promise<boolean> | null = null;
    const blob = new Blob([edited('filled by the form service')], { type: 'application/pdf' });
    window.dispatchEvent(new CustomEvent('formfill:apply', { detail: { blob, complete: (p: Promise<boolean>) => (save = p) } }));
    expect(save).not.toBeNull();
    await act(async () => expect(await save).toBe(true));
    expect(get().files.fileStubs[0].versionNumber).toBe(2);
    expect(await get().files.files[0].text()).toBe('%PDF-1.7 filled by the form service');
  });

  it('the selected tool sets annotation mode, form filling and the form service', async () => {
    const { get, rerender } = setup('formFill');
    expect(get().viewer).toMatchObject({ isFormFillMode: true, isAnnotationMode: false, formServiceProvider: 'pdfbox' });
    rerender('sign');
    expect(get().viewer).toMatchObject({ isFormFillMode: false, isAnnotationMode: true, formServiceProvider: 'pdflib' });
    rerender(null);
    expect(get().viewer).toMatchObject({ isFormFillMode: false, isAnnotationMode: false, formServiceProvider: 'pdflib' });
  });
});
