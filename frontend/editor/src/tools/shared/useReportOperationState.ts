// The state every report-style tool keeps while it asks the server about files: the files it made, the one offered
// for download (its object address released when replaced or unmounted), loading, status and error texts, and the
// marks that let a run notice it was cancelled or superseded.
import { useCallback, useEffect, useRef, useState } from 'react';

export function useReportOperationState() {
  const [files, setFiles] = useState<File[]>([]);
  const [downloadUrl, setDownloadUrl] = useState<string | null>(null);
  const [downloadFilename, setDownloadFilename] = useState('');
  const [isLoading, setIsLoading] = useState(false);
  const [status, setStatus] = useState('');
  const [errorMessage, setErrorMessage] = useState<string | null>(null);
  const cancelled = useRef(false);
  const generation = useRef(0);
  const urlRef = useRef<string | null>(null);

  const releaseUrl = useCallback(() => {
    if (urlRef.current) URL.revokeObjectURL(urlRef.current);
    urlRef.current = null;
    setDownloadUrl(null);
  }, []);
  useEffect(() => releaseUrl, [releaseUrl]);

  /** Offers one file for download, releasing the address of the one before. */
  const offerDownload = useCallback((file: File) => {
    if (urlRef.current) URL.revokeObjectURL(urlRef.current);
    urlRef.current = URL.createObjectURL(file);
    setDownloadUrl(urlRef.current);
    setDownloadFilename(file.name);
  }, []);

  /** Forgets the last run's output; a run still going sees that it was superseded. */
  const reset = useCallback(() => {
    generation.current += 1;
    setFiles([]);
    setDownloadFilename('');
    setErrorMessage(null);
    setStatus('');
    releaseUrl();
  }, [releaseUrl]);

  /** Starts a run with a status text and answers its number, to compare with `generation` later. */
  const begin = useCallback(
    (statusText: string) => {
      reset();
      cancelled.current = false;
      setIsLoading(true);
      setStatus(statusText);
      return generation.current;
    },
    [reset],
  );

  const clearError = useCallback(() => setErrorMessage(null), []);

  return {
    files, setFiles, downloadUrl, downloadFilename, offerDownload, isLoading, setIsLoading,
    status, setStatus, errorMessage, setErrorMessage, clearError, cancelled, generation, reset, begin,
  };
}

/** The part of the report state a tool panel reads. */
export function reportOutputs(state: ReturnType<typeof useReportOperationState>) {
  const { files, downloadUrl, downloadFilename, isLoading, status, errorMessage, clearError } = state;
  return { files, downloadUrl, downloadFilename, isLoading, status, errorMessage, clearError };
}
