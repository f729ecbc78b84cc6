import { createContext, useCallback, useContext, useMemo, useReducer, useRef, type ReactNode } from 'react';
import { useToolRegistry } from '../toolRegistry/ToolRegistryProvider';
import {
  initialNavigationState,
  isCustomWorkbench,
  mustHoldBack,
  navigationReducer,
  planToolChoice,
  type NavigationState,
  type WorkbenchId,
} from './navigationState';

export interface NavigationWarningHandlers {
  onApplyAndContinue?: () => void | Promise<void>;
  onDiscardAndContinue?: () => void | Promise<void>;
  onExportAndContinue?: () => void | Promise<void>;
}

export interface NavigationActions {
  setWorkbench: (id: WorkbenchId) => void;
  restoreWorkbench: (id: WorkbenchId) => void;
  setSelectedTool: (id: string | null) => void;
  setToolAndWorkbench: (id: string | null, workbench: WorkbenchId) => void;
  setHasUnsavedChanges: (flag: boolean) => void;
  registerUnsavedChangesChecker: (fn: () => boolean) => void;
  unregisterUnsavedChangesChecker: () => void;
  registerNavigationWarningHandlers: (handlers: NavigationWarningHandlers) => void;
  unregisterNavigationWarningHandlers: () => void;
  showNavigationWarning: (flag: boolean) => void;
  requestNavigation: (fn: () => void) => void;
  confirmNavigation: () => void;
  cancelNavigation: () => void;
  clearToolSelection: () => void;
  handleToolSelect: (id: string) => void;
  /** Whether the current view has unsaved work right now (the checker or the flag). */
  isUnsaved: () => boolean;
  /** The registered warning handlers, read when the dialog acts. */
  getNavigationWarningHandlers: () => NavigationWarningHandlers | null;
  /** The last pathname from which the page chose a view. */
  lastViewPathRef: { current: string | null };
}

const StateContext = createContext<NavigationState | null>(null);
const ActionsContext = createContext<NavigationActions | null>(null);

/** Which view the workbench shows and which tool is selected; every view switch passes the unsaved-changes guard. */
export function NavigationProvider({ children }: { children?: ReactNode }) {
  const [state, dispatch] = useReducer(navigationReducer, initialNavigationState);
  const stateRef = useRef(state);
  stateRef.current = state;
  const checkerRef = useRef<(() => boolean) | null>(null);
  const handlersRef = useRef<NavigationWarningHandlers | null>(null);
  const lastViewPathRef = useRef<string | null>(null);
  const { getToolById } = useToolRegistry();
  const lookupRef = useRef(getToolById);
  lookupRef.current = getToolById;

  const actions = useMemo<NavigationActions>(() => {
    const isUnsaved = () => {
      let checked = false;
      try {
        checked = checkerRef.current?.() ?? false;
      } catch (error) {
        console.error('Unsaved-changes check failed:', error);
      }
      return checked || stateRef.current.hasUnsavedChanges;
    };
    const holdBack = (deferred: () => void) => {
      // The state ref is updated only on render; mirror the writes so calls in one handler see them.
      if (!stateRef.current.hasUnsavedChanges) dispatch({ type: 'SET_UNSAVED_CHANGES', hasChanges: true });
      dispatch({ type: 'SET_PENDING_NAVIGATION', navigation: deferred });
      dispatch({ type: 'SHOW_NAVIGATION_WARNING', show: true });
    };
    const requestNavigation = (fn: () => void) => {
      if (!isUnsaved()) fn();
      else holdBack(fn);
    };
    const setToolAndWorkbench = (toolId: string | null, workbench: WorkbenchId) => {
      const run = () => dispatch({ type: 'SET_TOOL_AND_WORKBENCH', toolId, workbench });
      if (mustHoldBack(stateRef.current.workbench, workbench, isUnsaved())) holdBack(run);
      else run();
    };
    return {
      setWorkbench: (workbench) => {
        const current = stateRef.current.workbench;
        if (!mustHoldBack(current, workbench, isUnsaved())) {
          dispatch({ type: 'SET_WORKBENCH', workbench });
          return;
        }
        // Leaving a tool's own view after the user confirmed also leaves the tool.
        holdBack(
          isCustomWorkbench(current)
            ? () => dispatch({ type: 'SET_TOOL_AND_WORKBENCH', toolId: null, workbench })
            : () => dispatch({ type: 'SET_WORKBENCH', workbench }),
        );
      },
      restoreWorkbench: (workbench) => dispatch({ type: 'SET_WORKBENCH', workbench }),
      setSelectedTool: (toolId) => dispatch({ type: 'SET_SELECTED_TOOL', toolId }),
      setToolAndWorkbench,
      setHasUnsavedChanges: (hasChanges) => dispatch({ type: 'SET_UNSAVED_CHANGES', hasChanges }),
      registerUnsavedChangesChecker: (fn) => {
        checkerRef.current = fn;
      },
      unregisterUnsavedChangesChecker: () => {
        checkerRef.current = null;
      },
      registerNavigationWarningHandlers: (handlers) => {
        handlersRef.current = handlers;
      },
      unregisterNavigationWarningHandlers: () => {
        handlersRef.current = null;
      },
      showNavigationWarning: (show) => dispatch({ type: 'SHOW_NAVIGATION_WARNING', show }),
      requestNavigation,
      confirmNavigation: () => {
        const pending = stateRef.current.pendingNavigation;
        dispatch({ type: 'SET_PENDING_NAVIGATION', navigation: null });
        dispatch({ type: 'SHOW_NAVIGATION_WARNING', show: false });
        pending?.();
      },
      cancelNavigation: () => {
        dispatch({ type: 'SET_PENDING_NAVIGATION', navigation: null });
        dispatch({ type: 'SHOW_NAVIGATION_WARNING', show: false });
      },
      clearToolSelection: () => dispatch({ type: 'SET_TOOL_AND_WORKBENCH', toolId: null, workbench: 'viewer' }),
      handleToolSelect: (id) => {
        const run = () => {
          const plan = planToolChoice(id, stateRef.current.workbench, (toolId) => lookupRef.current(toolId));
          dispatch({ type: 'SET_TOOL_AND_WORKBENCH', toolId: plan.toolId, workbench: plan.workbench });
        };
        const current = stateRef.current.selectedTool;
        if (isUnsaved() && current !== null && current !== id) holdBack(run);
        else run();
      },
      isUnsaved,
      getNavigationWarningHandlers: () => handlersRef.current,
      lastViewPathRef,
    };
  }, []);

  return (
    <ActionsContext.Provider value={actions}>
      <StateContext.Provider value={state}>{children}</StateContext.Provider>
    </ActionsContext.Provider>
  );
}

export function useNavigationState(): NavigationState {
  const value = useContext(StateContext);
  if (!value) throw new Error('useNavigationState must be used within NavigationProvider');
  return value;
}

/** The actions, or null outside the provider (for parts that also render without a workbench). */
export function useNavigationActionsOptional(): NavigationActions | null {
  return useContext(ActionsContext);
}

export function useNavigationActions(): NavigationActions {
  const value = useContext(ActionsContext);
  if (!value) throw new Error('useNavigationActions must be used within NavigationProvider');
  return value;
}

/** The navigation actions, or null where no navigation is mounted (panels shown on their own). */
export function useOptionalNavigationActions(): NavigationActions | null {
  return useContext(ActionsContext);
}
