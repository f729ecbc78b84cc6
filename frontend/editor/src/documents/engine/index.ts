import * as engine from './pdfiumEngine';
import { extractFormFields } from './pdfiumForms';
import { listSignatures, pushButtonAppearanceImages, renderPushButtonAppearances, renderSignatureAppearances, signatureFieldsAsFormFields } from './pdfiumSignatures';

export * from './pdfiumEngine';
export * from './pdfiumForms';
export * from './pdfiumSignatures';
export { PdfiumOpenError, PdfiumErrorCode, isPdfiumOpenError, pdfiumOpenErrorMessage } from './pdfiumOpenError';
export { isWasmRuntimeError, type PdfiumModule } from './pdfiumModule';

/** The one access layer to the PDF engine outside the viewer. */
export const pdfiumEngine = {
  preloadEngine: engine.preloadEngine,
  getEngine: engine.getEngine,
  openDocument: engine.openDocument,
  closeDocument: engine.closeDocument,
  closeDocumentAsync: engine.closeDocumentAsync,
  releaseCachedDocument: engine.releaseCachedDocument,
  runSerially: engine.runSerially,
  resetEngine: engine.resetEngine,
  renderPage: engine.renderPage,
  getPageInfo: engine.getPageInfo,
  getPageCount: engine.getPageCount,
  getPageBox: engine.getPageBox,
  saveDocument: engine.saveDocument,
  importPages: engine.importPages,
  rotationCode: engine.rotationCode,
  setPageRotation: engine.setPageRotation,
  insertBlankPage: engine.insertBlankPage,
  createDocument: engine.createDocument,
  getFormType: engine.getFormType,
  extractFormFields,
  listSignatures,
  renderSignatureAppearances,
  renderPushButtonAppearances,
  pushButtonAppearanceImages,
  signatureFieldsAsFormFields,
};
