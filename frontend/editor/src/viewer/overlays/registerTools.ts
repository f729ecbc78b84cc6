import { ANNOTATION_TOOLS, matchScore, type ViewerAnnotationTool } from './annotationTools';

/** The part of the engine's annotation capability tool registration uses. */
export interface ToolRegistryLike {
  getTool(id: string): unknown;
  addTool(tool: Record<string, unknown>): void;
  setToolDefaults(id: string, patch: Record<string, unknown>): void;
}

type EngineTool = Record<string, unknown> & {
  interaction?: Record<string, unknown>;
  behavior?: Record<string, unknown>;
};

function behaviourOf(tool: ViewerAnnotationTool, base: EngineTool): Record<string, unknown> {
  const behavior: Record<string, unknown> = { ...(base.behavior ?? {}), selectAfterCreate: true };
  if (tool.after === 'keeps') behavior.deactivateToolAfterCreate = false;
  else if (tool.after === 'deactivates') behavior.deactivateToolAfterCreate = true;
  else delete behavior.deactivateToolAfterCreate;
  // A text box or note placed on the page takes what is typed next.
  if (tool.base === 'freeText') behavior.editAfterCreate = true;
  return behavior;
}

/** One of our tools as an engine tool, built on the engine tool of the same kind. */
export function engineToolFor(tool: ViewerAnnotationTool, base: EngineTool): Record<string, unknown> {
  const next: Record<string, unknown> = {
    ...base,
    id: tool.id,
    name: tool.name,
    labelKey: undefined,
    matchScore: (annotation: Record<string, unknown>) => matchScore(tool.id, annotation),
    defaults: { ...((base.defaults as Record<string, unknown>) ?? {}), ...tool.defaults },
    behavior: behaviourOf(tool, base),
    interaction: { ...(base.interaction ?? {}), ...(tool.rotatable === false ? { isRotatable: false } : {}) },
  };
  if (tool.clickSize) next.clickBehavior = { ...((base.clickBehavior as object) ?? {}), enabled: true, defaultSize: tool.clickSize };
  if (tool.clickLength) next.clickBehavior = { ...((base.clickBehavior as object) ?? {}), enabled: true, defaultLength: tool.clickLength, defaultAngle: 0 };
  if (tool.base === 'freeText') {
    const contents = tool.defaults.contents as string;
    next.clickBehavior = {
      ...((base.clickBehavior as object) ?? {}),
      enabled: true,
      defaultContent: contents,
      ...(tool.clickSize ? { defaultSize: tool.clickSize } : {}),
    };
  }
  return next;
}

/**
 * Registers the viewer's annotation tools with the engine: a tool the engine lacks is added on the engine tool of
 * its kind; a tool it already has takes on our defaults. Answers the ids added.
 */
export function registerAnnotationTools(registry: ToolRegistryLike): string[] {
  const added: string[] = [];
  for (const tool of ANNOTATION_TOOLS) {
    const existing = registry.getTool(tool.id) as EngineTool | undefined;
    const base = registry.getTool(tool.base) as EngineTool | undefined;
    if (existing && tool.id === tool.base) {
      // The engine's own tool of this id: our defaults, behaviour and score on its handlers.
      registry.addTool(engineToolFor(tool, existing));
      continue;
    }
    if (existing || !base) continue;
    registry.addTool(engineToolFor(tool, base));
    added.push(tool.id);
  }
  return added;
}
