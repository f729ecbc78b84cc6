// Compression on the processing server: settings, request fields and the run.
import { useTranslation } from 'react-i18next';
import { extractErrorMessage } from '../../services/http';
import { singleFile, standardSingleFileForm } from '../operation/toolOperationConfig';
import { useToolOperation } from '../operation/useToolOperation';
import { useToolParameters } from '../operation/useToolParameters';

export interface CompressParameters {
  compressionLevel: number;
  grayscale: boolean;
  lineArt: boolean;
  lineArtThreshold: number;
  lineArtEdgeLevel: number;
  compressionMethod: 'quality' | 'filesize';
  fileSizeValue: string;
  fileSizeUnit: 'MB' | 'KB';
  linearize: boolean;
}

export const defaultCompressParameters: CompressParameters = {
  compressionLevel: 5,
  grayscale: false,
  lineArt: false,
  lineArtThreshold: 50,
  lineArtEdgeLevel: 3,
  compressionMethod: 'quality',
  fileSizeValue: '',
  fileSizeUnit: 'MB',
  linearize: false,
};

export const COMPRESS_ENDPOINT = '/api/v1/misc/compress-pdf';
export const COMPRESS_ENDPOINT_NAME = 'compress-pdf';

export function compressToApiParams(p: CompressParameters): Record<string, unknown> {
  const fields: Record<string, unknown> = {
    optimizeLevel: p.compressionLevel,
    grayscale: p.grayscale,
    lineArt: p.lineArt,
    linearize: p.linearize,
  };
  if (p.compressionMethod === 'filesize' && p.fileSizeValue.trim() !== '') {
    fields.expectedOutputSize = `${p.fileSizeValue.trim()}${p.fileSizeUnit}`;
  }
  if (p.lineArt) {
    fields.lineArtThreshold = p.lineArtThreshold;
    fields.lineArtEdgeLevel = p.lineArtEdgeLevel;
  }
  return fields;
}

export function validateCompressParameters(p: CompressParameters): boolean {
  if (!Number.isInteger(p.compressionLevel) || p.compressionLevel < 1 || p.compressionLevel > 9) return false;
  return p.compressionMethod !== 'filesize' || p.fileSizeValue.trim() !== '';
}

export const compressOperationConfig = singleFile<CompressParameters>({
  operationType: 'compress',
  endpoint: COMPRESS_ENDPOINT,
  toApiParams: compressToApiParams,
  buildFormData: standardSingleFileForm(compressToApiParams),
  defaultParameters: defaultCompressParameters,
  validateParams: validateCompressParameters,
});

export function useCompressParameters() {
  return useToolParameters<CompressParameters>({
    defaultParameters: defaultCompressParameters,
    endpointName: COMPRESS_ENDPOINT_NAME,
    validateFn: validateCompressParameters,
  });
}

export function useCompressOperation() {
  const { t } = useTranslation();
  return useToolOperation<CompressParameters>({
    ...compressOperationConfig,
    getErrorMessage: (error) => extractErrorMessage(error, t('compress.error.failed', 'An error occurred while compressing the PDF.')),
  });
}
