// OCR on the processing server: settings, request fields, the reading of its reply and its failure text.
import type { TFunction } from 'i18next';
import { useTranslation } from 'react-i18next';
import { extractErrorMessage } from '../../services/http';
import { singleFile, standardSingleFileForm } from '../operation/toolOperationConfig';
import { useToolOperation } from '../operation/useToolOperation';
import { useToolParameters } from '../operation/useToolParameters';
import { expandReplyArchive } from '../operation/useToolResources';

export type OcrType = 'skip-text' | 'force-ocr' | 'Normal';
export type OcrOption = 'sidecar' | 'deskew' | 'clean' | 'cleanFinal' | 'removeImagesAfter';
export const OCR_OPTIONS: readonly OcrOption[] = ['sidecar', 'deskew', 'clean', 'cleanFinal', 'removeImagesAfter'];

export interface OcrParameters {
  languages: string[];
  ocrType: OcrType;
  ocrRenderType: string;
  additionalOptions: OcrOption[];
}

export const defaultOcrParameters: OcrParameters = {
  languages: [],
  ocrType: 'skip-text',
  ocrRenderType: 'hocr',
  additionalOptions: [],
};

export const OCR_ENDPOINT = '/api/v1/misc/ocr-pdf';
export const OCR_ENDPOINT_NAME = 'ocr-pdf';
export const OCR_LANGUAGES_PATH = '/api/v1/ui-data/ocr-pdf';

export function ocrToApiParams(p: OcrParameters): Record<string, unknown> {
  const fields: Record<string, unknown> = { languages: p.languages, ocrType: p.ocrType, ocrRenderType: p.ocrRenderType };
  for (const option of OCR_OPTIONS) fields[option] = p.additionalOptions.includes(option);
  return fields;
}

export const validateOcrParameters = (p: OcrParameters): boolean => p.languages.length > 0;

/** A failure of the OCR tools themselves: the server has no OCRmyPDF or Tesseract. */
export class OcrToolsMissingError extends Error {}

/** The failure text when the server lacks the OCR programs. */
export const ocrToolsMissingText = (t: TFunction) =>
  t(
    'ocr.error.ocrToolsNotInstalled',
    'OCR tools (OCRmyPDF or Tesseract) are not installed on the server. Use a server build that includes them, or install them on the server.',
  );

const mentionsMissingTools = (text: string) => text.includes('OCR tools') && text.includes('not installed');

/** The HTML error page's title, else its first level-one heading. */
function pageTitle(html: string): string | null {
  const title = /<title[^>]*>([\s\S]*?)<\/title>/i.exec(html)?.[1]?.trim();
  if (title) return title;
  const heading = /<h1[^>]*>([\s\S]*?)<\/h1>/i.exec(html)?.[1]?.replace(/<[^>]*>/g, '').trim();
  return heading || null;
}

/** Reads the reply: an archive is expanded, a PDF keeps the input's name, anything else is a failure. */
export async function readOcrReply(blob: Blob, originalFiles: File[]): Promise<File[]> {
  const head = new TextDecoder('latin1').decode(new Uint8Array(await blob.slice(0, 8).arrayBuffer()));
  if (head.startsWith('PK')) return expandReplyArchive(blob, 'result.zip');
  if (!head.startsWith('%PDF')) {
    const text = new TextDecoder().decode(new Uint8Array(await blob.slice(0, 1024).arrayBuffer()));
    if (/error|exception|html/i.test(text)) {
      if (mentionsMissingTools(text)) throw new OcrToolsMissingError(text);
      throw new Error(`OCR service error: ${pageTitle(text) ?? 'Unknown error'}`);
    }
    throw new Error(`Response is not a valid PDF. Header: ${head}`);
  }
  const name = originalFiles[0]?.name ?? 'document.pdf';
  return [new File([blob], name, { type: 'application/pdf', lastModified: Date.now() })];
}

/** The failure text of a run: the OCR-tools text when the failure says so, else the server's own or the fallback. */
export function ocrErrorMessage(error: unknown, t: TFunction): string {
  const message = extractErrorMessage(error, '');
  if (error instanceof OcrToolsMissingError || mentionsMissingTools(message)) return ocrToolsMissingText(t);
  return extractErrorMessage(error, t('ocr.error.failed', 'OCR operation failed'));
}

export const ocrOperationConfig = singleFile<OcrParameters>({
  operationType: 'ocr',
  endpoint: OCR_ENDPOINT,
  toApiParams: ocrToApiParams,
  buildFormData: standardSingleFileForm(ocrToApiParams),
  defaultParameters: defaultOcrParameters,
  validateParams: validateOcrParameters,
  responseHandler: readOcrReply,
});

export function useOcrParameters() {
  return useToolParameters<OcrParameters>({
    defaultParameters: defaultOcrParameters,
    endpointName: OCR_ENDPOINT_NAME,
    validateFn: validateOcrParameters,
  });
}

export function useOcrOperation() {
  const { t } = useTranslation();
  return useToolOperation<OcrParameters>({ ...ocrOperationConfig, getErrorMessage: (error) => ocrErrorMessage(error, t) });
}
