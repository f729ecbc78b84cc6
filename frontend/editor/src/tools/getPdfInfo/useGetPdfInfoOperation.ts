// Asks the processing server to describe each selected PDF, file by file, and keeps the JSON download.
import { useCallback, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAllFiles } from '../../documents';
import { apiClient, extractErrorMessage, objectToFormData } from '../../services/http';
import { reportOutputs, useReportOperationState } from '../shared/useReportOperationState';
import { reportJson, type InfoData, type PdfInfoFileResult } from './pdfInfoReport';

export const INFO_ENDPOINT = '/api/v1/security/get-info-on-pdf';
export const INFO_JSON_NAME = 'response.json';

type FileWithId = File & { fileId?: string };

export function useGetPdfInfoOperation() {
  const { t } = useTranslation();
  const { fileStubs } = useAllFiles();
  const [results, setResults] = useState<PdfInfoFileResult[]>([]);
  const report = useReportOperationState();
  const { reset, begin, cancelled, setFiles, offerDownload, setErrorMessage, setStatus, setIsLoading } = report;

  const resetResults = useCallback(() => {
    setResults([]);
    reset();
  }, [reset]);

  const executeOperation = useCallback(
    async (selected: File[]) => {
      if (selected.length === 0) {
        setErrorMessage(t('getPdfInfo.error.noFile', 'No file loaded'));
        return;
      }
      setResults([]);
      begin(t('getPdfInfo.status.extracting', 'Extracting information...'));
      const startedAt = Date.now();
      try {
        const out: PdfInfoFileResult[] = [];
        for (const file of selected) {
          if (cancelled.current) break;
          const fileId = (file as FileWithId).fileId ?? file.name;
          const stub = fileStubs.find((s) => s.id === fileId);
          const result: PdfInfoFileResult = {
            fileId,
            fileName: file.name,
            fileSize: stub?.size ?? file.size,
            lastModified: stub?.lastModified ?? file.lastModified,
            thumbnailUrl: stub?.thumbnailUrl ?? null,
            data: {},
            error: null,
            summaryGeneratedAt: startedAt,
          };
          try {
            const reply = await apiClient.post<unknown>(INFO_ENDPOINT, objectToFormData({}, { fileInput: file }), {
              responseType: 'json',
              suppressErrorToast: true,
            });
            const data = typeof reply.data === 'string' ? JSON.parse(reply.data) : reply.data;
            result.data = data && typeof data === 'object' ? (data as InfoData) : {};
          } catch (error) {
            result.error = extractErrorMessage(error);
          }
          out.push(result);
        }
        if (cancelled.current) {
          setStatus(t('getPdfInfo.status.cancelled', 'Operation cancelled'));
          return;
        }
        setResults(out);
        const json = reportJson(out);
        if (json !== null) {
          const file = new File([json], INFO_JSON_NAME, { type: 'application/json' });
          setFiles([file]);
          offerDownload(file);
        }
        if (out.some((r) => r.error)) setErrorMessage(t('getPdfInfo.error.partial', 'Some files could not be processed.'));
        setStatus(t('getPdfInfo.status.complete', 'Extraction complete'));
      } catch (e) {
        console.error('[getPdfInfo] unexpected failure', e);
        setErrorMessage(t('getPdfInfo.error.unexpected', 'Unexpected error during extraction.'));
      } finally {
        setIsLoading(false);
      }
    },
    [fileStubs, begin, cancelled, setFiles, offerDownload, setErrorMessage, setStatus, setIsLoading, t],
  );

  const { isLoading } = report;
  const cancelOperation = useCallback(() => {
    if (!isLoading) return;
    cancelled.current = true;
    setStatus(t('getPdfInfo.status.cancelled', 'Operation cancelled'));
  }, [isLoading, cancelled, setStatus, t]);

  return {
    ...reportOutputs(report),
    results,
    executeOperation,
    resetResults,
    cancelOperation,
    undoOperation: async () => resetResults(),
  };
}
