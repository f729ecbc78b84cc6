// Asks the processing server to describe each selected PDF, file by file, and keeps the JSON download.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAllFiles } from '../../documents';
import { apiClient, extractErrorMessage, objectToFormData } from '../../services/http';
import { reportJson, type InfoData, type PdfInfoFileResult } from './pdfInfoReport';

export const INFO_ENDPOINT = '/api/v1/security/get-info-on-pdf';
export const INFO_JSON_NAME = 'response.json';

type FileWithId = File & { fileId?: string };

export function useGetPdfInfoOperation() {
  const { t } = useTranslation();
  const { fileStubs } = useAllFiles();
  const [results, setResults] = useState<PdfInfoFileResult[]>([]);
  const [files, setFiles] = useState<File[]>([]);
  const [downloadUrl, setDownloadUrl] = useState<string | null>(null);
  const [downloadFilename, setDownloadFilename] = useState('');
  const [isLoading, setIsLoading] = useState(false);
  const [status, setStatus] = useState('');
  const [errorMessage, setErrorMessage] = useState<string | null>(null);
  const cancelled = useRef(false);
  const urlRef = useRef<string | null>(null);

  const releaseUrl = useCallback(() => {
    if (urlRef.current) URL.revokeObjectURL(urlRef.current);
    urlRef.current = null;
    setDownloadUrl(null);
  }, []);
  useEffect(() => releaseUrl, [releaseUrl]);

  const resetResults = useCallback(() => {
    setResults([]);
    setFiles([]);
    setDownloadFilename('');
    setErrorMessage(null);
    setStatus('');
    releaseUrl();
  }, [releaseUrl]);

  const executeOperation = useCallback(
    async (selected: File[]) => {
      if (selected.length === 0) {
        setErrorMessage(t('getPdfInfo.error.noFile', 'No file loaded'));
        return;
      }
      resetResults();
      cancelled.current = false;
      setIsLoading(true);
      const startedAt = Date.now();
      setStatus(t('getPdfInfo.status.extracting', 'Extracting information...'));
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
          urlRef.current = URL.createObjectURL(file);
          setDownloadUrl(urlRef.current);
          setDownloadFilename(INFO_JSON_NAME);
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
    [fileStubs, resetResults, t],
  );

  const cancelOperation = useCallback(() => {
    if (!isLoading) return;
    cancelled.current = true;
    setStatus(t('getPdfInfo.status.cancelled', 'Operation cancelled'));
  }, [isLoading, t]);

  return {
    files,
    downloadUrl,
    downloadFilename,
    isLoading,
    status,
    errorMessage,
    results,
    executeOperation,
    resetResults,
    clearError: () => setErrorMessage(null),
    cancelOperation,
    undoOperation: async () => resetResults(),
  };
}
