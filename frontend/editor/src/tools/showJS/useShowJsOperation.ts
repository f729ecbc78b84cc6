// Fetches the scripts of one PDF as text from the processing server; the text is only ever shown.
import { useCallback, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { apiClient, extractErrorMessage, objectToFormData } from '../../services/http';
import { reportOutputs, useReportOperationState } from '../shared/useReportOperationState';
import { scriptFileName } from './scriptText';

export const SHOW_JS_ENDPOINT = '/api/v1/misc/show-javascript';

export function useShowJsOperation() {
  const { t } = useTranslation();
  const [scriptText, setScriptText] = useState<string | null>(null);
  const report = useReportOperationState();
  const { reset, begin, cancelled, setFiles, offerDownload, setErrorMessage, setStatus, setIsLoading } = report;

  const resetResults = useCallback(() => {
    setScriptText(null);
    reset();
  }, [reset]);

  const executeOperation = useCallback(
    async (selected: File[]) => {
      const file = selected[0];
      if (!file) {
        setErrorMessage(t('showJS.error.noFile', 'No file loaded'));
        return;
      }
      setScriptText(null);
      begin(t('showJS.status.extracting', 'Extracting JavaScript...'));
      try {
        const reply = await apiClient.post<unknown>(SHOW_JS_ENDPOINT, objectToFormData({}, { fileInput: file }), {
          responseType: 'text',
          suppressErrorToast: true,
        });
        if (cancelled.current) return;
        const text = typeof reply.data === 'string' ? reply.data : '';
        const name = scriptFileName(file.name);
        const out = new File([text], name, { type: 'application/javascript' });
        setScriptText(text);
        setFiles([out]);
        offerDownload(out);
        setStatus(t('showJS.status.done', 'JavaScript extracted'));
      } catch (error) {
        if (cancelled.current) return;
        setErrorMessage(extractErrorMessage(error));
        setStatus('');
      } finally {
        setIsLoading(false);
      }
    },
    [begin, cancelled, setFiles, offerDownload, setErrorMessage, setStatus, setIsLoading, t],
  );

  const { isLoading } = report;
  const cancelOperation = useCallback(() => {
    if (!isLoading) return;
    cancelled.current = true;
    setIsLoading(false);
    setStatus(t('showJS.status.cancelled', 'Operation cancelled'));
  }, [isLoading, cancelled, setIsLoading, setStatus, t]);

  return {
    ...reportOutputs(report),
    scriptText,
    executeOperation,
    resetResults,
    cancelOperation,
    undoOperation: async () => {
      throw new Error(t('showJS.error.noUndo', 'Nothing to undo'));
    },
  };
}
