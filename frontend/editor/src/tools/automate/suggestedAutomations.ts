// The built-in automations offered beside the saved ones (not stored; their ids are fixed).
import type { TFunction } from 'i18next';
import type { AutomationOperation } from './automationTypes';

export interface SuggestedAutomation {
  id: string;
  name: string;
  description: string;
  /** The kit icon shown for the suggestion. */
  icon: string;
  /** The icon key a copy or a run of it carries. */
  iconKey: string;
  operations: AutomationOperation[];
}

const SANITIZE_OFF = {
  removeJavaScript: false,
  removeEmbeddedFiles: false,
  removeXMPMetadata: false,
  removeMetadata: false,
  removeLinks: false,
  removeFonts: false,
};

const ocrEnglish = (additionalOptions: string[]): AutomationOperation => ({
  operation: 'ocr',
  parameters: { languages: ['eng'], ocrType: 'skip-text', ocrRenderType: 'hocr', additionalOptions },
});

/** The preset's password step never ships a password: the run always asks for it. */
const PASSWORD_STEP: AutomationOperation = {
  operation: 'addPassword',
  parameters: {
    password: '',
    ownerPassword: '',
    keyLength: 128,
    permissions: {
      preventAssembly: false,
      preventExtractContent: false,
      preventExtractForAccessibility: false,
      preventFillInForm: false,
      preventModify: false,
      preventModifyAnnotations: false,
      preventPrinting: false,
      preventPrintingFaithful: false,
    },
  },
  secretParameters: ['password'],
};

export function suggestedAutomations(t: TFunction): SuggestedAutomation[] {
  return [
    {
      id: 'secure-pdf-ingestion',
      name: t('automation.suggested.securePdfIngestion', 'Secure PDF Ingestion'),
      description: t(
        'automation.suggested.securePdfIngestionDesc',
        'Comprehensive PDF processing workflow that sanitizes documents, applies OCR with cleanup, converts to PDF/A format for long-term archival, and optimizes file size.',
      ),
      icon: 'shield-check',
      iconKey: 'SecurityIcon',
      operations: [
        { operation: 'sanitize', parameters: { ...SANITIZE_OFF, removeJavaScript: true, removeEmbeddedFiles: true, removeXMPMetadata: true, removeMetadata: true } },
        ocrEnglish(['clean', 'cleanFinal']),
        { operation: 'convert', parameters: { fromExtension: 'pdf', toExtension: 'pdfa', pdfaOptions: { outputFormat: 'pdfa-2b', strict: false } } },
        { operation: 'compress', parameters: { compressionLevel: 5, compressionMethod: 'quality', grayscale: false } },
      ],
    },
    {
      id: 'pre-publish-sanitization',
      name: t('automation.suggested.prePublishSanitization', 'Pre-publish Sanitization'),
      description: t(
        'automation.suggested.prePublishSanitizationDesc',
        'Sanitization workflow that removes all hidden metadata, JavaScript, embedded files, annotations, and flattens forms to prevent data leakage before publishing PDFs online.',
      ),
      icon: 'shield',
      iconKey: 'SettingsIcon',
      operations: [
        {
          operation: 'sanitize',
          parameters: { ...SANITIZE_OFF, removeJavaScript: true, removeEmbeddedFiles: true, removeXMPMetadata: true, removeMetadata: true, removeLinks: true },
        },
        { operation: 'flatten', parameters: { flattenOnlyForms: true } },
        { operation: 'removeAnnotations', parameters: {} },
        {
          operation: 'changeMetadata',
          parameters: { deleteAll: true, title: '', author: '', subject: '', keywords: '', creator: '', producer: '' },
        },
        { operation: 'compress', parameters: { compressionLevel: 3, compressionMethod: 'quality' } },
      ],
    },
    {
      id: 'email-preparation',
      name: t('automation.suggested.emailPreparation', 'Email Preparation'),
      description: t(
        'automation.suggested.emailPreparationDesc',
        'Optimizes PDFs for email distribution by compressing files, splitting large documents into 20MB chunks for email compatibility, and removing metadata for privacy.',
      ),
      icon: 'arrows-minimize',
      iconKey: 'CompressIcon',
      operations: [
        { operation: 'compress', parameters: { compressionLevel: 5, compressionMethod: 'quality' } },
        { operation: 'split', parameters: { method: 'bySize', splitValue: '20MB' } },
        { operation: 'sanitize', parameters: { ...SANITIZE_OFF, removeXMPMetadata: true, removeMetadata: true } },
      ],
    },
    {
      id: 'secure-workflow',
      name: t('automation.suggested.secureWorkflow', 'Security Workflow'),
      description: t(
        'automation.suggested.secureWorkflowDesc',
        'Secures PDF documents by removing potentially malicious content like JavaScript and embedded files, then adds password protection to prevent unauthorized access. No password is built in: you choose it each time the automation runs.',
      ),
      icon: 'shield-check',
      iconKey: 'SecurityIcon',
      operations: [{ operation: 'sanitize', parameters: { ...SANITIZE_OFF, removeJavaScript: true, removeEmbeddedFiles: true } }, PASSWORD_STEP],
    },
    {
      id: 'process-images',
      name: t('automation.suggested.processImages', 'Process Images'),
      description: t(
        'automation.suggested.processImagesDesc',
        'Converts multiple image files into a single PDF document, then applies OCR technology to extract searchable text from the images.',
      ),
      icon: 'star',
      iconKey: 'StarIcon',
      operations: [
        {
          operation: 'convert',
          parameters: {
            fromExtension: 'image',
            toExtension: 'pdf',
            imageOptions: { colorType: 'color', dpi: 300, singleOrMultiple: 'multiple', fitOption: 'maintainAspectRatio', autoRotate: true, combineImages: true },
          },
        },
        ocrEnglish([]),
      ],
    },
  ];
}
