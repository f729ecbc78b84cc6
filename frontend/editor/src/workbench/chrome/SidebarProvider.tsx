import { createContext, useCallback, useContext, useMemo, useRef, useState, type ReactNode, type RefObject } from 'react';

export type WorkbenchView = 'viewer' | 'pageEditor' | 'fileEditor' | 'myFiles' | 'signing' | `custom:${string}`;
export type LeftPanelView = 'toolPicker' | 'toolContent';

export interface SidebarValue {
  quickAccessRef: RefObject<HTMLDivElement | null>;
  toolPanelRef: RefObject<HTMLDivElement | null>;
  leftPanelView: LeftPanelView;
  readerMode: boolean;
  /** The selected tool and the shown view. Held here until the workflow and navigation state own them. */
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
  const [selectedToolId, setSelectedToolId] = useState<string | null>(null);
  const [workbench, setWorkbench] = useState<WorkbenchView>('viewer');
  const [readerMode, setReaderMode] = useState(false);
  const selectTool = useCallback((id: string) => {
    setSelectedToolId(id);
    setReaderMode(false);
  }, []);
  const backToTools = useCallback(() => setSelectedToolId(null), []);
  const value = useMemo<SidebarValue>(
    () => ({
      quickAccessRef,
      toolPanelRef,
      leftPanelView: selectedToolId ? 'toolContent' : 'toolPicker',
      readerMode,
      selectedToolId,
      workbench,
      selectTool,
      backToTools,
      setWorkbench,
      setReaderMode,
    }),
    [readerMode, selectedToolId, workbench, selectTool, backToTools],
  );
  return <SidebarContext.Provider value={value}>{children}</SidebarContext.Provider>;
}

export function useSidebarContext(): SidebarValue {
  const value = useContext(SidebarContext);
  if (!value) throw new Error('useSidebarContext must be used within SidebarProvider');
  return value;
}
