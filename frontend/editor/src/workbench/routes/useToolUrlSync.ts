import { useEffect, useRef, type RefObject } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { resolveToolRoute, toolRoutePath } from './toolRoutes';

export interface ToolUrlSyncOptions {
  selectedToolKey: string | null;
  /** Selects a tool with every check (availability, unsaved work). */
  handleToolSelect: (id: string) => void;
  /** Clears the tool and shows the tool list, without the unsaved-changes check. */
  clearToolSelection: () => void;
  allTools: Record<string, unknown>;
  enabled?: boolean;
  /** The application configuration has loaded (the first sync waits for it). */
  ready: boolean;
  /** The tool the start-up view chose; its address is not written. */
  startupToolRef?: RefObject<string | null>;
}

/** Keeps the address bar and the selected tool in step, in both directions. */
export function useToolUrlSync({
  selectedToolKey,
  handleToolSelect,
  clearToolSelection,
  allTools,
  enabled = true,
  ready,
  startupToolRef,
}: ToolUrlSyncOptions) {
  const location = useLocation();
  const navigate = useNavigate();
  const firstSyncDone = useRef(false);
  const syncedPath = useRef<string | null>(null);
  const lastWrittenTool = useRef<string | null>(selectedToolKey);
  const latest = useRef({ selectedToolKey, handleToolSelect, clearToolSelection, allTools });
  latest.current = { selectedToolKey, handleToolSelect, clearToolSelection, allTools };

  // Address to tool: once at start (after the configuration loaded), then on every address change.
  useEffect(() => {
    if (!enabled || !ready) return;
    const address = location.pathname + location.search;
    const { selectedToolKey: selected, allTools: tools } = latest.current;
    if (!firstSyncDone.current) {
      firstSyncDone.current = true;
      syncedPath.current = address;
      const tool = resolveToolRoute(tools, location);
      if (tool && tool !== selected) latest.current.handleToolSelect(tool);
      return;
    }
    if (syncedPath.current === address) return;
    syncedPath.current = address;
    // The reader's address belongs to reader mode, not to a tool.
    if (location.pathname.startsWith('/reader')) return;
    // A tool change whose own navigation is still pending is not undone by the old address.
    if (lastWrittenTool.current !== selected) return;
    const tool = resolveToolRoute(tools, location);
    if (tool === selected) return;
    if (tool) latest.current.handleToolSelect(tool);
    else latest.current.clearToolSelection();
  }, [enabled, ready, location]);

  // Tool to address.
  useEffect(() => {
    if (selectedToolKey === lastWrittenTool.current) return;
    if (!enabled || !firstSyncDone.current) {
      lastWrittenTool.current = selectedToolKey;
      return;
    }
    const startupTool = startupToolRef?.current ?? null;
    if (startupTool && selectedToolKey !== startupTool) {
      (startupToolRef as { current: string | null }).current = null;
    }
    // The reader tool's address is reader mode's "/reader", written by the workbench page.
    if (selectedToolKey === 'read') {
      lastWrittenTool.current = selectedToolKey;
      return;
    }
    if (selectedToolKey && selectedToolKey !== startupTool) {
      const target = toolRoutePath(selectedToolKey, location, latest.current.allTools);
      if (target) {
        syncedPath.current = target;
        navigate(target);
      }
    } else if (!selectedToolKey && resolveToolRoute(latest.current.allTools, location)) {
      const target = toolRoutePath(null, location);
      if (target) {
        syncedPath.current = target;
        navigate(target);
      }
    }
    lastWrittenTool.current = selectedToolKey;
    // Only a change of the selected tool writes the address.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [selectedToolKey, enabled]);
}
