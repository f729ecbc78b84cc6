// The tools whose panels and run settings are part of this build. Every other registered tool is
// listed as not yet available.
import { lazy } from 'react';
import type { BuiltTools } from '../workbench/toolRegistry/buildToolRegistry';
import { compressOperationConfig } from './compress/compressOperation';
import { convertOperationConfig } from './convert/convertOperation';

export const builtTools: BuiltTools = {
  panels: {
    compress: lazy(() => import('./compress/CompressPanel')),
    convert: lazy(() => import('./convert/ConvertPanel')),
  },
  operationConfigs: {
    compress: compressOperationConfig,
    convert: convertOperationConfig,
  },
  automationSettings: {
    compress: lazy(() => import('./compress/CompressSettings')),
    convert: lazy(() => import('./convert/ConvertAutomationSettings')),
  },
};
