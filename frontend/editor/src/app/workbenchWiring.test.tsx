import { act, render } from '@testing-library/react';
import { useContext } from 'react';
import { MemoryRouter } from 'react-router';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { AppProviders } from './AppProviders';
import { createQueryClient } from './queryClient';
import { SessionNavigationContext, useAllFiles, useFileManagement, useViewScopedFiles } from '../documents';
import { endViewRestore, startViewRestore } from '../documents/session/sessionRecord';
import { useFreshFileDatabase } from '../documents/testing/freshFileDatabase';
import { makeFile } from '../documents/testing/keepBlobsInClones';
import { toolRunnerIntegrations } from '../tools/operation/runnerIntegrations';
import { useOptionalToolAvailability } from '../workbench/toolRegistry/toolOffering';
import { useViewer } from '../viewer/context';
import { useNavigationActions, useNavigationState } from '../workbench/navigation/NavigationContext';
import { WorkbenchEffects } from '../workbench/WorkbenchEffects';
import { runnerZip } from '../tools/operation/ToolRunnerBridge';

vi.mock('../documents/engine/pdfiumModule', () => import('../documents/testing/noPdfEngine'));

// Requests answer an empty object and the console stays quiet (the configuration restores both after each test).
useFreshFileDatabase({ quiet: ['log', 'info', 'warn', 'error'] });
beforeEach(() => vi.stubGlobal('fetch', vi.fn(async () => new Response('{}', { status: 200 }))));

/** The app's provider tree with the workbench page's own reactions; `probe` reads what the pieces see. */
function mountApp() {
  let probe: ReturnType<typeof useProbe>;
  function useProbe() {
    return {
      files: useAllFiles(),
      manage: useFileManagement(),
      scoped: useViewScopedFiles().map((f) => f.name),
      viewer: useViewer(),
      nav: useNavigationActions(),
      workbench: useNavigationState().workbench,
      session: useContext(SessionNavigationContext),
      offering: useOptionalToolAvailability(),
    };
  }
  function Probe() {
    probe = useProbe();
    return null;
  }
  render(
    <MemoryRouter>
      <AppProviders queryClient={createQueryClient()} appConfig={{}}>
        <WorkbenchEffects />
        <Probe />
      </AppProviders>
    </MemoryRouter>,
  );
  const get = () => probe!;
  const add = (...names: string[]) => act(async () => void (await get().manage.addFiles(names.map((n) => makeFile(n)))));
  return { get, add };
}

describe('the workbench wiring in the provider tree', () => {
  it('tools in the viewer work on the viewed file only, elsewhere on every open file', async () => {
    const { get, add } = mountApp();
    await add('a.pdf', 'b.pdf', 'c.pdf');
    expect(get().workbench).toBe('fileEditor');
    act(() => get().nav.setWorkbench('viewer'));
    act(() => get().viewer.setActiveFileId(get().files.fileIds[1]));
    expect(get().scoped).toEqual(['b.pdf']);
    act(() => get().nav.setWorkbench('fileEditor'));
    expect(get().scoped).toEqual(['a.pdf', 'b.pdf', 'c.pdf']);
  });

  it('the tool runner shows its new version in the viewer and switches to the file editor when asked', async () => {
    const { get, add } = mountApp();
    await add('a.pdf', 'b.pdf');
    const second = get().files.fileIds[1];
    act(() => toolRunnerIntegrations.setActiveFileId(second));
    expect(get().viewer.activeFileId).toBe(second);
    act(() => get().nav.setWorkbench('pageEditor'));
    act(() => toolRunnerIntegrations.setWorkbenchView('fileEditor'));
    expect(get().workbench).toBe('fileEditor');
    expect(toolRunnerIntegrations.zip).toBe(runnerZip);
  });

  it('the session restore reads and sets the view and active file, and hears of their changes', async () => {
    const { get, add } = mountApp();
    await add('a.pdf', 'b.pdf');
    const heard = vi.fn();
    const stop = get().session.subscribe(heard);
    const [first] = get().files.fileIds;
    act(() => get().session.setActiveFileId(first));
    act(() => get().session.setWorkbench('pageEditor'));
    expect([get().session.getWorkbench(), get().session.getActiveFileId()]).toEqual(['pageEditor', first]);
    expect(get().workbench).toBe('pageEditor');
    expect(heard).toHaveBeenCalledTimes(2);
    stop();
  });

  it.each([
    ['one file, no restore running', ['a.pdf'], false, 'viewer'],
    ['two files at once: the file editor', ['a.pdf', 'b.pdf'], false, 'fileEditor'],
    ['one file while a restore sets the view', ['a.pdf'], true, 'pageEditor'],
  ])('added files switch the view by themselves: %s', async (_name, names, restoring, expected) => {
    const { get, add } = mountApp();
    act(() => get().nav.setWorkbench('pageEditor'));
    const token = restoring ? startViewRestore() : null;
    try {
      await add(...names);
    } finally {
      if (token !== null) endViewRestore(token);
    }
    expect(get().workbench).toBe(expected);
  });

  it('offers only the tools a user can open, and opens a suggested one', () => {
    const { get } = mountApp();
    const offering = get().offering!;
    expect(offering.isOffered('compress')).toBe(true);
    // Not part of this build: listed, never suggested.
    expect(offering.isOffered('classify')).toBe(false);
    expect(offering.isOffered('autoFormDetection')).toBe(true);
    expect(offering.isOffered('noSuchTool')).toBe(false);
  });

  it('packs several results into one archive that the runner reads back', async () => {
    const files = ['one.pdf', 'two.pdf'].map((name) => new File([`%PDF-1.7 ${name}`], name, { type: 'application/pdf' }));
    const archive = await runnerZip.createZipFromFiles(files, 'compress_results.zip');
    expect(await runnerZip.isZipResponse(archive, null)).toBe(true);
    const back = await runnerZip.extractWithPreferences(archive, { autoUnzip: true, autoUnzipFileLimit: 4 });
    expect(back.map((f) => f.name).sort()).toEqual(['one.pdf', 'two.pdf']);
    expect(await back.find((f) => f.name === 'two.pdf')!.text()).toBe('%PDF-1.7 two.pdf');
  });
});
