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
  },
};
