import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter, useLocation } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AppProviders } from './AppProviders';
import { createQueryClient } from './queryClient';
import { useFileManagement } from '../documents';
import { useFreshFileDatabase } from '../documents/testing/freshFileDatabase';
import { makeFile } from '../documents/testing/keepBlobsInClones';
import Workbench from '../workbench/Workbench';
import { ENDPOINTS_AVAILABILITY_KEY } from '../workbench/toolRegistry/endpointQueries';
import { useToolWorkflow } from '../workbench/workflow/ToolWorkflowContext';
import { NARROW_SCREEN_QUERY } from '../workbench/chrome/narrowLayout';

// The engine runs in the browser tests; here the view only says that it is there.
vi.mock('../viewer/host/Viewer', () => ({ default: () => <div data-testid="viewer-stub" /> }));
// Automate's panel stands in here, so that the bar can offer it.
vi.mock('../tools/builtTools', async (importOriginal) => {
  const { builtTools } = await importOriginal<typeof import('../tools/builtTools')>();
  return { builtTools: { ...builtTools, panels: { ...builtTools.panels, automate: () => <p>Automate panel</p> } } };
});

useFreshFileDatabase();

/** A screen of the given width class; `resize` flips it and tells the listeners. */
function stubScreen(narrow: boolean) {
  const listeners = new Set<() => void>();
  vi.stubGlobal(
    'matchMedia',
    vi.fn((query: string) => ({
      get matches() {
        return query === NARROW_SCREEN_QUERY && narrow;
      },
      media: query,
      addEventListener: (_: string, l: () => void) => listeners.add(l),
      removeEventListener: (_: string, l: () => void) => listeners.delete(l),
    })),
  );
  return {
    resize(next: boolean) {
      narrow = next;
      act(() => listeners.forEach((l) => l()));
    },
  };
}

beforeEach(() => {
  vi.stubGlobal('fetch', vi.fn(async () => new Response('{}', { status: 200 })));
  for (const level of ['error', 'debug'] as const) vi.spyOn(console, level).mockImplementation(() => {});
});
afterEach(() => vi.unstubAllGlobals());

let api: { workflow: ReturnType<typeof useToolWorkflow>; addFiles: ReturnType<typeof useFileManagement>['addFiles']; path: string };
function Probe() {
  api = { workflow: useToolWorkflow(), addFiles: useFileManagement().addFiles, path: useLocation().pathname };
  return null;
}

/** The workbench page, with the server's endpoint answer given up front (every endpoint on, except those named). */
function renderWorkbench(disabledEndpoints: string[] = []) {
  const client = createQueryClient();
  const answer = Object.fromEntries(disabledEndpoints.map((name) => [name, { enabled: false, reason: 'CONFIG' }]));
  client.setQueryData(ENDPOINTS_AVAILABILITY_KEY, answer);
  return render(
    <MemoryRouter initialEntries={['/']}>
      <AppProviders queryClient={client} appConfig={{}}>
        <Workbench />
        <Probe />
      </AppProviders>
    </MemoryRouter>,
  );
}

const shownPanel = () => screen.getByTestId('workbench').dataset.panel;
const barItems = () => Array.from(screen.getByTestId('narrow-bottom-bar').querySelectorAll('button')).map((b) => b.textContent);
const barButton = (id: string) => screen.getByTestId('narrow-bottom-bar').querySelector<HTMLButtonElement>(`[data-bar-item="${id}"]`)!;

describe('narrow workbench', () => {
  it('follows the breakpoint: two panels under it, the rail layout above it', () => {
    const screenSize = stubScreen(true);
    renderWorkbench();
    expect(screen.getByTestId('workbench').dataset.layout).toBe('narrow');
    expect(screen.getAllByRole('tab').map((tab) => tab.textContent)).toEqual(['Tools', 'Workspace']);
    expect(screen.getByText('Swipe left or right to switch views')).toBeTruthy();
    expect(screen.queryByTestId('quick-rail')).toBeNull();
    screenSize.resize(false);
    expect(screen.getByTestId('workbench').dataset.layout).toBe('wide');
    expect(screen.getByTestId('quick-rail')).toBeTruthy();
  });

  it('brings the workspace forward for view tools and added files, and the switcher goes back', async () => {
    stubScreen(true);
    renderWorkbench();
    expect(shownPanel()).toBe('tools');

    // A tool with its own panel keeps the tools panel.
    act(() => api.workflow.handleToolSelect('compress'));
    expect(api.workflow.selectedToolKey).toBe('compress');
    expect(shownPanel()).toBe('tools');

    // Page editing works in the workspace.
    act(() => api.workflow.handleToolSelect('multiTool'));
    expect(shownPanel()).toBe('workspace');

    fireEvent.click(screen.getByRole('tab', { name: 'Tools' }));
    expect(shownPanel()).toBe('tools');
    expect(screen.getByRole('tab', { name: 'Tools' }).getAttribute('aria-selected')).toBe('true');
    // The hint gives way once the user has switched.
    expect(screen.queryByText('Swipe left or right to switch views')).toBeNull();

    // The arrow keys move between the tabs.
    fireEvent.keyDown(screen.getByRole('tab', { name: 'Tools' }), { key: 'ArrowRight' });
    expect(shownPanel()).toBe('workspace');
    expect(document.activeElement).toBe(screen.getByRole('tab', { name: 'Workspace' }));
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowLeft' });
    expect(shownPanel()).toBe('tools');

    // Reading has a view but no panel: chosen on the tools panel it shows the workspace.
    act(() => api.workflow.handleToolSelect('read'));
    expect(shownPanel()).toBe('workspace');

    // Adding files from the tools panel shows them.
    fireEvent.click(screen.getByRole('tab', { name: 'Tools' }));
    await act(async () => void (await api.addFiles([makeFile('a.pdf')])));
    await waitFor(() => expect(shownPanel()).toBe('workspace'));
    expect(screen.getByTestId('viewer-stub')).toBeTruthy();
  });

  it('a swipe shows the panel that is more than half in view once scrolling stops', async () => {
    stubScreen(true);
    renderWorkbench();
    const strip = screen.getByTestId('narrow-strip');
    let offset = 0;
    Object.defineProperty(strip, 'clientWidth', { configurable: true, value: 400 });
    Object.defineProperty(strip, 'scrollLeft', { configurable: true, get: () => offset, set: (v: number) => void (offset = v) });
    // Engines with "scrollend" report the stop themselves; the others go by a pause in the scroll events.
    const scrollTo = (to: number) => {
      offset = to;
      fireEvent.scroll(strip);
      fireEvent(strip, new Event('scrollend'));
    };
    scrollTo(260);
    await waitFor(() => expect(shownPanel()).toBe('workspace'));
    scrollTo(150);
    await waitFor(() => expect(shownPanel()).toBe('tools'));
  });

  it('bottom bar: Sign, Tools, Automate, Files and Config, each doing its part', async () => {
    stubScreen(true);
    renderWorkbench();
    await waitFor(() => expect(barItems()).toEqual(['Sign', 'Tools', 'Automate', 'Files', 'Config']));

    fireEvent.click(barButton('automate'));
    expect(api.workflow.selectedToolKey).toBe('automate');
    expect(barButton('automate').getAttribute('aria-pressed')).toBe('true');
    expect(shownPanel()).toBe('tools');

    // On the tools panel with a tool chosen, Tools goes back to the list.
    fireEvent.click(barButton('tools'));
    await waitFor(() => expect(api.workflow.selectedToolKey).toBeNull());
    expect(screen.getByTestId('tool-list-panel')).toBeTruthy();

    fireEvent.click(barButton('sign'));
    expect(api.workflow.selectedToolKey).toBe('sign');

    fireEvent.click(barButton('files'));
    await waitFor(() => expect(api.path).toBe('/files'));
    expect(shownPanel()).toBe('workspace');
    await waitFor(() => expect(barButton('files').getAttribute('aria-pressed')).toBe('true'));

    fireEvent.click(barButton('config'));
    expect(api.path).toBe('/settings');
  });

  it('leaves Automate out of the bottom bar while the server does not offer it', async () => {
    stubScreen(true);
    renderWorkbench(['automate']);
    await waitFor(() => expect(barItems()).toEqual(['Sign', 'Tools', 'Files', 'Config']));
  });
});
