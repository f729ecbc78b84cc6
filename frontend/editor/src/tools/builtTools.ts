// The tools whose panels and run settings are part of this build. Every other registered tool is
// listed as not yet available.
import { lazy } from 'react';
import type { BuiltTools } from '../workbench/toolRegistry/buildToolRegistry';
import { compressOperationConfig } from './compress/compressOperation';
import {
  flattenOperationConfig,
  removeCertSignOperationConfig,
  replaceColorOperationConfig,
  sanitizeOperationConfig,
  watermarkOperationConfig,
} from './content/contentOperations';
import { ocrOperationConfig } from './ocr/ocrOperation';
import { addPasswordOperationConfig, changePermissionsOperationConfig, removePasswordOperationConfig } from './security/securityOperations';
import { stampOperationConfig } from './stamp/stampOperation';
import { adjustContrastOperationConfig } from './adjustContrast/adjustContrastOperation';
import { addAttachmentsOperationConfig } from './attachments/addAttachmentsOperation';
import { autoRotateOperationConfig } from './autoRotate/autoRotateOperation';
import { convertOperationConfig } from './convert/convertOperation';
import { extractPagesOperationConfig } from './extractPages/extractPagesOperation';
import { removeAnnotationsOperationConfig } from './removeAnnotations/removeAnnotationsOperation';

const security = () => import('./security/SecurityPanels');
const securitySettings = () => import('./security/SecuritySettings');
const content = () => import('./content/ContentPanels');
const contentSettings = () => import('./content/ContentSettings');

export const builtTools: BuiltTools = {
  panels: {
    compress: lazy(() => import('./compress/CompressPanel')),
    addPassword: lazy(() => security().then((m) => ({ default: m.AddPasswordPanel }))),
    changePermissions: lazy(() => security().then((m) => ({ default: m.ChangePermissionsPanel }))),
    removePassword: lazy(() => security().then((m) => ({ default: m.RemovePasswordPanel }))),
    sanitize: lazy(() => content().then((m) => ({ default: m.SanitizePanel }))),
    watermark: lazy(() => content().then((m) => ({ default: m.WatermarkPanel }))),
    replaceColor: lazy(() => content().then((m) => ({ default: m.ReplaceColorPanel }))),
    flatten: lazy(() => content().then((m) => ({ default: m.FlattenPanel }))),
    removeCertSign: lazy(() => content().then((m) => ({ default: m.RemoveCertSignPanel }))),
    addStamp: lazy(() => import('./stamp/StampPanel')),
    ocr: lazy(() => import('./ocr/OcrPanel')),
    adjustContrast: lazy(() => import('./adjustContrast/AdjustContrastPanel')),
    removeAnnotations: lazy(() => import('./removeAnnotations/RemoveAnnotationsPanel')),
    autoRotate: lazy(() => import('./autoRotate/AutoRotatePanel')),
    extractPages: lazy(() => import('./extractPages/ExtractPagesPanel')),
    addAttachments: lazy(() => import('./attachments/AttachmentManagerPanel')),
    convert: lazy(() => import('./convert/ConvertPanel')),
  },
  operationConfigs: {
    compress: compressOperationConfig,
    addPassword: addPasswordOperationConfig,
    changePermissions: changePermissionsOperationConfig,
    removePassword: removePasswordOperationConfig,
    sanitize: sanitizeOperationConfig,
    watermark: watermarkOperationConfig,
    replaceColor: replaceColorOperationConfig,
    flatten: flattenOperationConfig,
    removeCertSign: removeCertSignOperationConfig,
    addStamp: stampOperationConfig,
    ocr: ocrOperationConfig,
    adjustContrast: adjustContrastOperationConfig,
    removeAnnotations: removeAnnotationsOperationConfig,
    autoRotate: autoRotateOperationConfig,
    extractPages: extractPagesOperationConfig,
    addAttachments: addAttachmentsOperationConfig,
    convert: convertOperationConfig,
  },
  automationSettings: {
    compress: lazy(() => import('./compress/CompressSettings')),
    addPassword: lazy(() => securitySettings().then((m) => ({ default: m.AddPasswordSettings }))),
    changePermissions: lazy(() => securitySettings().then((m) => ({ default: m.ChangePermissionsSettings }))),
    removePassword: lazy(() => securitySettings().then((m) => ({ default: m.RemovePasswordSettings }))),
    sanitize: lazy(() => contentSettings().then((m) => ({ default: m.SanitizeSettings }))),
    watermark: lazy(() => contentSettings().then((m) => ({ default: m.WatermarkSettings }))),
    replaceColor: lazy(() => contentSettings().then((m) => ({ default: m.ReplaceColorSettings }))),
    flatten: lazy(() => contentSettings().then((m) => ({ default: m.FlattenSettings }))),
    addStamp: lazy(() => import('./stamp/StampSettings')),
    ocr: lazy(() => import('./ocr/OcrSettings')),
    adjustContrast: lazy(() => import('./adjustContrast/AdjustContrastSettings')),
    autoRotate: lazy(() => import('./autoRotate/AutoRotateSettings')),
    extractPages: lazy(() => import('./extractPages/ExtractPagesSettings')),
    addAttachments: lazy(() => import('./attachments/AddAttachmentsSettings')),
    convert: lazy(() => import('./convert/ConvertAutomationSettings')),
  },
};
