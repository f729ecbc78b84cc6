// The tools whose panels and run settings are part of this build. Every other registered tool is
// listed as not yet available.
import { lazy } from 'react';
import type { BuiltTools } from '../workbench/toolRegistry/buildToolRegistry';
import { adjustContrastOperationConfig } from './adjustContrast/adjustContrastOperation';
import { addAttachmentsOperationConfig } from './attachments/addAttachmentsOperation';
import { autoRotateOperationConfig } from './autoRotate/autoRotateOperation';
import { compressOperationConfig } from './compress/compressOperation';
import { convertOperationConfig } from './convert/convertOperation';
import { extractPagesOperationConfig } from './extractPages/extractPagesOperation';
import { removeAnnotationsOperationConfig } from './removeAnnotations/removeAnnotationsOperation';

export const builtTools: BuiltTools = {
  panels: {
    compress: lazy(() => import('./compress/CompressPanel')),
    adjustContrast: lazy(() => import('./adjustContrast/AdjustContrastPanel')),
    removeAnnotations: lazy(() => import('./removeAnnotations/RemoveAnnotationsPanel')),
    autoRotate: lazy(() => import('./autoRotate/AutoRotatePanel')),
    extractPages: lazy(() => import('./extractPages/ExtractPagesPanel')),
    addAttachments: lazy(() => import('./attachments/AttachmentManagerPanel')),
    convert: lazy(() => import('./convert/ConvertPanel')),
  },
  operationConfigs: {
    compress: compressOperationConfig,
    adjustContrast: adjustContrastOperationConfig,
    removeAnnotations: removeAnnotationsOperationConfig,
    autoRotate: autoRotateOperationConfig,
    extractPages: extractPagesOperationConfig,
    addAttachments: addAttachmentsOperationConfig,
    convert: convertOperationConfig,
  },
  automationSettings: {
    compress: lazy(() => import('./compress/CompressSettings')),
    adjustContrast: lazy(() => import('./adjustContrast/AdjustContrastSettings')),
    autoRotate: lazy(() => import('./autoRotate/AutoRotateSettings')),
    extractPages: lazy(() => import('./extractPages/ExtractPagesSettings')),
    addAttachments: lazy(() => import('./attachments/AddAttachmentsSettings')),
    convert: lazy(() => import('./convert/ConvertAutomationSettings')),
  },
};
