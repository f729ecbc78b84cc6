// The run configurations of the built tools, by tool id: what Automate runs and how it maps its steps to endpoints.
// Loaded with the first panel that needs them, so they stay out of the interface's launch scripts.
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

// eslint-disable-next-line @typescript-eslint/no-explicit-any
export const operationConfigs: Record<string, ToolOperationConfig<any>> = {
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
};
