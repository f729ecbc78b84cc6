// The workbench's answers to what the document model and the tool framework ask of it: which files the user is
// looking at, the view and active file the session restore saves, and the tools to suggest after a run. What the
// tool runner does with its results is installed by the tools' own bridge (tools/operation/ToolRunnerBridge).
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { FileViewScopeContext, SessionNavigationContext, type FileViewScope, type SessionNavigation } from '../documents';
import { ToolOfferingContext, type ToolOffering } from './toolRegistry/toolOffering';
import { useViewer } from '../viewer/context';
import { useNavigationActions, useNavigationState } from './navigation/NavigationContext';
import type { WorkbenchId } from './navigation/navigationState';
import { toolDisplayState } from './toolRegistry/toolAvailability';
import { useToolRegistry } from './toolRegistry/ToolRegistryProvider';
import { useToolWorkflow } from './workflow/ToolWorkflowContext';

/** Tells the session restore's listeners whenever the view or the active file changes. */
function useSessionNavigation(): SessionNavigation {
  const { workbench } = useNavigationState();
  const nav = useNavigationActions();
  const { activeFileId, setActiveFileId } = useViewer();
  const latest = useRef({ workbench, activeFileId, nav, setActiveFileId });
  latest.current = { workbench, activeFileId, nav, setActiveFileId };
  const [listeners] = useState(() => new Set<() => void>());
  const [session] = useState<SessionNavigation>(() => ({
    getWorkbench: () => latest.current.workbench,
    // The restore brings back what the user left; it does not ask about unsaved work that cannot exist yet.
    setWorkbench: (view) => latest.current.nav.restoreWorkbench(view as WorkbenchId),
    getActiveFileId: () => latest.current.activeFileId,
    setActiveFileId: (id) => latest.current.setActiveFileId(id),
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  }));
  useEffect(() => {
    for (const listener of [...listeners]) listener();
  }, [workbench, activeFileId, listeners]);
  return session;
}

function useToolOffering(): ToolOffering {
  const { allTools } = useToolRegistry();
  const { toolRegistry, toolAvailability, handleToolSelect } = useToolWorkflow();
  return useMemo(
    () => ({
      allTools,
      isOffered: (id) => {
        const tool = toolRegistry[id];
        return !!tool && toolDisplayState(id, tool, toolAvailability[id]) === null;
      },
      selectTool: handleToolSelect,
    }),
    [allTools, toolRegistry, toolAvailability, handleToolSelect],
  );
}

/** Mounted inside the navigation, viewer and tool workflow providers, around the page content. */
export function WorkbenchBridges({ children }: { children?: ReactNode }) {
  const { workbench } = useNavigationState();
  const { activeFileIndex } = useViewer();
  const scope = useMemo<FileViewScope>(() => ({ inViewer: workbench === 'viewer', activeFileIndex }), [workbench, activeFileIndex]);
  const session = useSessionNavigation();
  const offering = useToolOffering();
  return (
    <FileViewScopeContext.Provider value={scope}>
      <SessionNavigationContext.Provider value={session}>
        <ToolOfferingContext.Provider value={offering}>{children}</ToolOfferingContext.Provider>
      </SessionNavigationContext.Provider>
    </FileViewScopeContext.Provider>
  );
}
