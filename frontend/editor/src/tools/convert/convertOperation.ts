// Conversion on the processing server: which requests a run sends, and how the replies are named.
import { useTranslation } from 'react-i18next';
import { apiClient, createFileFromApiResponse, extractErrorMessage, objectToFormData } from '../../services/http';
import { replyBody } from '../../services/http/errorMessages';
import { custom, type CustomProcessorResult } from '../operation/toolOperationConfig';
import { useToolOperation } from '../operation/useToolOperation';
import { useToolParameters } from '../operation/useToolParameters';
import {
  defaultConvertParameters,
  convertRequestFields,
  validateConvertParameters,
  type ConvertParameters,
} from './convertParameters';
import { CONVERT_ENDPOINTS, fallbackResultName, getEndpointName, getEndpointPath, oneRequestPerFile } from './convertTable';

export const UNSUPPORTED_CONVERSION = 'Unsupported conversion format';

/** The parameters as sent: several files never carry one document's image descriptions. */
function forRun(p: ConvertParameters, fileCount: number): ConvertParameters {
  if (fileCount > 1 && p.pdfUaOptions.altText.trim() !== '') return { ...p, pdfUaOptions: { ...p.pdfUaOptions, altText: '' } };
  return p;
}

export type ConvertPost = (path: string, form: FormData) => Promise<{ data: Blob; headers: Headers }>;

const postToServer: ConvertPost = (path, form) => apiClient.post<Blob>(path, form, { responseType: 'blob' });

/** Runs a conversion: one request with every file, or one per file (a failed file is logged and skipped). */
export async function runConversion(parameters: ConvertParameters, files: File[], post: ConvertPost = postToServer): Promise<CustomProcessorResult> {
  const p = forRun(parameters, files.length);
  const path = getEndpointPath(p);
  if (!path) throw new Error(UNSUPPORTED_CONVERSION);
  const target = p.toExtension;
  const send = async (batch: File[]): Promise<File> => {
    const form = objectToFormData(convertRequestFields(p, batch.length), { fileInput: batch });
    const reply = await post(path, form);
    const fallback = fallbackResultName(batch.length === 1 ? batch[0].name : null, target);
    return createFileFromApiResponse(reply.data, reply.headers, fallback);
  };
  if (!oneRequestPerFile({ ...p, combineImages: p.imageOptions.combineImages }, files.length)) {
    const result = await send(files);
    return { files: [result], consumedAllInputs: files.length > 1 };
  }
  const results: File[] = [];
  let lastError: unknown = null;
  for (const file of files) {
    try {
      results.push(await send([file]));
    } catch (error) {
      console.error('Failed to convert file', file.name, ':', error);
      lastError = error;
    }
  }
  // Nothing converted: the reason is worth more than an empty result.
  if (results.length === 0 && lastError) throw lastError;
  return { files: results, consumedAllInputs: false };
}

/** The failure text: the server's own message, else the error's, else the tool's fallback. */
export function convertErrorMessage(error: unknown, fallback: string): string {
  const body = replyBody(error);
  if (body && typeof body === 'object' && typeof (body as { message?: unknown }).message === 'string') {
    return (body as { message: string }).message;
  }
  return extractErrorMessage(error, fallback);
}

export const convertOperationConfig = custom<ConvertParameters>({
  operationType: 'convert',
  endpoint: (p) => getEndpointPath(p),
  endpoints: [...CONVERT_ENDPOINTS],
  defaultParameters: defaultConvertParameters,
  validateParams: validateConvertParameters,
  customProcessor: (parameters, files) => runConversion(parameters, files),
});

export function useConvertParameters() {
  return useToolParameters<ConvertParameters>({
    defaultParameters: defaultConvertParameters,
    endpointName: (p) => getEndpointName(p) ?? '',
    validateFn: validateConvertParameters,
  });
}

export function useConvertOperation() {
  const { t } = useTranslation();
  return useToolOperation<ConvertParameters>({
    ...convertOperationConfig,
    getErrorMessage: (error) => convertErrorMessage(error, t('convert.errorConversion', 'An error occurred while converting the file.')),
  });
}
