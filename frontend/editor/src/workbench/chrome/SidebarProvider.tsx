import { createContext, useCallback, useContext, useMemo, useRef, type ReactNode, type RefObject } from 'react';
import { useNavigationActions, useNavigationState } from '../navigation/NavigationContext';
import { useToolWorkflow } from '../workflow/ToolWorkflowContext';

export type WorkbenchView = 'viewer' | 'pageEditor' | 'fileEditor' | 'myFiles' | 'signing' | `custom:${string}`;
export type LeftPanelView = 'toolPicker' | 'toolContent';

export interface SidebarValue {
  quickAccessRef: RefObject<HTMLDivElement | null>;
  toolPanelRef: RefObject<HTMLDivElement | null>;
  leftPanelView: LeftPanelView;
  readerMode: boolean;
  /** The selected tool and the shown view, as the navigation and tool-workflow state hold them. */
  selectedToolId: string | null;
  workbench: WorkbenchView;
  selectTool: (id: string) => void;
  backToTools: () => void;
  setWorkbench: (view: WorkbenchView) => void;
  setReaderMode: (value: boolean) => void;
}

const SidebarContext = createContext<SidebarValue | null>(null);

/** Element references of the rail and tool panel, and the chrome's view of the selected tool and view. */
export function SidebarProvider({ children }: { children?: ReactNode }) {
  const quickAccessRef = useRef<HTMLDivElement | null>(null);
  const toolPanelRef = useRef<HTMLDivElement | null>(null);
  const { workbench } = useNavigationState();
  const { setWorkbench: setNavigationWorkbench } = useNavigationActions();
  const workflow = useToolWorkflow();
  const { selectedToolKey, readerMode, leftPanelView, handleToolSelect, handleBackToTools, setReaderMode } = workflow;
  const selectTool = useCallback((id: string) => handleToolSelect(id), [handleToolSelect]);
  const backToTools = useCallback(() => handleBackToTools(), [handleBackToTools]);
  const setWorkbench = useCallback((view: WorkbenchView) => setNavigationWorkbench(view), [setNavigationWorkbench]);
  const value = useMemo<SidebarValue>(
    () => ({
      quickAccessRef,
      toolPanelRef,
      leftPanelView,
      readerMode,
      selectedToolId: selectedToolKey,
      workbench: workbench as WorkbenchView,
      selectTool,
      backToTools,
      setWorkbench,
      setReaderMode,
    }),
    [leftPanelView, readerMode, selectedToolKey, workbench, selectTool, backToTools, setWorkbench, setReaderMode],
  );
  return <SidebarContext.Provider value={value}>{children}</SidebarContext.Provider>;
}

export function useSidebarContext(): SidebarValue {
  const value = useContext(SidebarContext);
  if (!value) throw new Error('useSidebarContext must be used within SidebarProvider');
  return value;
}
