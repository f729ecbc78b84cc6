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
import { mergeTool } from './merge/mergeTool';
import { splitTool } from './split/splitTool';
import { rotateTool } from './rotate/rotateTool';
import { cropTool } from './crop/cropTool';
import { reorganizePagesTool } from './reorganizePages/reorganizePagesTool';
import { removePagesTool } from './removePages/removePagesTool';
import { removeBlanksTool } from './removeBlanks/removeBlanksTool';
import { scalePagesTool } from './scalePages/scalePagesTool';
import { pageLayoutTool } from './pageLayout/pageLayoutTool';
import { bookletImpositionTool } from './bookletImposition/bookletImpositionTool';
import { pdfToSinglePageTool } from './pdfToSinglePage/pdfToSinglePageTool';
import { overlayPdfsTool } from './overlayPdfs/overlayPdfsTool';
import { addPageNumbersTool } from './addPageNumbers/addPageNumbersTool';
import { createPortfolioTool } from './createPortfolio/createPortfolioTool';
import { autoRenameTool } from './autoRename/autoRenameTool';
import { extractImagesTool } from './extractImages/extractImagesTool';
import { removeImageTool } from './removeImage/removeImageTool';
import { repairTool } from './repair/repairTool';
import { classifyTool } from './classify/classifyTool';
import { certSignOperationConfig, timestampPdfOperationConfig } from './certSign/certSignOperation';
import { unlockPDFFormsTool } from './unlockPDFForms/unlockPDFFormsTool';
import { autoFormDetectionTool } from './autoFormDetection/autoFormDetectionTool';
import { redactTool } from './redact/redactTool';
import { changeMetadataTool } from './changeMetadata/metadataTool';
import { editTocTool } from './editTableOfContents/tocTool';
import { scannerImageSplitTool } from './scannerImageSplit/scannerImageSplitTool';
import type { ToolOperationConfig } from './operation/toolOperationConfig';

// The registry carries the tools' run configurations under this type.
declare module '../workbench/toolRegistry/buildToolRegistry' {
  interface ToolRegistryTypes {
    operationConfig: ToolOperationConfig<any>; // eslint-disable-line @typescript-eslint/no-explicit-any
  }
}

const security = () => import('./security/SecurityPanels');
const stampTools = () => import('../signing/stamp/stampTools');
const securitySettings = () => import('./security/SecuritySettings');
const content = () => import('./content/ContentPanels');
const contentSettings = () => import('./content/ContentSettings');
const certSign = () => import('./certSign/CertSignPanels');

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
    merge: lazy(() => import('./merge/MergePanel')),
    split: lazy(() => import('./split/SplitPanel')),
    rotate: lazy(() => import('./rotate/RotatePanel')),
    crop: lazy(() => import('./crop/CropPanel')),
    reorganizePages: lazy(() => import('./reorganizePages/ReorganizePagesPanel')),
    removePages: lazy(() => import('./removePages/RemovePagesPanel')),
    removeBlanks: lazy(() => import('./removeBlanks/RemoveBlanksPanel')),
    scalePages: lazy(() => import('./scalePages/ScalePagesPanel')),
    pageLayout: lazy(() => import('./pageLayout/PageLayoutPanel')),
    bookletImposition: lazy(() => import('./bookletImposition/BookletImpositionPanel')),
    pdfToSinglePage: lazy(() => import('./pdfToSinglePage/PdfToSinglePagePanel')),
    overlayPdfs: lazy(() => import('./overlayPdfs/OverlayPdfsPanel')),
    addPageNumbers: lazy(() => import('./addPageNumbers/AddPageNumbersPanel')),
    createPortfolio: lazy(() => import('./createPortfolio/CreatePortfolioPanel')),
    autoRename: lazy(() => import('./autoRename/AutoRenamePanel')),
    extractImages: lazy(() => import('./extractImages/ExtractImagesPanel')),
    removeImage: lazy(() => import('./removeImage/RemoveImagePanel')),
    repair: lazy(() => import('./repair/RepairPanel')),
    scannerImageSplit: lazy(() => import('./scannerImageSplit/ScannerImageSplit')),
    sign: lazy(() => stampTools().then((m) => ({ default: m.SignTool }))),
    addText: lazy(() => stampTools().then((m) => ({ default: m.AddTextTool }))),
    addImage: lazy(() => stampTools().then((m) => ({ default: m.AddImageTool }))),
    automate: lazy(() => import('./automate/AutomatePanel')),
    certSign: lazy(() => certSign().then((m) => ({ default: m.CertSignPanel }))),
    timestampPdf: lazy(() => certSign().then((m) => ({ default: m.TimestampPdfPanel }))),
    validateSignature: lazy(() => import('./validateSignature/ValidateSignaturePanel')),
    unlockPDFForms: lazy(() => import('./unlockPDFForms/UnlockPDFFormsPanel')),
    autoFormDetection: lazy(() => import('./autoFormDetection/AutoFormDetectionPanel')),
    formFill: lazy(() => import('./formFill/FormFillPanel')),
    redact: lazy(() => import('./redact/RedactPanel')),
    changeMetadata: lazy(() => import('./changeMetadata/ChangeMetadataPanel')),
    editTableOfContents: lazy(() => import('./editTableOfContents/EditTableOfContentsPanel')),
    getPdfInfo: lazy(() => import('./getPdfInfo/GetPdfInfoPanel')),
    showJS: lazy(() => import('./showJS/ShowJSPanel')),
    annotate: lazy(() => import('../signing/annotation/AnnotationPanel')),
    compare: lazy(() => import('./compare/ComparePanel')),
    pdfTextEditor: lazy(() => import('../text-editor/screen/PdfTextEditorPanel')),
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
    merge: mergeTool.config,
    split: splitTool.config,
    rotate: rotateTool.config,
    crop: cropTool.config,
    reorganizePages: reorganizePagesTool.config,
    removePages: removePagesTool.config,
    removeBlanks: removeBlanksTool.config,
    scalePages: scalePagesTool.config,
    pageLayout: pageLayoutTool.config,
    bookletImposition: bookletImpositionTool.config,
    pdfToSinglePage: pdfToSinglePageTool.config,
    overlayPdfs: overlayPdfsTool.config,
    addPageNumbers: addPageNumbersTool.config,
    createPortfolio: createPortfolioTool.config,
    autoRename: autoRenameTool.config,
    extractImages: extractImagesTool.config,
    removeImage: removeImageTool.config,
    repair: repairTool.config,
    scannerImageSplit: scannerImageSplitTool.config,
    classify: classifyTool.config,
    certSign: certSignOperationConfig,
    timestampPdf: timestampPdfOperationConfig,
    unlockPDFForms: unlockPDFFormsTool.config,
    autoFormDetection: autoFormDetectionTool.config,
    redact: redactTool.config,
    changeMetadata: changeMetadataTool.config,
    editTableOfContents: editTocTool.config,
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
    merge: lazy(() => import('./merge/MergePanel').then((m) => ({ default: m.MergeSettings }))),
    split: lazy(() => import('./split/SplitPanel').then((m) => ({ default: m.SplitAutomationSettings }))),
    rotate: lazy(() => import('./rotate/RotatePanel').then((m) => ({ default: m.RotateSettings }))),
    crop: lazy(() => import('./crop/CropPanel').then((m) => ({ default: m.CropSettings }))),
    reorganizePages: lazy(() => import('./reorganizePages/ReorganizePagesPanel').then((m) => ({ default: m.ReorganizePagesSettings }))),
    removePages: lazy(() => import('./removePages/RemovePagesPanel').then((m) => ({ default: m.RemovePagesSettings }))),
    removeBlanks: lazy(() => import('./removeBlanks/RemoveBlanksPanel').then((m) => ({ default: m.RemoveBlanksSettings }))),
    scalePages: lazy(() => import('./scalePages/ScalePagesPanel').then((m) => ({ default: m.ScalePagesSettings }))),
    pageLayout: lazy(() => import('./pageLayout/PageLayoutPanel').then((m) => ({ default: m.PageLayoutSettings }))),
    bookletImposition: lazy(() => import('./bookletImposition/BookletImpositionPanel').then((m) => ({ default: m.BookletImpositionSettings }))),
    overlayPdfs: lazy(() => import('./overlayPdfs/OverlayPdfsPanel').then((m) => ({ default: m.OverlayPdfsSettings }))),
    addPageNumbers: lazy(() => import('./addPageNumbers/AddPageNumbersPanel').then((m) => ({ default: m.AddPageNumbersSettings }))),
    createPortfolio: lazy(() => import('./createPortfolio/CreatePortfolioPanel').then((m) => ({ default: m.CreatePortfolioSettings }))),
    extractImages: lazy(() => import('./extractImages/ExtractImagesPanel').then((m) => ({ default: m.ExtractImagesSettings }))),
    scannerImageSplit: lazy(() => import('./scannerImageSplit/ScannerImageSplitSettings')),
    autoFormDetection: lazy(() => import('./autoFormDetection/AutoFormDetectionSettings')),
    certSign: lazy(() => certSign().then((m) => ({ default: m.CertSignAutomationSettings }))),
    timestampPdf: lazy(() => certSign().then((m) => ({ default: m.TimestampSettings }))),
    redact: lazy(() => import('./redact/RedactPanel').then((m) => ({ default: m.RedactSettings }))),
    changeMetadata: lazy(() => import('./changeMetadata/ChangeMetadataPanel').then((m) => ({ default: m.ChangeMetadataSettings }))),
  },
};
