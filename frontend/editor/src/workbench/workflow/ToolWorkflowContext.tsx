import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useReducer,
  useRef,
  useState,
  type ComponentType,
  type ReactNode,
} from 'react';
import { useLocation } from 'react-router';
import { usePreferences } from '../../app/preferences/PreferencesProvider';
import type { ToolPanelMode } from '../../app/preferences/preferencesService';
import { useAppConfig } from '../../app/config/AppConfigProvider';
import { useToolRegistry } from '../toolRegistry/ToolRegistryProvider';
import { useToolAvailability } from '../toolRegistry/useToolAvailability';
import type { ToolRegistry, ToolRegistryEntry } from '../toolRegistry/buildToolRegistry';
import { useNavigationActions, useNavigationState } from '../navigation/NavigationContext';
import { isBaseWorkbench, type WorkbenchId } from '../navigation/navigationState';
import { useToolUrlSync } from '../routes/useToolUrlSync';
import { searchTools, type ToolSearchResult } from '../search/searchTools';
import { FAVORITES_STORAGE_KEY, readIdList, RECENT_TOOLS_STORAGE_KEY, toggledFavorites } from './favorites';

export type LeftPanelView = 'toolPicker' | 'toolContent';

export interface ToolWorkflowState {
  leftPanelView: LeftPanelView;
  readerMode: boolean;
  toolPanelMode: ToolPanelMode;
  previewFile: File | null;
  searchQuery: string;
}

export type ToolWorkflowAction =
  | { type: 'SET_LEFT_PANEL_VIEW'; payload: LeftPanelView }
  | { type: 'SET_READER_MODE'; payload: boolean }
  | { type: 'SET_TOOL_PANEL_MODE'; payload: ToolPanelMode }
  | { type: 'SET_PREVIEW_FILE'; payload: File | null }
  | { type: 'SET_SEARCH_QUERY'; payload: string }
  | { type: 'RESET_UI_STATE' };

export function initialWorkflowState(pathname: string, toolPanelMode: ToolPanelMode): ToolWorkflowState {
  return { leftPanelView: 'toolPicker', readerMode: pathname.startsWith('/reader'), toolPanelMode, previewFile: null, searchQuery: '' };
}

export function toolWorkflowReducer(state: ToolWorkflowState, action: ToolWorkflowAction): ToolWorkflowState {
  switch (action.type) {
    case 'SET_LEFT_PANEL_VIEW':
      return { ...state, leftPanelView: action.payload };
    case 'SET_READER_MODE':
      return { ...state, readerMode: action.payload };
    case 'SET_TOOL_PANEL_MODE':
      return { ...state, toolPanelMode: action.payload };
    case 'SET_PREVIEW_FILE':
      return { ...state, previewFile: action.payload };
    case 'SET_SEARCH_QUERY':
      return { ...state, searchQuery: action.payload };
    case 'RESET_UI_STATE':
      return { ...initialWorkflowState('', state.toolPanelMode), searchQuery: state.searchQuery };
    default:
      return state;
  }
}

export interface CustomWorkbenchView<D = unknown> {
  id: string;
  workbenchId: `custom:${string}`;
  label: string;
  icon?: ReactNode;
  component: ComponentType<{ data: D }>;
  hideTopControls?: boolean;
  hideToolPanel?: boolean;
}
export interface CustomWorkbenchViewWithData extends CustomWorkbenchView {
  data: unknown;
}

export interface ToolWorkflowActions {
  handleToolSelect: (id: string) => void;
  handleToolSelectForced: (id: string) => void;
  handleBackToTools: () => void;
  handleReaderToggle: () => void;
  setLeftPanelView: (view: LeftPanelView) => void;
  setSearchQuery: (text: string) => void;
  setReaderMode: (flag: boolean) => void;
  setToolPanelMode: (mode: ToolPanelMode) => void;
  setPreviewFile: (file: File | null) => void;
  registerPreviewImport: (fn: (() => Promise<void> | void) | null) => void;
  registerToolReset: (id: string, fn: () => void) => void;
  resetTool: (id: string) => void;
  selectTool: (id: string) => void;
  clearToolSelection: () => void;
  toggleFavorite: (id: string) => void;
  isFavorite: (id: string) => boolean;
  registerCustomWorkbenchView: (view: CustomWorkbenchView) => void;
  unregisterCustomWorkbenchView: (id: string) => void;
  setCustomWorkbenchViewData: (id: string, data: unknown | ((current: unknown) => unknown)) => void;
  clearCustomWorkbenchViewData: (id: string) => void;
}

export interface ToolWorkflowData {
  toolRegistry: ToolRegistry;
  toolAvailability: ReturnType<typeof useToolAvailability>['toolAvailability'];
  favoriteTools: string[];
  recentTools: string[];
}

export interface ToolWorkflowContextValue extends ToolWorkflowState, ToolWorkflowActions, ToolWorkflowData {
  selectedToolKey: string | null;
  selectedTool: ToolRegistryEntry | null;
  filteredTools: ToolSearchResult<ToolRegistryEntry>[];
  customWorkbenchViews: CustomWorkbenchViewWithData[];
  toolResetFunctions: Record<string, () => void>;
}

// One context for the whole page, even when parts of the interface are loaded separately.
const SLOT = '__ToolWorkflowContext__';
const slotHolder = globalThis as unknown as Record<string, unknown>;
const ToolWorkflowContext = (slotHolder[SLOT] ??= createContext<ToolWorkflowContextValue | null>(null)) as React.Context<ToolWorkflowContextValue | null>;

const ToolWorkflowActionsContext = createContext<ToolWorkflowActions | null>(null);

/** Whether the tool may be chosen now: unknown availability counts as available; read and page editing always are. */
export function mayChoose(id: string, availability: Record<string, { available: boolean } | undefined>): boolean {
  if (id === 'read' || id === 'multiTool') return true;
  return availability[id]?.available !== false;
}

export function ToolWorkflowProvider({ children }: { children?: ReactNode }) {
  const location = useLocation();
  const { preferences, updatePreference } = usePreferences();
  const [state, dispatch] = useReducer(toolWorkflowReducer, undefined, () =>
    initialWorkflowState(location.pathname, preferences.defaultToolPanelMode),
  );
  const navigation = useNavigationState();
  const nav = useNavigationActions();
  const { allTools } = useToolRegistry();
  const { toolRegistry, toolAvailability } = useToolAvailability();
  const { loading: configLoading } = useAppConfig();

  const [favoriteTools, setFavoriteTools] = useState(() => readIdList(localStorage, FAVORITES_STORAGE_KEY));
  const [recentTools] = useState(() => readIdList(localStorage, RECENT_TOOLS_STORAGE_KEY));
  const [customViews, setCustomViews] = useState<CustomWorkbenchView[]>([]);
  const [customData, setCustomData] = useState<Record<string, unknown>>({});
  const resetFns = useRef<Record<string, () => void>>({});
  const previewImport = useRef<(() => Promise<void> | void) | null>(null);
  const startupToolRef = useRef<string | null>(null);

  const latest = useRef({ navigation, toolAvailability, allTools, favoriteTools, customViews });
  latest.current = { navigation, toolAvailability, allTools, favoriteTools, customViews };

  // The tool panel mode follows the preference when it changes elsewhere.
  useEffect(() => dispatch({ type: 'SET_TOOL_PANEL_MODE', payload: preferences.defaultToolPanelMode }), [preferences.defaultToolPanelMode]);

  const actions = useMemo<ToolWorkflowActions>(() => {
    const selectRule = (id: string, confirmed = false) => {
      const { navigation: n, allTools: tools } = latest.current;
      // Once the user confirmed leaving, the switch is not asked about a second time.
      const switchTo = (toolId: string | null, workbench: WorkbenchId) => {
        if (!confirmed) return nav.setToolAndWorkbench(toolId, workbench);
        nav.setSelectedTool(toolId);
        nav.restoreWorkbench(workbench);
      };
      const inCustomView = !isBaseWorkbench(n.workbench);
      if (id === 'read') {
        dispatch({ type: 'SET_READER_MODE', payload: true });
        switchTo('read', 'viewer');
      } else if (id === 'multiTool') {
        dispatch({ type: 'SET_READER_MODE', payload: false });
        dispatch({ type: 'SET_LEFT_PANEL_VIEW', payload: 'toolPicker' });
        switchTo('multiTool', inCustomView ? 'viewer' : 'pageEditor');
      } else {
        const tool = tools[id] ?? null;
        const target: WorkbenchId = inCustomView ? 'viewer' : (tool?.workbench ?? n.workbench);
        switchTo(tool ? id : null, target);
        dispatch({ type: 'SET_LEFT_PANEL_VIEW', payload: 'toolContent' });
        dispatch({ type: 'SET_READER_MODE', payload: false });
      }
      dispatch({ type: 'SET_SEARCH_QUERY', payload: '' });
    };
    const handleToolSelect = (id: string, confirmed = false) => {
      const { navigation: n, toolAvailability: availability } = latest.current;
      if (!mayChoose(id, availability)) return;
      if (!confirmed && nav.isUnsaved() && n.selectedTool !== null && n.selectedTool !== id) {
        nav.requestNavigation(() => handleToolSelect(id, true));
        return;
      }
      const importPreview = previewImport.current;
      if (importPreview) {
        previewImport.current = null;
        void Promise.resolve(importPreview()).finally(() => handleToolSelect(id, confirmed));
        return;
      }
      selectRule(id, confirmed);
    };
    return {
      handleToolSelect: (id) => handleToolSelect(id),
      handleToolSelectForced: (id) => selectRule(id),
      handleBackToTools: () =>
        nav.requestNavigation(() => {
          dispatch({ type: 'SET_LEFT_PANEL_VIEW', payload: 'toolPicker' });
          dispatch({ type: 'SET_READER_MODE', payload: false });
          nav.setSelectedTool(null);
        }),
      handleReaderToggle: () => dispatch({ type: 'SET_READER_MODE', payload: true }),
      setLeftPanelView: (view) => dispatch({ type: 'SET_LEFT_PANEL_VIEW', payload: view }),
      setSearchQuery: (text) => dispatch({ type: 'SET_SEARCH_QUERY', payload: text }),
      setReaderMode: (flag) => {
        if (flag) nav.setWorkbench('viewer');
        dispatch({ type: 'SET_READER_MODE', payload: flag });
      },
      setToolPanelMode: (mode) => {
        dispatch({ type: 'SET_TOOL_PANEL_MODE', payload: mode });
        updatePreference('defaultToolPanelMode', mode);
        updatePreference('hasSelectedToolPanelMode', true);
      },
      setPreviewFile: (file) => {
        dispatch({ type: 'SET_PREVIEW_FILE', payload: file });
        if (file) nav.setWorkbench('viewer');
      },
      registerPreviewImport: (fn) => {
        previewImport.current = fn;
      },
      registerToolReset: (id, fn) => {
        resetFns.current[id] = fn;
      },
      resetTool: (id) => resetFns.current[id]?.(),
      selectTool: (id) => nav.setSelectedTool(id),
      clearToolSelection: () => nav.setSelectedTool(null),
      toggleFavorite: (id) => {
        const next = toggledFavorites(latest.current.favoriteTools, id);
        latest.current.favoriteTools = next;
        localStorage.setItem(FAVORITES_STORAGE_KEY, JSON.stringify(next));
        setFavoriteTools(next);
      },
      isFavorite: (id) => latest.current.favoriteTools.includes(id),
      registerCustomWorkbenchView: (view) => setCustomViews((views) => [...views.filter((v) => v.id !== view.id), view]),
      unregisterCustomWorkbenchView: (id) => {
        const view = latest.current.customViews.find((v) => v.id === id);
        setCustomViews((views) => views.filter((v) => v.id !== id));
        setCustomData(({ [id]: _dropped, ...rest }) => rest);
        if (view && latest.current.navigation.workbench === view.workbenchId) nav.restoreWorkbench('viewer');
      },
      setCustomWorkbenchViewData: (id, data) =>
        setCustomData((all) => ({ ...all, [id]: typeof data === 'function' ? (data as (c: unknown) => unknown)(all[id] ?? null) : data })),
      clearCustomWorkbenchViewData: (id) => setCustomData(({ [id]: _dropped, ...rest }) => rest),
    };
  }, [nav, updatePreference]);

  // A shown custom view without registration or data gives way to the viewer, unless a switch is waiting.
  useEffect(() => {
    const shown = navigation.workbench;
    if (isBaseWorkbench(shown) || navigation.pendingNavigation || navigation.showNavigationWarning) return;
    const view = customViews.find((v) => v.workbenchId === shown);
    if (!view || customData[view.id] == null) nav.restoreWorkbench('viewer');
  }, [navigation.workbench, navigation.pendingNavigation, navigation.showNavigationWarning, customViews, customData, nav]);

  // Start-up view: once per page load, not on a reload, only at "/".
  useEffect(() => {
    const reload = (performance.getEntriesByType?.('navigation')[0] as PerformanceNavigationTiming | undefined)?.type === 'reload';
    if (reload || location.pathname !== '/') return;
    if (preferences.defaultStartupView === 'read') dispatch({ type: 'SET_READER_MODE', payload: true });
    else if (preferences.defaultStartupView === 'automate') {
      startupToolRef.current = 'automate';
      actions.handleToolSelect('automate');
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useToolUrlSync({
    selectedToolKey: navigation.selectedTool,
    handleToolSelect: actions.handleToolSelect,
    clearToolSelection: () => {
      nav.setSelectedTool(null);
      dispatch({ type: 'SET_LEFT_PANEL_VIEW', payload: 'toolPicker' });
    },
    allTools,
    ready: !configLoading,
    startupToolRef,
  });

  const filteredTools = useMemo(() => searchTools(toolRegistry, state.searchQuery), [toolRegistry, state.searchQuery]);
  const customWorkbenchViews = useMemo(
    () => customViews.map((v) => ({ ...v, data: customData[v.id] ?? null })),
    [customViews, customData],
  );

  const value = useMemo<ToolWorkflowContextValue>(
    () => ({
      ...state,
      ...actions,
      selectedToolKey: navigation.selectedTool,
      selectedTool: navigation.selectedTool ? (toolRegistry[navigation.selectedTool] ?? null) : null,
      toolRegistry,
      toolAvailability,
      filteredTools,
      favoriteTools,
      recentTools,
      customWorkbenchViews,
      toolResetFunctions: resetFns.current,
    }),
    [state, actions, navigation.selectedTool, toolRegistry, toolAvailability, filteredTools, favoriteTools, recentTools, customWorkbenchViews],
  );

  return (
    <ToolWorkflowActionsContext.Provider value={actions}>
      <ToolWorkflowContext.Provider value={value}>{children}</ToolWorkflowContext.Provider>
    </ToolWorkflowActionsContext.Provider>
  );
}

export function useToolWorkflow(): ToolWorkflowContextValue {
  const value = useContext(ToolWorkflowContext);
  if (!value) {
    console.error('ToolWorkflowContext not found. Current stack:', new Error().stack);
    throw new Error('useToolWorkflow must be used within a ToolWorkflowProvider');
  }
  return value;
}

/** The actions, or null outside the provider (for parts that also render without a workbench). */
export function useToolWorkflowActionsOptional(): ToolWorkflowActions | null {
  return useContext(ToolWorkflowActionsContext);
}

/** The actions alone; their identity is stable for the provider's life. */
export function useToolWorkflowActions(): ToolWorkflowActions {
  const actions = useContext(ToolWorkflowActionsContext);
  if (!actions) throw new Error('useToolWorkflow must be used within a ToolWorkflowProvider');
  return actions;
}

export function useToolWorkflowData(): ToolWorkflowData {
  const { toolRegistry, toolAvailability, favoriteTools, recentTools } = useToolWorkflow();
  return { toolRegistry, toolAvailability, favoriteTools, recentTools };
}
