import { act, fireEvent, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { MemoryRouter, useLocation, useNavigate } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AppProviders } from '../../app/AppProviders';
import { createQueryClient } from '../../app/queryClient';
import { NavigationWarningDialog } from '../navigation/NavigationWarningDialog';
import { useNavigationActions, useNavigationState } from '../navigation/NavigationContext';
import { ENDPOINTS_AVAILABILITY_KEY } from '../toolRegistry/endpointQueries';
import { useToolWorkflow } from './ToolWorkflowContext';
import { useHotkeys } from './HotkeyProvider';
import { HOTKEYS_STORAGE_KEY } from './hotkeys';
import { FAVORITES_STORAGE_KEY } from './favorites';
import { WorkbenchEffects } from '../WorkbenchEffects';

beforeEach(() => {
  vi.stubGlobal('fetch', vi.fn(async () => new Response('{}', { status: 200 })));
  for (const level of ['log', 'info', 'warn', 'debug'] as const) vi.spyOn(console, level).mockImplementation(() => {});
});
afterEach(() => vi.unstubAllGlobals());

function setup(path = '/', disabled: string[] = [], withPage = false) {
  const client = createQueryClient();
  client.setQueryData(ENDPOINTS_AVAILABILITY_KEY, Object.fromEntries(disabled.map((e) => [e, { enabled: false, reason: 'CONFIG' }])));
  const wrapper = ({ children }: { children: ReactNode }) => (
    <MemoryRouter initialEntries={[path]}>
      <AppProviders queryClient={client} appConfig={{}}>
        {children}
        {withPage && <WorkbenchEffects />}
        <NavigationWarningDialog />
      </AppProviders>
    </MemoryRouter>
  );
  return renderHook(
    () => ({
      wf: useToolWorkflow(),
      nav: useNavigationState(),
      navActions: useNavigationActions(),
      hotkeys: useHotkeys(),
      location: useLocation(),
      navigate: useNavigate(),
    }),
    { wrapper },
  );
}

describe('tool workflow', () => {
  it('throws outside its provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => renderHook(() => useToolWorkflow())).toThrow('useToolWorkflow must be used within a ToolWorkflowProvider');
  });

  it('selects the tool an address names and writes the canonical address of a chosen tool', async () => {
    const { result } = setup('/pdf-to-word');
    await waitFor(() => expect(result.current.nav.selectedTool).toBe('convert'));
    expect(result.current.wf.leftPanelView).toBe('toolContent');
    act(() => result.current.wf.handleToolSelect('ocr'));
    await waitFor(() => expect(result.current.location.pathname).toBe('/ocr'));
    act(() => result.current.navigate(-1));
    await waitFor(() => expect(result.current.nav.selectedTool).not.toBe('ocr'));
    act(() => result.current.navigate('/'));
    await waitFor(() => expect(result.current.nav.selectedTool).toBeNull());
    expect(result.current.wf.leftPanelView).toBe('toolPicker');
  });

  it('keeps other query parameters and drops tool', async () => {
    const { result } = setup('/?tool=ocr&lang=x');
    await waitFor(() => expect(result.current.nav.selectedTool).toBe('ocr'));
    await waitFor(() => expect(result.current.location.pathname + result.current.location.search).toBe('/ocr?lang=x'));
  });

  it('refuses an unavailable tool, but reader mode still opens', async () => {
    const { result } = setup('/', ['compress-pdf', 'view-pdf']);
    act(() => result.current.wf.handleToolSelect('compress'));
    expect(result.current.nav.selectedTool).toBeNull();
    act(() => result.current.wf.handleToolSelect('read'));
    expect(result.current.wf.readerMode).toBe(true);
  });

  it.each([
    ['annotate from the file editor shows the viewer', 'fileEditor', 'annotate', 'viewer'],
    ['merge from the file editor keeps it', 'fileEditor', 'merge', 'fileEditor'],
    ['merge from a custom view shows the viewer', 'custom:showJS', 'merge', 'viewer'],
    ['multiTool opens the page editor', 'fileEditor', 'multiTool', 'pageEditor'],
  ] as const)('%s', async (_name, from, tool, expected) => {
    const { result } = setup();
    act(() => {
      result.current.wf.registerCustomWorkbenchView({ id: 'showJS', workbenchId: 'custom:showJS', label: 'JavaScript', component: () => null });
      result.current.wf.setCustomWorkbenchViewData('showJS', { script: '' });
    });
    act(() => result.current.navActions.restoreWorkbench(from));
    act(() => result.current.wf.handleToolSelect(tool));
    expect(result.current.nav.workbench).toBe(expected);
  });

  it('defers a tool change behind the dialog while another tool has unsaved work, and selects it once confirmed', async () => {
    const { result } = setup();
    act(() => result.current.wf.handleToolSelect('merge'));
    act(() => {
      result.current.navActions.restoreWorkbench('pageEditor');
      result.current.navActions.registerUnsavedChangesChecker(() => true);
    });
    act(() => result.current.wf.handleToolSelect('split'));
    expect(result.current.nav.selectedTool).toBe('merge');
    await act(async () => fireEvent.click(document.querySelector('[data-testid="navigation-discard"]')!));
    expect(result.current.nav.selectedTool).toBe('split');
  });

  it('stores favourites at once and removes a binding equal to the default', () => {
    const { result } = setup();
    act(() => result.current.wf.toggleFavorite('merge'));
    act(() => result.current.wf.toggleFavorite('ghost'));
    expect(JSON.parse(localStorage.getItem(FAVORITES_STORAGE_KEY)!)).toEqual(['merge', 'ghost']);
    expect(result.current.wf.isFavorite('merge')).toBe(true);

    const custom = { code: 'KeyK', alt: false, ctrl: true, meta: false, shift: true };
    act(() => result.current.hotkeys.updateHotkey('merge', custom));
    expect(JSON.parse(localStorage.getItem(HOTKEYS_STORAGE_KEY)!)).toEqual({ merge: custom });
    expect(result.current.hotkeys.isBindingAvailable(custom, 'split')).toBe(false);
    act(() => result.current.hotkeys.updateHotkey('merge', result.current.hotkeys.defaults.merge));
    expect(JSON.parse(localStorage.getItem(HOTKEYS_STORAGE_KEY)!)).toEqual({});
  });

  it('selects a tool by its shortcut, but not from inside a text field', () => {
    const { result } = setup();
    const compress = result.current.hotkeys.hotkeys.compress;
    const press = (target: Element) =>
      fireEvent.keyDown(target, { code: compress.code, altKey: compress.alt, ctrlKey: compress.ctrl, metaKey: compress.meta, shiftKey: compress.shift });
    const input = document.body.appendChild(document.createElement('input'));
    press(input);
    expect(result.current.nav.selectedTool).toBeNull();
    press(document.body);
    expect(result.current.nav.selectedTool).toBe('compress');
  });

  it('drops a stored binding of a tool that no longer exists', async () => {
    localStorage.setItem(HOTKEYS_STORAGE_KEY, JSON.stringify({ ghost: { code: 'KeyG', alt: true, ctrl: false, meta: false, shift: false } }));
    setup();
    await waitFor(() => expect(JSON.parse(localStorage.getItem(HOTKEYS_STORAGE_KEY)!)).toEqual({}));
  });

  it('reader mode owns "/reader", keeps the read tool, and the title names the tool by its address', async () => {
    const { result } = setup('/merge', [], true);
    // The address sync starts once the configuration has loaded.
    await waitFor(() => expect(result.current.nav.selectedTool).toBe('merge'));
    act(() => result.current.wf.handleToolSelect('read'));
    await waitFor(() => expect(result.current.location.pathname).toBe('/reader'));
    expect(result.current.nav.selectedTool).toBe('read');
    expect(result.current.wf.readerMode).toBe(true);
    act(() => result.current.wf.handleToolSelect('compress'));
    await waitFor(() => expect(result.current.location.pathname).toBe('/compress'));
    expect(result.current.wf.readerMode).toBe(false);
    // "/compress" is in the English address table.
    expect(document.title).toBe('Compress PDF - Ludrin Rivor');
  });
});
