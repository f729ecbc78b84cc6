/** Session key naming the tool whose result preview is open, so that closing the preview returns to that tool. */
export const PREVIOUS_MODE_KEY = 'previousMode';

/** The five built-in workbench views. */
export const BASE_WORKBENCHES = ['viewer', 'pageEditor', 'fileEditor', 'myFiles', 'signing'] as const;
export type BaseWorkbench = (typeof BASE_WORKBENCHES)[number];
export type CustomWorkbenchId = `custom:${string}`;
export type WorkbenchId = BaseWorkbench | CustomWorkbenchId;

export const isBaseWorkbench = (id: string): id is BaseWorkbench => (BASE_WORKBENCHES as readonly string[]).includes(id);
export const isCustomWorkbench = (id: string): id is CustomWorkbenchId => id.startsWith('custom:');

export interface NavigationState {
  workbench: WorkbenchId;
  selectedTool: string | null;
  hasUnsavedChanges: boolean;
  pendingNavigation: (() => void) | null;
  showNavigationWarning: boolean;
}

export const initialNavigationState: NavigationState = {
  workbench: 'viewer',
  selectedTool: null,
  hasUnsavedChanges: false,
  pendingNavigation: null,
  showNavigationWarning: false,
};

export type NavigationAction =
  | { type: 'SET_WORKBENCH'; workbench: WorkbenchId }
  | { type: 'SET_SELECTED_TOOL'; toolId: string | null }
  | { type: 'SET_TOOL_AND_WORKBENCH'; toolId: string | null; workbench: WorkbenchId }
  | { type: 'SET_UNSAVED_CHANGES'; hasChanges: boolean }
  | { type: 'SET_PENDING_NAVIGATION'; navigation: (() => void) | null }
  | { type: 'SHOW_NAVIGATION_WARNING'; show: boolean };

export function navigationReducer(state: NavigationState, action: NavigationAction): NavigationState {
  switch (action.type) {
    case 'SET_WORKBENCH':
      return { ...state, workbench: action.workbench };
    case 'SET_SELECTED_TOOL':
      return { ...state, selectedTool: action.toolId };
    case 'SET_TOOL_AND_WORKBENCH':
      return { ...state, selectedTool: action.toolId, workbench: action.workbench };
    case 'SET_UNSAVED_CHANGES':
      return { ...state, hasUnsavedChanges: action.hasChanges };
    case 'SET_PENDING_NAVIGATION':
      return { ...state, pendingNavigation: action.navigation };
    case 'SHOW_NAVIGATION_WARNING':
      return { ...state, showNavigationWarning: action.show };
    default:
      return state;
  }
}

/**
 * Whether a switch from `current` to `target` must wait for the user's answer. Leaving the file editor or the
 * Files page never waits; the page editor waits for any other view; the viewer, the signing workspace and custom
 * views wait for any view other than themselves.
 */
export function mustHoldBack(current: WorkbenchId, target: WorkbenchId, unsaved: boolean): boolean {
  if (!unsaved || current === target) return false;
  return current === 'pageEditor' || current === 'viewer' || current === 'signing' || isCustomWorkbench(current);
}

/** What the navigation-level tool choice selects, or the deferred-free plan for it. */
export function planToolChoice(
  id: string,
  current: WorkbenchId,
  lookup: (id: string) => { workbench?: WorkbenchId } | null,
): { toolId: string | null; workbench: WorkbenchId } {
  if (id === 'allTools' || id === 'read' || id === 'view-pdf') return { toolId: null, workbench: 'viewer' };
  const tool = lookup(id);
  if (!tool) return { toolId: null, workbench: current };
  return { toolId: id, workbench: tool.workbench ?? current };
}
