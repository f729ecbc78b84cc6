// The tools whose panels and run settings are part of this build. Every other registered tool is
// listed as not yet available.
import type { BuiltTools } from '../workbench/toolRegistry/buildToolRegistry';

export const builtTools: BuiltTools = {
  panels: {},
  operationConfigs: {},
  automationSettings: {},
};
