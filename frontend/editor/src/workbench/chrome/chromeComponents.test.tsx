import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AppProviders } from '../../app/AppProviders';
import { createQueryClient } from '../../app/queryClient';
import { fileStorage, useAllFiles, useFileManagement, useFileSelection, wrapAsVantorelFile } from '../../documents';
import { useFreshFileDatabase } from '../../documents/testing/freshFileDatabase';
import { makeFile } from '../../documents/testing/keepBlobsInClones';
import { useViewer } from '../../viewer/context';
import { useNavigationActions, useNavigationState } from '../navigation/NavigationContext';
import { useToolWorkflow } from '../workflow/ToolWorkflowContext';
import { QuickAccessRail } from './QuickAccessRail';
import { ReaderRail } from './ReaderRail';
import { ToolPanel, toolPanelContent, showsToolPlaceholder } from './ToolPanel';
import { WorkbenchBar } from './WorkbenchBar';
import { useWorkbenchBar, useWorkbenchBarButtons } from './WorkbenchBarProvider';
import { shortenName, shouldShowWorkbenchBar, switcherBaseViews } from './workbenchBarModel';
import type { ToolRegistryEntry } from '../toolRegistry/buildToolRegistry';
import { ENDPOINTS_AVAILABILITY_KEY } from '../toolRegistry/endpointQueries';

// The PDF engine runs in the browser tests; here it never loads, so added files get no page data.
vi.mock('../../documents/engine/pdfiumModule', () => import('../../documents/testing/noPdfEngine'));

useFreshFileDatabase();

/** Every download the bar starts: name and bytes as text. */
let downloads: Array<{ name: string; blob: Blob }>;
let failOn: Set<string>;

beforeEach(() => {
  vi.stubGlobal('fetch', vi.fn(async () => new Response('{}', { status: 200 })));
  vi.spyOn(console, 'error').mockImplementation(() => {});
  downloads = [];
  failOn = new Set();
  let pending: Blob | null = null;
  URL.createObjectURL = vi.fn((blob: Blob) => {
    pending = blob;
    return 'blob:test';
  });
  URL.revokeObjectURL = vi.fn();
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    if (failOn.has(this.download)) throw new Error(`cannot save ${this.download}`);
    downloads.push({ name: this.download, blob: pending! });
  });
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

type Api = {
  files: ReturnType<typeof useAllFiles>;
  manage: ReturnType<typeof useFileManagement>;
  selection: ReturnType<typeof useFileSelection>;
  viewer: ReturnType<typeof useViewer>;
  nav: ReturnType<typeof useNavigationActions>;
  navState: ReturnType<typeof useNavigationState>;
  workflow: ReturnType<typeof useToolWorkflow>;
  bar: ReturnType<typeof useWorkbenchBar>;
};

function setup(ui: React.ReactNode, path = '/', disabledEndpoints: string[] = []) {
  const client = createQueryClient();
  client.setQueryData(ENDPOINTS_AVAILABILITY_KEY, Object.fromEntries(disabledEndpoints.map((e) => [e, { enabled: false, reason: 'CONFIG' }])));
  let api: Api;
  function Probe() {
    api = {
      files: useAllFiles(),
      manage: useFileManagement(),
      selection: useFileSelection(),
      viewer: useViewer(),
      nav: useNavigationActions(),
      navState: useNavigationState(),
      workflow: useToolWorkflow(),
      bar: useWorkbenchBar(),
    };
    return null;
  }
  render(
    <MemoryRouter initialEntries={[path]}>
      <AppProviders queryClient={client} appConfig={{}}>
        <Probe />
        {ui}
      </AppProviders>
    </MemoryRouter>,
  );
  const get = () => api!;
  const add = async (...names: string[]) => {
    await act(async () => void (await get().manage.addFiles(names.map((n) => makeFile(n)))));
    return get().files.fileIds;
  };
  return { get, add };
}

/** What the dialog's "Discard & Leave" does: clear the flag, then run the waiting switch. */
const leave = (api: Api) =>
  act(() => {
    api.nav.setHasUnsavedChanges(false);
    api.nav.confirmNavigation();
  });
const button = (name: string) => screen.getByRole('button', { name });
const openMenu = () => fireEvent.click(button('More actions'));

describe('workbench bar: closing', () => {
  it.each([
    // view, files, active index, what is left, the view after, the active file after
    ['viewer', ['a.pdf'], 0, [], 'fileEditor', null],
    ['viewer', ['a.pdf', 'b.pdf', 'c.pdf'], 1, ['a.pdf', 'c.pdf'], 'viewer', 'c.pdf'],
    ['viewer', ['a.pdf', 'b.pdf', 'c.pdf'], 2, ['a.pdf', 'b.pdf'], 'viewer', 'b.pdf'],
    ['fileEditor', ['a.pdf', 'b.pdf', 'c.pdf'], 0, [], 'fileEditor', null],
  ] as const)('in %s with %j (active %d) leaves %j, shows %s, activates %s', async (view, names, active, left, viewAfter, activeAfter) => {
    const { get, add } = setup(<WorkbenchBar />);
    const ids = await add(...names);
    act(() => {
      get().nav.restoreWorkbench(view);
      get().viewer.setActiveFileId(ids[active]);
    });
    fireEvent.click(button(view === 'viewer' ? 'Close PDF' : 'Close All'));
    await waitFor(() => expect(get().files.files.map((f) => f.name)).toEqual(left));
    expect(get().navState.workbench).toBe(viewAfter);
    const activeFile = get().files.files.find((f) => f.fileId === get().viewer.activeFileId);
    expect(activeFile?.name ?? null).toBe(activeAfter);
    // Closed files stay in browser storage.
    for (const id of ids) await waitFor(async () => expect(await fileStorage.getVantorelFileStub(id)).not.toBeNull());
  });

  it("runs the view's own close instead when it registered one", async () => {
    const { get, add } = setup(<WorkbenchBar />);
    await add('a.pdf', 'b.pdf');
    const onClose = vi.fn();
    act(() => {
      get().nav.restoreWorkbench('pageEditor');
      get().bar.setViewFileActions({ onClose });
    });
    fireEvent.click(button('Close All'));
    expect(onClose).toHaveBeenCalledOnce();
    expect(get().files.fileIds).toHaveLength(2);
  });
});

describe('workbench bar: download', () => {
  async function viewerWithDiskFile() {
    const s = setup(<WorkbenchBar />);
    const [id] = await s.add('report.pdf');
    act(() => s.get().manage.updateVantorelFileStub(id, { localFilePath: '/home/me/report.pdf', isDirty: true }));
    const edited = new TextEncoder().encode('%PDF-1.7 with the viewer edits').buffer;
    // The engine's copy is a rewrite: it is never what a download writes.
    s.get().viewer.registerBridge('export', { state: { canExport: true }, api: { saveAsCopy: () => ({ toPromise: async () => new ArrayBuffer(3) }) } });
    // The viewer answers the stored version, its pending edits saved into it first.
    const answer = { current: wrapAsVantorelFile(new File([edited], 'report.pdf', { type: 'application/pdf' }), id) as File | null };
    s.get().viewer.setStoredVersionSource(async () => answer.current);
    const stub = () => s.get().files.fileStubs.find((f) => f.id === id)!;
    return { ...s, stub, edited, answer };
  }

  it('a download the viewer cancels (a signature the user keeps, a failed save) writes nothing', async () => {
    const { answer } = await viewerWithDiskFile();
    answer.current = null;
    await act(async () => fireEvent.click(button('Download')));
    expect(downloads).toEqual([]);
  });

  it('"Save As" downloads the viewer\'s stored version and leaves the file dirty; "Download" marks it clean', async () => {
    const { stub, edited } = await viewerWithDiskFile();
    openMenu();
    await act(async () => fireEvent.click(screen.getByRole('menuitem', { name: /Save As/ })));
    await waitFor(() => expect(downloads).toHaveLength(1));
    expect(downloads[0].name).toBe('report.pdf');
    expect(await downloads[0].blob.text()).toBe(new TextDecoder().decode(edited));
    expect(stub().isDirty).toBe(true);

    await act(async () => fireEvent.click(button('Download')));
    await waitFor(() => expect(stub().isDirty).toBe(false));
    expect(downloads).toHaveLength(2);
    await waitFor(async () => expect((await fileStorage.getVantorelFileStub(stub().id))?.isDirty).toBe(false));
  });

  it('a file without a disk path stays as it was after a download', async () => {
    const { get, add } = setup(<WorkbenchBar />);
    const [id] = await add('a.pdf');
    act(() => get().manage.updateVantorelFileStub(id, { isDirty: true }));
    await act(async () => fireEvent.click(button('Download')));
    await waitFor(() => expect(downloads.map((d) => d.name)).toEqual(['a.pdf']));
    expect(get().files.fileStubs[0].isDirty).toBe(true);
  });

  it.each([
    ['no selection: every file, one failing', 'Download All', [], undefined, ['a.pdf', 'c.pdf'], 1],
    ['a selection: the selected files', 'Download Selected', [1], undefined, ['b.pdf'], 0],
    ["the view's files win over the selection", 'Download Selected', [1], ['c.pdf'], ['c.pdf'], 0],
    ['the view cancels with null', 'Download All', [], null, [], 0],
  ] as const)('outside the viewer, %s', async (_case, label, selected, fromView, expected, failures) => {
    const { get, add } = setup(<WorkbenchBar />);
    const ids = await add('a.pdf', 'b.pdf', 'c.pdf');
    failOn = new Set(failures ? ['b.pdf'] : []);
    act(() => {
      get().nav.restoreWorkbench('fileEditor');
      get().selection.setSelectedFiles(selected.map((i) => ids[i]));
      if (fromView !== undefined)
        get().bar.setViewFileActions({ getExportFiles: async () => (fromView === null ? null : get().files.files.filter((f) => fromView.includes(f.name as 'c.pdf'))) });
    });
    await act(async () => fireEvent.click(button(label)));
    await waitFor(() => expect(downloads.map((d) => d.name)).toEqual(expected));
    const logged = vi.mocked(console.error).mock.calls.filter((c) => c[0] === '[WorkbenchBar] Failed to export file:');
    expect(logged).toHaveLength(failures);
  });

  it('file actions are disabled while all bar buttons are, or the full-screen tool list is open', async () => {
    const { get, add } = setup(<WorkbenchBar />);
    await add('a.pdf');
    expect((button('Download') as HTMLButtonElement).disabled).toBe(false);
    act(() => get().bar.setAllButtonsDisabled(true));
    expect((button('Download') as HTMLButtonElement).disabled).toBe(true);
    act(() => {
      get().bar.setAllButtonsDisabled(false);
      get().workflow.setToolPanelMode('fullscreen');
    });
    expect((button('Close PDF') as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('workbench bar: views and buttons', () => {
  it.each([
    // workbench, reader, custom hides, files, stored ids, shown
    ['viewer', false, false, true, true, true],
    ['viewer', false, false, false, true, true],
    ['viewer', false, false, false, false, false],
    ['myFiles', false, false, false, false, true],
    ['custom:compare', false, false, false, false, true],
    ['custom:compare', false, true, true, true, false],
    ['signing', false, false, true, true, false],
    ['viewer', true, false, true, true, false],
  ] as const)('in %s (reader %s, hidden by view %s, files %s, ids %s) shown: %s', (workbench, readerMode, customViewHidesBar, hasFiles, hasStoredFileIds, shown) => {
    expect(shouldShowWorkbenchBar({ workbench, readerMode, customViewHidesBar, hasFiles, hasStoredFileIds })).toBe(shown);
  });

  it('switches views through the guard, lists custom views with data, and leaves out the viewer for the text editor', async () => {
    expect(switcherBaseViews('pdfTextEditor')).toEqual(['pageEditor', 'fileEditor']);
    const { get, add } = setup(<WorkbenchBar />);
    await add('a.pdf');
    const tabs = () => screen.getAllByRole('tab').map((t) => t.textContent);
    expect(tabs()).toEqual(['Viewer', 'Page Editor', 'Active Files']);
    act(() => get().workflow.registerCustomWorkbenchView({ id: 'cmp', workbenchId: 'custom:cmp', label: 'Compare view', icon: <i>C</i>, component: () => null }));
    expect(tabs()).toEqual(['Viewer', 'Page Editor', 'Active Files']);
    act(() => get().workflow.setCustomWorkbenchViewData('cmp', { ok: true }));
    expect(tabs()).toEqual(['Viewer', 'Page Editor', 'Active Files', 'CCompare view']);
    // Leaving the viewer with unsaved work waits for the user.
    act(() => get().nav.setHasUnsavedChanges(true));
    fireEvent.click(screen.getByRole('tab', { name: 'Active Files' }));
    expect(get().navState.workbench).toBe('viewer');
    expect(get().navState.showNavigationWarning).toBe(true);
    leave(get());
    expect(get().navState.workbench).toBe('fileEditor');
    // Custom views and the Files page have no file actions.
    act(() => get().nav.restoreWorkbench('custom:cmp'));
    expect(screen.queryByTestId('workbench-bar-files')).toBeNull();
  });

  it('shows registered buttons by section, sorted by order then id, merged on re-registering, and hides the view buttons on request', async () => {
    const run = vi.fn();
    function Panel({ tooltip }: { tooltip: string }) {
      useWorkbenchBarButtons(
        [
          { id: 'b-second', section: 'top', order: 5, tooltip: 'B', icon: 'b' },
          { id: 'a-first', section: 'top', order: 5, tooltip, icon: 'a' },
          { id: 'lead', section: 'bar-lead', tooltip: 'Lead', icon: 'l' },
        ],
        { 'a-first': run },
      );
      return null;
    }
    const { add } = setup(
      <>
        <WorkbenchBar />
        <Panel tooltip="A" />
      </>,
    );
    await add('a.pdf');
    const top = () => [...document.querySelectorAll('[data-section="top"] [data-button-id]')].map((b) => b.getAttribute('data-button-id'));
    expect(top()).toEqual(['a-first', 'b-second']);
    expect(document.querySelector('[data-section="bar-lead"] [data-button-id="lead"]')).not.toBeNull();
    fireEvent.click(button('A'));
    expect(run).toHaveBeenCalledOnce();
    // Without an action a button cannot be pressed.
    expect((button('B') as HTMLButtonElement).disabled).toBe(true);

    openMenu();
    fireEvent.click(screen.getByRole('menuitem', { name: /Hide toolbar/ }));
    expect(top()).toEqual([]);
    openMenu();
    fireEvent.click(screen.getByRole('menuitem', { name: /Show toolbar/ }));
    expect(top()).toEqual(['a-first', 'b-second']);
  });
});

describe('reader rail', () => {
  it('shows the viewer buttons as registered, disabled until they have an action', async () => {
    const toggle = vi.fn();
    function ViewerButtons({ withAction }: { withAction: boolean }) {
      useWorkbenchBarButtons([{ id: 'viewer-toggle-bookmarks', section: 'top', order: 55, icon: 'bm' }], withAction ? { 'viewer-toggle-bookmarks': toggle } : {});
      return null;
    }
    const { get, add } = setup(
      <>
        <ReaderRail />
        <ViewerButtons withAction={false} />
      </>,
    );
    await add('a.pdf');
    const rail = within(screen.getByRole('navigation', { name: 'Reading tools' }));
    expect((rail.getByRole('button', { name: 'Bookmarks' }) as HTMLButtonElement).disabled).toBe(true);
    expect((rail.getByRole('button', { name: 'Read aloud' }) as HTMLButtonElement).disabled).toBe(true);
    act(() => get().bar.setAction('viewer-toggle-bookmarks', toggle));
    fireEvent.click(rail.getByRole('button', { name: 'Bookmarks' }));
    expect(toggle).toHaveBeenCalledOnce();
  });

  it('switches between open documents with shortened names and closes through the navigation guard', async () => {
    const { get, add } = setup(<ReaderRail />, '/reader');
    const long = `${'x'.repeat(60)}.pdf`;
    const ids = await add('a.pdf', long);
    fireEvent.click(button('Switch document'));
    const items = screen.getAllByRole('menuitem').map((i) => i.textContent);
    expect(items).toEqual(['a.pdf', shortenName(long, 48), 'Add file']);
    expect(shortenName(long, 48)).toHaveLength(48);
    expect(screen.getAllByRole('menuitem')[0].getAttribute('aria-current')).toBe('true');
    fireEvent.click(screen.getAllByRole('menuitem')[1]);
    expect(get().viewer.activeFileId).toBe(ids[1]);

    act(() => get().nav.setHasUnsavedChanges(true));
    fireEvent.click(button('Close document'));
    expect(get().files.fileIds).toHaveLength(2);
    expect(get().navState.showNavigationWarning).toBe(true);
    leave(get());
    await waitFor(() => expect(get().files.files.map((f) => f.name)).toEqual(['a.pdf']));
    expect(get().viewer.activeFileId).toBe(ids[0]);
  });
});

describe('quick-navigation rail', () => {
  it('home goes back to the tools and the file editor for several files', async () => {
    const { get, add } = setup(<QuickAccessRail />);
    await add('a.pdf', 'b.pdf');
    act(() => {
      get().workflow.handleToolSelect('compress');
      get().nav.restoreWorkbench('pageEditor');
    });
    expect(get().navState.selectedTool).toBe('compress');
    fireEvent.click(button('Home'));
    expect(get().navState).toMatchObject({ selectedTool: null, workbench: 'fileEditor' });
    expect(get().workflow.leftPanelView).toBe('toolPicker');
  });

  it('home ends in the start-up view the user chose', async () => {
    localStorage.setItem('vantorelpdf_preferences', JSON.stringify({ defaultStartupView: 'read' }));
    const { get, add } = setup(<QuickAccessRail />);
    await add('a.pdf', 'b.pdf');
    act(() => {
      get().workflow.setReaderMode(false);
      get().nav.restoreWorkbench('fileEditor');
    });
    fireEvent.click(button('Home'));
    expect(get().workflow.readerMode).toBe(true);
    expect(get().navState.workbench).toBe('viewer');
  });

  it('home waits behind the unsaved-changes dialog, and reader mode toggles', async () => {
    const { get, add } = setup(<QuickAccessRail />);
    await add('a.pdf');
    act(() => {
      get().nav.restoreWorkbench('pageEditor');
      get().nav.setHasUnsavedChanges(true);
    });
    fireEvent.click(button('Home'));
    expect(get().navState.workbench).toBe('pageEditor');
    leave(get());
    expect(get().navState.workbench).toBe('viewer');

    fireEvent.click(screen.getByRole('button', { name: /Reader/ }));
    expect(get().workflow.readerMode).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: /Reader/ }));
    expect(get().workflow.readerMode).toBe(false);
  });

  it('automate switched off by the server stays unchosen and says why; sign carries no count without sessions', () => {
    const { get } = setup(<QuickAccessRail />, '/', ['automate']);
    const automate = screen.getByRole('button', { name: /Automate/ });
    expect(automate.getAttribute('aria-disabled')).toBe('true');
    expect(automate.getAttribute('title')).toBe('Disabled by server administrator:');
    fireEvent.click(automate);
    expect(get().navState.selectedTool).toBeNull();
    // Shared signing is not part of this build: no count of waiting sessions.
    expect(screen.queryByTestId('rail-badge-sign')).toBeNull();
  });
});

describe('tool panel', () => {
  const tool = (over: Partial<ToolRegistryEntry>) => ({ name: 'X', component: null, ...over }) as ToolRegistryEntry;
  it.each([
    ['toolPicker', 'merge', tool({ component: () => null }), 'picker'],
    ['toolContent', null, null, 'picker'],
    ['toolContent', 'gone', null, 'notFound'],
    ['toolContent', 'merge', tool({ component: () => null }), 'tool'],
    ['toolContent', 'read', tool({ workbench: 'viewer' }), 'nothing'],
    ['toolContent', 'soon', tool({}), 'notBuilt'],
  ] as const)('%s with %s shows %s', (view, key, entry, expected) => {
    expect(toolPanelContent(view, key, entry)).toBe(expected);
  });

  it.each([
    [null, 'viewer', 0, true],
    [null, 'fileEditor', 0, true],
    [null, 'pageEditor', 0, false],
    [null, 'viewer', 1, false],
    ['merge', 'viewer', 0, false],
  ] as const)('placeholder with tool %s in %s and %d files: %s', (key, view, count, shown) => {
    expect(showsToolPlaceholder(key, view, count)).toBe(shown);
  });

  it('shows the selected panel with "Back to all tools", and an unknown tool as not found', async () => {
    const { get } = setup(<ToolPanel />);
    expect(screen.getByTestId('tool-panel-placeholder').textContent).toBe('Choose a tool to get started');
    act(() => get().workflow.handleToolSelect('merge'));
    await screen.findByTestId('tool-panel');
    fireEvent.click(button('Back to all tools'));
    expect(get().navState.selectedTool).toBeNull();
    expect(screen.getByTestId('tool-list-panel')).toBeTruthy();
    act(() => {
      get().workflow.selectTool('noSuchTool');
      get().workflow.setLeftPanelView('toolContent');
    });
    expect(screen.getByRole('alert').textContent).toContain('noSuchTool');
  });

  it('a panel that fails to draw shows the failure in the panel and the rest stays', async () => {
    const Broken = () => {
      throw new Error('the report has no thumbnails');
    };
    const { get } = setup(<ToolPanel />);
    act(() => {
      get().workflow.selectTool('merge');
      get().workflow.setLeftPanelView('toolContent');
    });
    // The registry entry of the selected tool draws a panel that throws.
    const entry = get().workflow.toolRegistry.merge as ToolRegistryEntry;
    const original = entry.component;
    entry.component = Broken as never;
    try {
      act(() => get().workflow.setLeftPanelView('toolPicker'));
      act(() => get().workflow.setLeftPanelView('toolContent'));
      const failure = await screen.findByTestId('tool-panel-failure');
      expect(failure.textContent).toContain('the report has no thumbnails');
      expect(button('Back to all tools')).toBeTruthy();
    } finally {
      entry.component = original;
    }
  });
});
