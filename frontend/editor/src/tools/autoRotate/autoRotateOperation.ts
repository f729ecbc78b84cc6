// Auto Rotate: the server reports which way up each page reads; the pages are turned here.
import { useCallback, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { rotationCode } from '../../documents/engine';
import { apiClient, extractErrorMessage, objectToFormData } from '../../services/http';
import { setRotations } from '../browserTools/engineEdits';
import { custom, type CustomProcessorResult } from '../operation/toolOperationConfig';
import { useToolOperation } from '../operation/useToolOperation';
import { useToolParameters } from '../operation/useToolParameters';

export interface AutoRotateParameters {
  detectionMode: 'auto' | 'text' | 'osd';
  confidenceThreshold: number;
  inferUndetected: boolean;
}

export const defaultAutoRotateParameters: AutoRotateParameters = {
  detectionMode: 'auto',
  confidenceThreshold: 14,
  inferUndetected: true,
};

export const AUTO_ROTATE_ENDPOINT = '/api/v1/misc/auto-rotate-pdf';

export type RotateMethod = 'text' | 'osd' | 'inferred' | 'none';
export type RotateNote =
  | 'tooFewGlyphs'
  | 'noDominantDirection'
  | 'tesseractUnavailable'
  | 'blankPage'
  | 'osdFailed'
  | 'osdNoVerdict'
  | 'belowThreshold'
  | 'inferredFromDocument';

export interface AutoRotatePageReport {
  pageNumber: number;
  currentRotation: number;
  correction: number;
  apply: boolean;
  confidence: number | null;
  method: RotateMethod;
  note?: RotateNote | null;
}

export interface AutoRotateReport {
  totalPages: number;
  pagesToRotate: number;
  pages: AutoRotatePageReport[];
}

export interface NamedRotateReport {
  fileName: string;
  report: AutoRotateReport;
}

export const validateAutoRotateParameters = (p: AutoRotateParameters) =>
  Number.isFinite(p.confidenceThreshold) && p.confidenceThreshold >= 0;

export const autoRotateToApiParams = (p: AutoRotateParameters) => ({
  detectionMode: p.detectionMode,
  confidenceThreshold: p.confidenceThreshold,
  inferUndetected: p.inferUndetected,
  dryRun: true,
});

/** Page index (from 0) to the engine's rotation code, for the pages the report turns. */
export function plannedRotations(report: AutoRotateReport): Map<number, number> {
  const codes = new Map<number, number>();
  for (const page of report.pages ?? []) {
    if (!page.apply || !page.correction) continue;
    codes.set(page.pageNumber - 1, rotationCode((((page.currentRotation + page.correction) % 360) + 360) % 360));
  }
  return codes;
}

/** The result's name: the input's without ".pdf", then "_auto_rotated.pdf". */
export const autoRotatedName = (name: string) => `${name.replace(/\.pdf$/i, '')}_auto_rotated.pdf`;

/** The processor; `onReport` receives each file's report as it arrives. */
export function autoRotateProcessor(onReport?: (entry: NamedRotateReport) => void) {
  return async (parameters: AutoRotateParameters, files: File[]): Promise<CustomProcessorResult> => {
    const results: File[] = [];
    for (const file of files) {
      const form = objectToFormData(autoRotateToApiParams(parameters), { fileInput: file });
      const response = await apiClient.post<AutoRotateReport>(AUTO_ROTATE_ENDPOINT, form, { responseType: 'json' });
      const report = response.data;
      onReport?.({ fileName: file.name, report });
      const codes = plannedRotations(report);
      if (codes.size === 0) {
        results.push(file);
        continue;
      }
      const bytes = await setRotations(new Uint8Array(await file.arrayBuffer()), codes);
      results.push(new File([bytes as BlobPart], autoRotatedName(file.name), { type: 'application/pdf', lastModified: Date.now() }));
    }
    return { files: results, consumedAllInputs: true };
  };
}

export const autoRotateOperationConfig = custom<AutoRotateParameters>({
  operationType: 'autoRotate',
  endpoint: AUTO_ROTATE_ENDPOINT,
  defaultParameters: defaultAutoRotateParameters,
  validateParams: validateAutoRotateParameters,
  customProcessor: autoRotateProcessor(),
});

export function useAutoRotateParameters() {
  return useToolParameters<AutoRotateParameters>({
    defaultParameters: defaultAutoRotateParameters,
    endpointName: 'auto-rotate-pdf',
    validateFn: validateAutoRotateParameters,
  });
}

/** The runner with the reports of the last run beside it. */
export function useAutoRotateOperation() {
  const { t } = useTranslation();
  const [reports, setReports] = useState<NamedRotateReport[]>([]);
  const processor = useMemo(() => {
    const run = autoRotateProcessor((entry) => setReports((previous) => [...previous, entry]));
    return (parameters: AutoRotateParameters, files: File[]) => {
      setReports([]);
      return run(parameters, files);
    };
  }, []);
  const operation = useToolOperation<AutoRotateParameters>({
    ...autoRotateOperationConfig,
    customProcessor: processor,
    getErrorMessage: (error) => extractErrorMessage(error, t('autoRotate.error.failed', 'An error occurred while auto-rotating the PDF.')),
  });
  const { resetResults } = operation;
  const reset = useCallback(() => {
    setReports([]);
    resetResults();
  }, [resetResults]);
  return useMemo(() => ({ ...operation, resetResults: reset, reports }), [operation, reset, reports]);
}
