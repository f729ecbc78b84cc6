// Builds the registry entries of every tool for the current language.
import type { ComponentType, LazyExoticComponent } from 'react';
import type { TFunction } from 'i18next';
import {
  CONVERT_SUPPORTED_FORMATS,
  DEV_API_LINK,
  HIDDEN_TOOL_IDS,
  LINK_TOOL_IDS,
  SUPER_TOOL_IDS,
  TOOL_CATALOG,
  type SubcategoryId,
  type ToolCatalogRow,
  type ToolCategoryId,
} from './toolCatalog';
import { autoFormDetectionUnavailable, FIXED_SYNONYMS, toolTexts } from './toolTexts';

/** Props every tool panel receives. */
export interface ToolPanelProps {
  onPreviewFile?: (file: File | null) => void;
  onComplete?: (files: File[]) => void;
  onError?: (message: string) => void;
}

export type ToolPanelComponent = LazyExoticComponent<ComponentType<ToolPanelProps>> | ComponentType<ToolPanelProps>;

/**
 * Types that the tools register by augmenting this interface (tools/builtTools.ts does): `operationConfig`, the type of
 * a tool's run configuration. The registry only carries those configurations from the built tools to what runs them.
 */
// eslint-disable-next-line @typescript-eslint/no-empty-object-type
export interface ToolRegistryTypes {}

/** A tool's run configuration as the tools registered its type. */
export type ToolRunConfig = ToolRegistryTypes extends { operationConfig: infer C } ? C : unknown;

/**
 * What the built tools bring: panels, run configurations and Automate panes, by tool id. The run configurations load
 * on demand (they carry the tools' request code, which the first view does not need).
 */
export interface BuiltTools {
  panels: Record<string, ToolPanelComponent>;
  loadOperationConfigs: () => Promise<Record<string, ToolRunConfig>>;
  automationSettings: Record<string, ComponentType<any>>; // eslint-disable-line @typescript-eslint/no-explicit-any
}

export interface ToolRegistryEntry {
  id: string;
  icon: string;
  name: string;
  description: string;
  /** The settings panel; null when the tool has none, or its panel is not part of this build yet. */
  component: ToolPanelComponent | null;
  /** The tool has a panel that this build does not include yet. */
  notBuilt: boolean;
  categoryId: ToolCategoryId;
  subcategoryId: SubcategoryId;
  maxFiles?: number;
  endpoints: string[];
  workbench?: 'pageEditor' | 'viewer';
  operationConfig?: ToolRunConfig;
  automationSettings: ComponentType<any> | null; // eslint-disable-line @typescript-eslint/no-explicit-any
  supportsAutomate: boolean;
  synonyms: string[];
  link?: string;
  supportedFormats?: readonly string[];
  hiddenFromToolList?: boolean;
  unavailableMessage?: string;
}

export type ToolRegistry = Record<string, ToolRegistryEntry>;

export function splitTags(text: string): string[] {
  return text
    .split(',')
    .map((part) => part.trim())
    .filter((part) => part !== '');
}

function synonymsOf(id: string, tags: string | undefined, t: TFunction): string[] {
  const fixed = FIXED_SYNONYMS[id];
  if (fixed) return [...fixed];
  try {
    if (tags !== undefined) return splitTags(tags);
    const key = `${id}.tags`;
    const own = t(key);
    return typeof own === 'string' && own !== key ? splitTags(own) : [];
  } catch (error) {
    console.error(`[Tags] Failed to get translated synonyms for tool ${id}:`, error);
    return [];
  }
}

function entryOf(row: ToolCatalogRow, t: TFunction, texts: ReturnType<typeof toolTexts>, built: BuiltTools, runConfigs: Record<string, ToolRunConfig>): ToolRegistryEntry {
  const text = texts[row.id];
  const panel = built.panels[row.id] ?? null;
  const entry: ToolRegistryEntry = {
    id: row.id,
    icon: row.icon,
    name: text.name,
    description: text.description,
    component: row.hasPanel ? panel : null,
    notBuilt: row.hasPanel && !panel,
    categoryId: row.categoryId,
    subcategoryId: row.subcategoryId,
    maxFiles: row.maxFiles,
    endpoints: [...row.endpoints],
    workbench: row.workbench,
    operationConfig: runConfigs[row.id],
    automationSettings: row.automate === 'pane' ? (built.automationSettings[row.id] ?? null) : null,
    supportsAutomate: row.automate !== 'no',
    synonyms: synonymsOf(row.id, text.tags, t),
  };
  if (row.id === 'devApi') entry.link = DEV_API_LINK;
  if (row.id === 'convert' || row.id === 'automate') entry.supportedFormats = CONVERT_SUPPORTED_FORMATS;
  if (HIDDEN_TOOL_IDS.includes(row.id)) entry.hiddenFromToolList = true;
  if (row.id === 'autoFormDetection') entry.unavailableMessage = autoFormDetectionUnavailable(t);
  return entry;
}

export interface ToolRegistryGroups {
  regularTools: ToolRegistry;
  superTools: ToolRegistry;
  linkTools: ToolRegistry;
  /** Regular tools in registry order, then the super tools, then the link tools. */
  allTools: ToolRegistry;
}

/** The registry; `runConfigs` are the built tools' run configurations once loaded (entries have none before). */
export function buildToolRegistry(t: TFunction, built: BuiltTools, runConfigs: Record<string, ToolRunConfig> = {}): ToolRegistryGroups {
  const texts = toolTexts(t);
  const regularTools: ToolRegistry = {};
  const superTools: ToolRegistry = {};
  const linkTools: ToolRegistry = {};
  for (const row of TOOL_CATALOG) {
    const entry = entryOf(row, t, texts, built, runConfigs);
    if (SUPER_TOOL_IDS.includes(row.id)) superTools[row.id] = entry;
    else if (LINK_TOOL_IDS.includes(row.id)) linkTools[row.id] = entry;
    else regularTools[row.id] = entry;
  }
  const allTools: ToolRegistry = { ...regularTools };
  for (const id of SUPER_TOOL_IDS) allTools[id] = superTools[id];
  for (const id of LINK_TOOL_IDS) allTools[id] = linkTools[id];
  return { regularTools, superTools, linkTools, allTools };
}
