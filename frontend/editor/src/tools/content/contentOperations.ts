// Sanitising, watermarks, colour replacement, flattening and signature removal on the processing server:
// settings, request fields, run rules and failure texts.
import { useTranslation } from 'react-i18next';
import { extractErrorMessage, objectToFormData } from '../../services/http';
import { singleFile, standardSingleFileForm, type SingleFileToolConfig } from '../operation/toolOperationConfig';
import { useToolOperation } from '../operation/useToolOperation';
import { useToolParameters } from '../operation/useToolParameters';

export type Alphabet = 'roman' | 'arabic' | 'japanese' | 'korean' | 'chinese' | 'thai';
/** A single-file tool whose request is its flat fields with the input under "fileInput". */
export function formTool<P>(
  operationType: string,
  endpoint: string,
  toApiParams: (p: P) => Record<string, unknown>,
  defaultParameters: P,
  validateParams?: (p: P) => boolean,
): SingleFileToolConfig<P> {
  return singleFile<P>({ operationType, endpoint, toApiParams, buildFormData: standardSingleFileForm(toApiParams), defaultParameters, validateParams });
}

export const ALPHABETS: readonly Alphabet[] = ['roman', 'arabic', 'japanese', 'korean', 'chinese', 'thai'];

// ---- sanitise

export interface SanitizeParameters {
  removeJavaScript: boolean;
  removeEmbeddedFiles: boolean;
  removeXMPMetadata: boolean;
  removeMetadata: boolean;
  removeLinks: boolean;
  removeFonts: boolean;
}

export const defaultSanitizeParameters: SanitizeParameters = {
  removeJavaScript: true,
  removeEmbeddedFiles: true,
  removeXMPMetadata: false,
  removeMetadata: false,
  removeLinks: false,
  removeFonts: false,
};

export const sanitizeToApiParams = (p: SanitizeParameters): Record<string, unknown> => ({ ...p });
export const validateSanitize = (p: SanitizeParameters): boolean => Object.values(p).some(Boolean);

export const sanitizeOperationConfig = formTool<SanitizeParameters>('sanitize', '/api/v1/security/sanitize-pdf', sanitizeToApiParams, defaultSanitizeParameters, validateSanitize);

// ---- watermark

export interface WatermarkParameters {
  watermarkType: '' | 'text' | 'image';
  watermarkText: string;
  watermarkImage: File | null;
  fontSize: number;
  rotation: number;
  opacity: number;
  widthSpacer: number;
  heightSpacer: number;
  alphabet: Alphabet;
  customColor: string;
  convertPDFToImage: boolean;
}

export const defaultWatermarkParameters: WatermarkParameters = {
  watermarkType: '',
  watermarkText: '',
  watermarkImage: null,
  fontSize: 12,
  rotation: 0,
  opacity: 50,
  widthSpacer: 50,
  heightSpacer: 50,
  alphabet: 'roman',
  customColor: '#d3d3d3',
  convertPDFToImage: false,
};

export function watermarkToApiParams(p: WatermarkParameters): Record<string, unknown> {
  const fields: Record<string, unknown> = {
    watermarkType: p.watermarkType || 'text',
    fontSize: p.fontSize,
    rotation: p.rotation,
    opacity: p.opacity / 100,
    widthSpacer: p.widthSpacer,
    heightSpacer: p.heightSpacer,
    alphabet: p.alphabet,
    customColor: p.customColor,
    convertPDFToImage: p.convertPDFToImage,
  };
  if (p.watermarkType === 'text') fields.watermarkText = p.watermarkText;
  return fields;
}

/** A type is chosen and has its content: a text that is not blank, or an image. */
export function validateTextOrImage(type: string, text: string, image: File | null): boolean {
  if (type === 'text') return text.trim() !== '';
  if (type === 'image') return image !== null;
  return false;
}

export const validateWatermark = (p: WatermarkParameters): boolean => validateTextOrImage(p.watermarkType, p.watermarkText, p.watermarkImage);

export const watermarkOperationConfig = singleFile<WatermarkParameters>({
  operationType: 'watermark',
  endpoint: '/api/v1/security/add-watermark',
  toApiParams: watermarkToApiParams,
  buildFormData: (p, file) =>
    objectToFormData(watermarkToApiParams(p), {
      fileInput: file,
      watermarkImage: p.watermarkType === 'image' && p.watermarkImage ? p.watermarkImage : undefined,
    }),
  defaultParameters: defaultWatermarkParameters,
  validateParams: validateWatermark,
});

// ---- replace and invert colours

export type ReplaceOption = 'HIGH_CONTRAST_COLOR' | 'CUSTOM_COLOR' | 'FULL_INVERSION' | 'COLOR_SPACE_CONVERSION';
export type HighContrast = 'WHITE_TEXT_ON_BLACK' | 'BLACK_TEXT_ON_WHITE' | 'YELLOW_TEXT_ON_BLACK' | 'GREEN_TEXT_ON_BLACK';

export interface ReplaceColorParameters {
  replaceAndInvertOption: ReplaceOption;
  highContrastColorCombination: HighContrast;
  textColor: string;
  backGroundColor: string;
}

export const defaultReplaceColorParameters: ReplaceColorParameters = {
  replaceAndInvertOption: 'HIGH_CONTRAST_COLOR',
  highContrastColorCombination: 'WHITE_TEXT_ON_BLACK',
  textColor: '#000000',
  backGroundColor: '#ffffff',
};

export function replaceColorToApiParams(p: ReplaceColorParameters): Record<string, unknown> {
  const fields: Record<string, unknown> = { replaceAndInvertOption: p.replaceAndInvertOption };
  if (p.replaceAndInvertOption === 'HIGH_CONTRAST_COLOR') fields.highContrastColorCombination = p.highContrastColorCombination;
  if (p.replaceAndInvertOption === 'CUSTOM_COLOR') {
    fields.textColor = p.textColor;
    fields.backGroundColor = p.backGroundColor;
  }
  return fields;
}

export const replaceColorOperationConfig = formTool<ReplaceColorParameters>('replaceColor', '/api/v1/misc/replace-invert-pdf', replaceColorToApiParams, defaultReplaceColorParameters);

// ---- flatten

export interface FlattenParameters {
  flattenOnlyForms: boolean;
  renderDpi: number | null;
}

export const defaultFlattenParameters: FlattenParameters = { flattenOnlyForms: false, renderDpi: null };

export function flattenToApiParams(p: FlattenParameters): Record<string, unknown> {
  const fields: Record<string, unknown> = { flattenOnlyForms: p.flattenOnlyForms };
  if (p.renderDpi !== null && p.renderDpi !== undefined) fields.renderDpi = p.renderDpi;
  return fields;
}

export const flattenOperationConfig = formTool<FlattenParameters>('flatten', '/api/v1/misc/flatten', flattenToApiParams, defaultFlattenParameters);

// ---- remove certificate signatures

export type RemoveCertSignParameters = Record<string, never>;

export const removeCertSignOperationConfig = formTool<RemoveCertSignParameters>('removeCertSign', '/api/v1/security/remove-cert-sign', () => ({}), {});

// ---- hooks

/** The parameter and operation hooks of a tool, its failure text given by the caller's translation. */
export function toolHooks<P>(config: SingleFileToolConfig<P>, endpointName: string, errorText: (t: ReturnType<typeof useTranslation>['t']) => string) {
  const useParameters = () =>
    useToolParameters<P>({ defaultParameters: config.defaultParameters as P, endpointName, validateFn: config.validateParams });
  const useOperation = () => {
    const { t } = useTranslation();
    return useToolOperation<P>({ ...config, getErrorMessage: (error) => extractErrorMessage(error, errorText(t)) });
  };
  return { useParameters, useOperation };
}

export const sanitizeHooks = toolHooks(sanitizeOperationConfig, 'sanitize-pdf', (t) =>
  t('sanitize.error.failed', 'An error occurred while sanitising the PDF.'),
);
export const watermarkHooks = toolHooks(watermarkOperationConfig, 'add-watermark', (t) =>
  t('watermark.error.failed', 'An error occurred while adding watermark to the PDF.'),
);
export const replaceColorHooks = toolHooks(replaceColorOperationConfig, 'replace-invert-pdf', (t) =>
  t('replaceColor.error.failed', 'An error occurred while processing the colour replacement.'),
);
export const flattenHooks = toolHooks(flattenOperationConfig, 'flatten', (t) => t('flatten.error.failed', 'An error occurred while flattening the PDF.'));
export const removeCertSignHooks = toolHooks(removeCertSignOperationConfig, 'remove-cert-sign', (t) =>
  t('removeCertSign.error.failed', 'An error occurred while removing certificate signatures.'),
);
