import { act, fireEvent, render, renderHook, screen } from '@testing-library/react';
import type { ReactNode } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { ThemeProvider } from '../../app/theme/ThemeProvider';
import { PreferencesProvider } from '../../app/preferences/PreferencesProvider';
import { ToolRegistryProvider } from '../toolRegistry/ToolRegistryProvider';
import { NavigationProvider, useNavigationActions, useNavigationState } from './NavigationContext';
import { NavigationWarningDialog } from './NavigationWarningDialog';
import { mustHoldBack, navigationReducer, initialNavigationState, type WorkbenchId } from './navigationState';

describe('unsaved-changes guard decisions', () => {
  it.each<[WorkbenchId, WorkbenchId, boolean, boolean]>([
    ['pageEditor', 'myFiles', true, true],
    ['pageEditor', 'pageEditor', true, false],
    ['viewer', 'fileEditor', true, true],
    ['signing', 'viewer', true, true],
    ['custom:compareWorkbenchView', 'viewer', true, true],
    ['fileEditor', 'viewer', true, false],
    ['myFiles', 'pageEditor', true, false],
    ['viewer', 'pageEditor', false, false],
  ])('from %s to %s with unsaved=%s holds back: %s', (from, to, unsaved, held) => {
    expect(mustHoldBack(from, to, unsaved)).toBe(held);
  });

  it('ignores unknown reducer actions', () => {
    expect(navigationReducer(initialNavigationState, { type: 'NOPE' } as never)).toBe(initialNavigationState);
  });
});

/** Navigation reads the catalogue only; no tool needs its panel here. */
const NO_BUILT_TOOLS = { panels: {}, loadOperationConfigs: async () => ({}), automationSettings: {} };

const wrapper = ({ children }: { children: ReactNode }) => (
  <PreferencesProvider>
    <ThemeProvider>
      <ToolRegistryProvider tools={NO_BUILT_TOOLS}>
        <NavigationProvider>
          {children}
          <NavigationWarningDialog />
        </NavigationProvider>
      </ToolRegistryProvider>
    </ThemeProvider>
  </PreferencesProvider>
);

function setup() {
  return renderHook(() => ({ state: useNavigationState(), actions: useNavigationActions() }), { wrapper });
}

describe('navigation state', () => {
  it('throws outside its provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => renderHook(() => useNavigationActions())).toThrow('useNavigationActions must be used within NavigationProvider');
    expect(() => renderHook(() => useNavigationState())).toThrow('useNavigationState must be used within NavigationProvider');
  });

  it('holds the page editor back behind the dialog; Keep Working stays, Discard & Leave runs the handler then switches', async () => {
    const { result } = setup();
    const discard = vi.fn();
    act(() => {
      result.current.actions.restoreWorkbench('pageEditor');
      result.current.actions.registerUnsavedChangesChecker(() => true);
      result.current.actions.registerNavigationWarningHandlers({ onDiscardAndContinue: discard });
    });
    act(() => result.current.actions.setWorkbench('myFiles'));
    expect(result.current.state.workbench).toBe('pageEditor');
    expect(screen.getByText('Unsaved changes')).toBeTruthy();
    expect(document.activeElement?.textContent).toBe('Keep Working');
    fireEvent.click(screen.getByText('Keep Working'));
    expect(result.current.state).toMatchObject({ workbench: 'pageEditor', pendingNavigation: null, showNavigationWarning: false });

    act(() => result.current.actions.setWorkbench('myFiles'));
    await act(async () => fireEvent.click(screen.getByText('Discard & Leave')));
    expect(discard).toHaveBeenCalledOnce();
    expect(result.current.state).toMatchObject({ workbench: 'myFiles', hasUnsavedChanges: false, showNavigationWarning: false });
  });

  it('switches at once from the file editor even with the unsaved flag set', () => {
    const { result } = setup();
    act(() => {
      result.current.actions.restoreWorkbench('fileEditor');
      result.current.actions.setHasUnsavedChanges(true);
    });
    act(() => result.current.actions.setWorkbench('viewer'));
    expect(result.current.state.workbench).toBe('viewer');
  });

  it('leaving a custom view after confirming also clears the tool; without unsaved work the tool stays', () => {
    const { result } = setup();
    act(() => result.current.actions.setToolAndWorkbench('compare', 'custom:compareWorkbenchView'));
    act(() => result.current.actions.setHasUnsavedChanges(true));
    act(() => result.current.actions.setWorkbench('viewer'));
    act(() => result.current.actions.confirmNavigation());
    expect(result.current.state).toMatchObject({ workbench: 'viewer', selectedTool: null });

    act(() => result.current.actions.setHasUnsavedChanges(false));
    act(() => result.current.actions.setToolAndWorkbench('compare', 'custom:compareWorkbenchView'));
    act(() => result.current.actions.setWorkbench('viewer'));
    expect(result.current.state).toMatchObject({ workbench: 'viewer', selectedTool: 'compare' });
  });

  it('keeps the dialog and the deferred switch when Save & Leave fails', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { result } = setup();
    act(() => {
      result.current.actions.registerUnsavedChangesChecker(() => true);
      result.current.actions.registerNavigationWarningHandlers({ onApplyAndContinue: () => Promise.reject(new Error('disk full')) });
    });
    act(() => result.current.actions.setWorkbench('fileEditor'));
    await act(async () => fireEvent.click(screen.getByText('Save & Leave')));
    expect(error).toHaveBeenCalledWith('Failed to apply changes before navigating:', expect.any(Error));
    expect(result.current.state.workbench).toBe('viewer');
    expect(result.current.state.pendingNavigation).not.toBeNull();
    expect(screen.getByText('Unsaved changes')).toBeTruthy();
  });

  it.each([
    ['allTools', null, 'viewer'],
    ['read', null, 'viewer'],
    ['view-pdf', null, 'viewer'],
    ['multiTool', 'multiTool', 'pageEditor'],
    ['merge', 'merge', 'fileEditor'],
    ['no-such-tool', null, 'fileEditor'],
  ])('navigation-level choice of %s selects %s and shows %s', (id, tool, workbench) => {
    const { result } = setup();
    act(() => result.current.actions.restoreWorkbench('fileEditor'));
    act(() => result.current.actions.handleToolSelect(id));
    expect(result.current.state).toMatchObject({ selectedTool: tool, workbench });
  });

  it('defers a tool choice behind the dialog when another tool has unsaved work', () => {
    const { result } = setup();
    act(() => result.current.actions.setSelectedTool('merge'));
    act(() => result.current.actions.setHasUnsavedChanges(true));
    act(() => result.current.actions.handleToolSelect('split'));
    expect(result.current.state).toMatchObject({ selectedTool: 'merge', showNavigationWarning: true });
    act(() => result.current.actions.confirmNavigation());
    expect(result.current.state.selectedTool).toBe('split');
  });
});
