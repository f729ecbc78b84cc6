// Fetches the scripts of one PDF as text from the processing server; the text is only ever shown.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { apiClient, extractErrorMessage, objectToFormData } from '../../services/http';
import { scriptFileName } from './scriptText';

export const SHOW_JS_ENDPOINT = '/api/v1/misc/show-javascript';

export function useShowJsOperation() {
  const { t } = useTranslation();
  const [scriptText, setScriptText] = useState<string | null>(null);
  const [files, setFiles] = useState<File[]>([]);
  const [downloadUrl, setDownloadUrl] = useState<string | null>(null);
  const [downloadFilename, setDownloadFilename] = useState('');
  const [isLoading, setIsLoading] = useState(false);
  const [status, setStatus] = useState('');
  const [errorMessage, setErrorMessage] = useState<string | null>(null);
  const urlRef = useRef<string | null>(null);
  const cancelled = useRef(false);

  const releaseUrl = useCallback(() => {
    if (urlRef.current) URL.revokeObjectURL(urlRef.current);
    urlRef.current = null;
    setDownloadUrl(null);
  }, []);
  useEffect(() => releaseUrl, [releaseUrl]);

  const resetResults = useCallback(() => {
    setScriptText(null);
    setFiles([]);
    setDownloadFilename('');
    setErrorMessage(null);
    setStatus('');
    releaseUrl();
  }, [releaseUrl]);

  const executeOperation = useCallback(
    async (selected: File[]) => {
      const file = selected[0];
      if (!file) {
        setErrorMessage(t('showJS.error.noFile', 'No file loaded'));
        return;
      }
      resetResults();
      cancelled.current = false;
      setIsLoading(true);
      setStatus(t('showJS.status.extracting', 'Extracting JavaScript...'));
      try {
        const reply = await apiClient.post<unknown>(SHOW_JS_ENDPOINT, objectToFormData({}, { fileInput: file }), {
          responseType: 'text',
          suppressErrorToast: true,
        });
        if (cancelled.current) return;
        const text = typeof reply.data === 'string' ? reply.data : '';
        const name = scriptFileName(file.name);
        const out = new File([text], name, { type: 'application/javascript' });
        urlRef.current = URL.createObjectURL(out);
        setScriptText(text);
        setFiles([out]);
        setDownloadUrl(urlRef.current);
        setDownloadFilename(name);
        setStatus(t('showJS.status.done', 'JavaScript extracted'));
      } catch (error) {
        if (cancelled.current) return;
        setErrorMessage(extractErrorMessage(error));
        setStatus('');
      } finally {
        setIsLoading(false);
      }
    },
    [resetResults, t],
  );

  const cancelOperation = useCallback(() => {
    if (!isLoading) return;
    cancelled.current = true;
    setIsLoading(false);
    setStatus(t('showJS.status.cancelled', 'Operation cancelled'));
  }, [isLoading, t]);

  return {
    scriptText,
    files,
    downloadUrl,
    downloadFilename,
    isLoading,
    status,
    errorMessage,
    executeOperation,
    resetResults,
    clearError: () => setErrorMessage(null),
    cancelOperation,
    undoOperation: async () => {
      throw new Error(t('showJS.error.noUndo', 'Nothing to undo'));
    },
  };
}
