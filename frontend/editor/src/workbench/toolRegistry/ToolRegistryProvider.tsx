import { createContext, useContext, useMemo, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { buildToolRegistry, type BuiltTools, type ToolRegistryEntry, type ToolRegistryGroups } from './buildToolRegistry';

export interface ToolRegistryValue extends ToolRegistryGroups {
  getToolById(id: string | null | undefined): ToolRegistryEntry | null;
}

const ToolRegistryContext = createContext<ToolRegistryValue | null>(null);

/**
 * The table of every tool, rebuilt when the language changes. The app's composition root hands in the built tools;
 * the workbench itself knows only the catalogue.
 */
export function ToolRegistryProvider({ children, tools }: { children?: ReactNode; tools: BuiltTools }) {
  const { t, i18n } = useTranslation();
  const language = i18n.language;
  const value = useMemo<ToolRegistryValue>(() => {
    const groups = buildToolRegistry(t, tools);
    return { ...groups, getToolById: (id) => (id ? (groups.allTools[id] ?? null) : null) };
    // The texts follow the language; `t` itself may keep its identity across a change.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [t, language, tools]);
  return <ToolRegistryContext.Provider value={value}>{children}</ToolRegistryContext.Provider>;
}

export function useToolRegistry(): ToolRegistryValue {
  const value = useContext(ToolRegistryContext);
  if (!value) throw new Error('useToolRegistry must be used within a ToolRegistryProvider');
  return value;
}
