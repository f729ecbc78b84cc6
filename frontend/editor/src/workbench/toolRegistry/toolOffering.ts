// The tool registry as the review step's suggestions need it, when a registry is mounted.
import { createContext, useContext } from 'react';
import type { ToolRegistry } from './buildToolRegistry';

export interface ToolOffering {
  allTools: ToolRegistry;
  /** Shown, not "coming soon" and available on this server. */
  isOffered(id: string): boolean;
  selectTool?(id: string): void;
}

export const ToolOfferingContext = createContext<ToolOffering | null>(null);

export const useOptionalToolAvailability = () => useContext(ToolOfferingContext);
