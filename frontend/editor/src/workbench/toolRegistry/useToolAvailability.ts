import { useCallback, useMemo } from 'react';
import { usePreferences } from '../../app/preferences/PreferencesProvider';
import type { ToolRegistry, ToolRegistryEntry } from './buildToolRegistry';
import { useEndpointsAvailability } from './endpointQueries';
import { ALL_TOOL_ENDPOINTS } from './toolCatalog';
import { computeToolAvailability, shownRegistry, type ToolAvailabilityMap } from './toolAvailability';
import { useToolRegistry } from './ToolRegistryProvider';

export interface ToolAvailabilityView {
  toolAvailability: ToolAvailabilityMap;
  /** The registry as shown to the user. */
  toolRegistry: ToolRegistry;
  getSelectedTool(id: string | null | undefined): ToolRegistryEntry | null;
}

export function useToolAvailability(): ToolAvailabilityView {
  const { allTools } = useToolRegistry();
  const { preferences } = usePreferences();
  const { data } = useEndpointsAvailability(ALL_TOOL_ENDPOINTS);
  const toolAvailability = useMemo(() => computeToolAvailability(allTools, data), [allTools, data]);
  const hide = preferences.hideUnavailableTools;
  const toolRegistry = useMemo(() => shownRegistry(allTools, toolAvailability, hide), [allTools, toolAvailability, hide]);
  const getSelectedTool = useCallback((id: string | null | undefined) => (id ? (toolRegistry[id] ?? null) : null), [toolRegistry]);
  return { toolAvailability, toolRegistry, getSelectedTool };
}
