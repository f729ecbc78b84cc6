// Runs signature validation file by file and keeps the results and the three reports.
import { useCallback, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAllFiles } from '../../documents';
import { apiClient, extractErrorMessage, objectToFormData } from '../../services/http';
import { reportOutputs, useReportOperationState } from '../shared/useReportOperationState';
import { buildPdfReport } from './pdfReport';
import { csvReport, jsonReport, normaliseAnswer, reportStatusText, type FileValidationResult } from './signatureResults';

export interface ValidateSignatureParameters {
  certFile: File | null;
}

export const VALIDATE_ENDPOINT = '/api/v1/security/validate-signature';
export const REPORT_NAMES = { json: 'signature-validation.json', csv: 'signature-validation.csv', pdf: 'signature-validation-report.pdf' } as const;

type FileWithId = File & { fileId?: string };

export function useValidateSignatureOperation() {
  const { t } = useTranslation();
  const { fileStubs } = useAllFiles();
  const [results, setResults] = useState<FileValidationResult[]>([]);
  const report = useReportOperationState();
  const { reset, begin, cancelled, generation, setFiles, offerDownload, setErrorMessage, setStatus, setIsLoading } = report;

  const resetResults = useCallback(() => {
    setResults([]);
    reset();
  }, [reset]);

  const executeOperation = useCallback(
    async (parameters: ValidateSignatureParameters, selected: File[]) => {
      if (selected.length === 0) {
        setErrorMessage(t('validateSignature.error.noFiles', 'No files selected'));
        return;
      }
      setResults([]);
      const run = begin(t('validateSignature.status.running', 'Validating signatures...'));
      try {
        const out: FileValidationResult[] = [];
        for (const file of selected) {
          if (cancelled.current) break;
          const fileId = (file as FileWithId).fileId ?? file.name;
          const base: FileValidationResult = {
            fileId, fileName: file.name, signatures: [], error: null, fileSize: file.size, lastModified: file.lastModified,
            thumbnailUrl: null, createdAtLabel: null, summaryGeneratedAt: null, statusText: '',
          };
          try {
            const form = objectToFormData({}, { fileInput: file, certFile: parameters.certFile ?? undefined });
            const reply = await apiClient.post<unknown>(VALIDATE_ENDPOINT, form, { responseType: 'json', suppressErrorToast: true });
            base.signatures = normaliseAnswer(reply.data, fileId);
          } catch (error) {
            base.error = extractErrorMessage(error);
          }
          out.push(base);
        }
        if (cancelled.current || run !== generation.current) {
          setStatus(t('validateSignature.status.cancelled', 'Operation cancelled'));
          return;
        }
        const now = Date.now();
        const enriched = out.map((r) => {
          const stub = fileStubs.find((s) => s.id === r.fileId);
          return {
            ...r,
            thumbnailUrl: stub?.thumbnailUrl ?? null,
            fileSize: stub?.size ?? r.fileSize,
            lastModified: stub?.lastModified ?? r.lastModified,
            createdAtLabel: stub?.createdAt ? new Date(stub.createdAt).toLocaleString() : null,
            summaryGeneratedAt: now,
            statusText: reportStatusText(r),
          };
        });
        setResults(enriched);
        const failed = enriched.some((r) => r.error);
        const found = enriched.some((r) => r.signatures.length > 0);
        let error: string | null = null;
        if (failed && !found) error = t('validateSignature.error.allFailed', 'Unable to validate the selected files.');
        else if (failed) error = t('validateSignature.error.someFailed', 'Some files could not be validated.');
        setErrorMessage(error);
        if (enriched.length > 0) {
          const json = new File([jsonReport(enriched)], REPORT_NAMES.json, { type: 'application/json' });
          const csv = new File([csvReport(enriched)], REPORT_NAMES.csv, { type: 'text/csv;charset=utf-8;' });
          setFiles([json, csv]);
          setStatus(t('validateSignature.status.preparing', 'Preparing downloads...'));
          try {
            const bytes = await buildPdfReport(enriched);
            if (run !== generation.current) return;
            const pdf = new File([bytes as Uint8Array<ArrayBuffer>], REPORT_NAMES.pdf, { type: 'application/pdf' });
            setFiles([pdf, json, csv]);
            offerDownload(pdf);
          } catch (e) {
            console.error('[validateSignature] PDF report generation failed', e);
            if (!error) setErrorMessage(t('validateSignature.error.pdf', 'Could not generate the PDF report. JSON and CSV are available.'));
          }
        }
        setStatus(t('validateSignature.status.complete', 'Validation complete'));
      } catch (e) {
        console.error('[validateSignature] unexpected failure', e);
        setErrorMessage(t('validateSignature.error.unexpected', 'Unexpected error during validation.'));
      } finally {
        setIsLoading(false);
      }
    },
    [fileStubs, begin, cancelled, generation, setFiles, offerDownload, setErrorMessage, setStatus, setIsLoading, t],
  );

  const { isLoading } = report;
  const cancelOperation = useCallback(() => {
    if (!isLoading) return;
    cancelled.current = true;
  }, [isLoading, cancelled]);

  return {
    ...reportOutputs(report),
    results,
    executeOperation,
    resetResults,
    cancelOperation,
    undoOperation: async () => resetResults(),
  };
}
