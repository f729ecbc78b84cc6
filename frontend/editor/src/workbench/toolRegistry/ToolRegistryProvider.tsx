import { createContext, use, useCallback, useContext, useMemo, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { buildToolRegistry, type BuiltTools, type ToolRegistryEntry, type ToolRegistryGroups, type ToolRunConfig } from './buildToolRegistry';

export interface ToolRegistryValue extends ToolRegistryGroups {
  getToolById(id: string | null | undefined): ToolRegistryEntry | null;
  /** The entries carry their run configurations (`operationConfig`). */
  runConfigsLoaded: boolean;
  /** Loads the run configurations once; the registry is rebuilt with them before the promise settles. */
  loadRunConfigs(): Promise<void>;
}

const ToolRegistryContext = createContext<ToolRegistryValue | null>(null);

/**
 * The table of every tool, rebuilt when the language changes. The app's composition root hands in the built tools;
 * the workbench itself knows only the catalogue. The names, icons, texts and categories are there at once; the run
 * configurations load when a panel asks for them (useToolRunConfigs).
 */
export function ToolRegistryProvider({ children, tools }: { children?: ReactNode; tools: BuiltTools }) {
  const { t, i18n } = useTranslation();
  const language = i18n.language;
  const [runConfigs, setRunConfigs] = useState<{ tools: BuiltTools; configs: Record<string, ToolRunConfig> } | null>(null);
  const loading = useRef<{ tools: BuiltTools; promise: Promise<void> } | null>(null);
  const loadRunConfigs = useCallback(() => {
    if (loading.current?.tools !== tools) {
      const promise = tools.loadOperationConfigs().then((configs) => setRunConfigs({ tools, configs }));
      // A failed load (e.g. a chunk that did not arrive) may be retried.
      promise.catch(() => {
        if (loading.current?.promise === promise) loading.current = null;
      });
      loading.current = { tools, promise };
    }
    return loading.current.promise;
  }, [tools]);
  const configs = runConfigs?.tools === tools ? runConfigs.configs : null;
  const value = useMemo<ToolRegistryValue>(() => {
    const groups = buildToolRegistry(t, tools, configs ?? {});
    return { ...groups, getToolById: (id) => (id ? (groups.allTools[id] ?? null) : null), runConfigsLoaded: configs !== null, loadRunConfigs };
    // The texts follow the language; `t` itself may keep its identity across a change.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [t, language, tools, configs, loadRunConfigs]);
  return <ToolRegistryContext.Provider value={value}>{children}</ToolRegistryContext.Provider>;
}

export function useToolRegistry(): ToolRegistryValue {
  const value = useContext(ToolRegistryContext);
  if (!value) throw new Error('useToolRegistry must be used within a ToolRegistryProvider');
  return value;
}

/**
 * The registry with the tools' run configurations: suspends (to the nearest Suspense, e.g. the tool panel's) until
 * they are loaded.
 */
export function useToolRegistryWithRunConfigs(): ToolRegistryValue {
  const registry = useToolRegistry();
  if (!registry.runConfigsLoaded) use(registry.loadRunConfigs());
  return registry;
}
