// Runs a comparison of an original and an edited PDF in the page: text (word diff in a worker) or
// pixels (page images in a worker). Nothing goes to the processing server.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { dismissToast, showToast } from '../../app/toast';
import { CompareRunError, DiffWorkerClient, revokePixelPages, runPixelCompare } from '../../viewer/compare/compareClients';
import {
  ADDED_COLOR,
  REMOVED_COLOR,
  countTotals,
  groupChanges,
  highlightTokens,
  summaryFile,
  withoutMarkers,
  type CompareResult,
  type TextCompareResult,
} from '../../viewer/compare/compareResult';
import { extractDocument } from '../../viewer/compare/documentWords';
import { holdEngineTextReaders } from '../../viewer/compare/engineTextPool';
import type { ExtractedDocument } from '../../viewer/compare/textExtraction';

export type CompareMode = 'text' | 'pixel';
export interface CompareParameters {
  baseFileId: string | null;
  comparisonFileId: string | null;
  mode: CompareMode;
  pixelDpi: number;
  pixelThreshold: number;
}
export const defaultCompareParameters: CompareParameters = { baseFileId: null, comparisonFileId: null, mode: 'text', pixelDpi: 150, pixelThreshold: 0.1 };
export const compareParametersValid = (p: CompareParameters) => !!p.baseFileId && !!p.comparisonFileId && p.baseFileId !== p.comparisonFileId;

export type CompareRunState = 'idle' | 'extracting' | 'processing' | 'complete' | 'error' | 'cancelled';

/** Dissimilarity notice: after this many operations, when at least this share are changes. */
export const DISSIMILAR_MIN_OPERATIONS = 15000;
export const DISSIMILAR_CHANGE_SHARE = 0.8;
export const LARGE_COMPARISON_PAGES = 2000;

export const isLargeComparison = (basePages: number, comparisonPages: number) => basePages + comparisonPages >= LARGE_COMPARISON_PAGES;
export const looksDissimilar = (unchanged: number, changed: number) =>
  unchanged + changed >= DISSIMILAR_MIN_OPERATIONS && changed >= DISSIMILAR_CHANGE_SHARE * (unchanged + changed);

type FileWithId = File & { fileId?: string };

export interface CompareOperation {
  files: File[];
  downloadUrl: string | null;
  downloadFilename: string | null;
  isLoading: boolean;
  runState: CompareRunState;
  status: string;
  errorMessage: string | null;
  result: CompareResult | null;
  warnings: string[];
  pixelProgress: { current: number; total: number } | null;
  executeOperation: (parameters: CompareParameters, files: File[]) => Promise<void>;
  resetResults: () => void;
  clearError: () => void;
  cancelOperation: () => void;
  undoOperation: () => void;
}

export interface CompareOperationOptions {
  lookupFile: (id: string) => File | undefined;
  onClearSelected?: () => void;
}

export function useCompareOperation({ lookupFile }: CompareOperationOptions): CompareOperation {
  const { t } = useTranslation();
  const [runState, setRunState] = useState<CompareRunState>('idle');
  const [elapsed, setElapsed] = useState<number | null>(null);
  const [errorMessage, setErrorMessage] = useState<string | null>(null);
  const [result, setResult] = useState<CompareResult | null>(null);
  const [warnings, setWarnings] = useState<string[]>([]);
  const [summary, setSummary] = useState<{ file: File; url: string } | null>(null);
  const [pixelProgress, setPixelProgress] = useState<{ current: number; total: number } | null>(null);
  const runRef = useRef(0);
  const diffClient = useRef<DiffWorkerClient | null>(null);
  const pixelSignal = useRef<{ cancelled: boolean } | null>(null);
  const current = useRef({ result, summary, runState });
  current.current = { result, summary, runState };

  const cancelledText = t('compare.status.cancelled', 'Operation cancelled');

  const dropResult = useCallback(() => {
    const { result: old, summary: oldSummary } = current.current;
    if (old?.mode === 'pixel') revokePixelPages(old.pages);
    if (oldSummary) URL.revokeObjectURL(oldSummary.url);
    current.current = { ...current.current, result: null, summary: null };
    setResult(null);
    setSummary(null);
    setWarnings([]);
    setPixelProgress(null);
  }, []);

  const resetResults = useCallback(() => {
    dropResult();
    setErrorMessage(null);
    setElapsed(null);
    setRunState('idle');
  }, [dropResult]);

  const cancelOperation = useCallback(() => {
    const state = current.current.runState;
    if (state !== 'extracting' && state !== 'processing') return;
    runRef.current++;
    if (pixelSignal.current) pixelSignal.current.cancelled = true;
    diffClient.current?.cancel(cancelledText);
    setRunState('cancelled');
  }, [cancelledText]);

  // The tool's threads (the text readers and the diff worker) start when it opens, so that a run does not wait for
  // them; leaving the tool stops a run, lets the readers go and frees what it made.
  useEffect(() => {
    const releaseReaders = holdEngineTextReaders();
    if (typeof Worker !== 'undefined') (diffClient.current ??= new DiffWorkerClient()).start();
    return () => {
      releaseReaders();
      runRef.current++;
      if (pixelSignal.current) pixelSignal.current.cancelled = true;
      diffClient.current?.dispose();
      const { result: old, summary: oldSummary } = current.current;
      if (old?.mode === 'pixel') revokePixelPages(old.pages);
      if (oldSummary) URL.revokeObjectURL(oldSummary.url);
    };
  }, []);

  const executeOperation = useCallback(
    async (parameters: CompareParameters, files: File[]) => {
      const run = ++runRef.current;
      const live = () => run === runRef.current;
      const started = performance.now();
      const notices: string[] = [];
      const find = (id: string) => files.find((f) => (f as FileWithId).fileId === id) ?? lookupFile(id);
      try {
        if (!parameters.baseFileId || !parameters.comparisonFileId) {
          throw new CompareRunError(t('compare.error.selectRequired', 'Select the original and edited document.'));
        }
        const baseFile = find(parameters.baseFileId);
        const comparisonFile = find(parameters.comparisonFileId);
        if (!baseFile || !comparisonFile) {
          throw new CompareRunError(t('compare.error.filesMissing', 'Unable to locate the selected files. Please re-select them.'));
        }
        dropResult();
        setErrorMessage(null);
        setElapsed(null);
        setRunState('extracting');
        const base = { fileId: parameters.baseFileId, fileName: baseFile.name };
        const comparison = { fileId: parameters.comparisonFileId, fileName: comparisonFile.name };

        if (parameters.mode === 'pixel') {
          setRunState('processing');
          const signal = { cancelled: false };
          pixelSignal.current = signal;
          try {
            const pixel = await runPixelCompare({
              base: { ...base, file: baseFile },
              comparison: { ...comparison, file: comparisonFile },
              dpi: parameters.pixelDpi,
              threshold: parameters.pixelThreshold,
              signal,
              texts: {
                pageCountMismatch: t(
                  'compare.pixel.pageCountMismatch',
                  'Page count mismatch: original has {{base}} page(s), edited has {{comparison}}. Extra pages are shown one-sided and marked as fully removed/added.',
                  { base: '{{base}}', comparison: '{{comparison}}', shared: '{{shared}}' },
                ),
                noPages: t('compare.pixel.noPages', 'One or both documents have no pages.'),
                canvasContextUnavailable: t('compare.pixel.canvasUnavailable', 'Unable to acquire 2D canvas context for pixel comparison.'),
              },
              onProgress: (pageNumber, totalPages) => live() && setPixelProgress({ current: pageNumber, total: totalPages }),
            });
            if (!live()) {
              revokePixelPages(pixel.pages);
              return;
            }
            setResult(pixel);
            setWarnings(pixel.warnings);
            setRunState('complete');
          } catch (error) {
            if (!live()) return;
            if (error instanceof Error && error.message === 'CANCELLED') {
              setRunState('cancelled');
              return;
            }
            console.error('[compare] pixel operation failed', error);
            setErrorMessage(error instanceof Error && error.message ? error.message : t('compare.error.generic', 'Unable to compare these files.'));
            setRunState('error');
          }
          return;
        }

        const emptyText = t(
          'compare.error.emptyText',
          'One or both of the selected PDFs have no text content. Please choose PDFs with text for comparison.',
        );
        const [baseDoc, comparisonDoc] = await Promise.all([
          extractDocument(await baseFile.arrayBuffer()),
          extractDocument(await comparisonFile.arrayBuffer()),
        ]);
        if (!live()) return;
        const prepared = [baseDoc, comparisonDoc].map((doc: ExtractedDocument) => withoutMarkers(doc.tokens, doc.metadata));
        if (prepared[0].tokens.length === 0 || prepared[1].tokens.length === 0) throw new CompareRunError(emptyText, 'EMPTY_TEXT');
        setRunState('processing');
        if (isLargeComparison(baseDoc.pageSizes.length, comparisonDoc.pageSizes.length)) {
          notices.push(
            showToast({
              alertType: 'neutral',
              title: t('compare.large.title', 'Large comparison in progress'),
              body: t('compare.large.body', 'These PDFs together exceed 2,000 pages. Processing can take several minutes.'),
              isPersistentPopup: true,
            }),
          );
        }
        let unchanged = 0;
        let changed = 0;
        let warned = false;
        const client = (diffClient.current ??= new DiffWorkerClient());
        const diff = await client.diff(
          {
            baseTokens: prepared[0].tokens,
            comparisonTokens: prepared[1].tokens,
            warnings: {
              complexMessage: t('compare.warning.complex', 'These documents are very large; comparison may take several minutes. Please keep this tab open.'),
              emptyTextMessage: emptyText,
              tooDissimilarMessage: t('compare.warning.dissimilar', 'These documents appear highly dissimilar. Comparison was stopped to save time.'),
            },
            settings: { batchSize: 5000, complexThreshold: 120000, maxWordThreshold: 200000 },
          },
          (chunk) => {
            if (!live()) return;
            for (const op of chunk) {
              if (op.type === 'unchanged') unchanged++;
              else changed++;
            }
            if (!warned && looksDissimilar(unchanged, changed)) {
              warned = true;
              const id = showToast({
                alertType: 'warning',
                title: t('compare.dissimilar.title', 'These PDFs look highly different'),
                body: t('compare.dissimilar.body', "We're seeing very few similarities so far. You can stop the comparison if these aren't related documents."),
                isPersistentPopup: true,
                buttonText: t('compare.dissimilar.stop', 'Stop comparison'),
                buttonCallback: () => {
                  runRef.current++;
                  diffClient.current?.cancel(cancelledText);
                  setRunState('cancelled');
                  window.dispatchEvent(new CustomEvent('compare:clear-selected'));
                  dismissToast(id);
                },
              });
              notices.push(id);
            }
          },
        );
        if (!live()) return;
        const totals = countTotals(diff.tokens);
        const processedAt = Date.now();
        const text: TextCompareResult = {
          mode: 'text',
          base: { ...base, highlightColor: REMOVED_COLOR, wordCount: prepared[0].tokens.length, pageSizes: baseDoc.pageSizes },
          comparison: { ...comparison, highlightColor: ADDED_COLOR, wordCount: prepared[1].tokens.length, pageSizes: comparisonDoc.pageSizes },
          totals: { ...totals, durationMs: diff.durationMs, processedAt },
          tokens: diff.tokens,
          tokenMetadata: { base: prepared[0].metadata, comparison: prepared[1].metadata },
          filteredTokenData: {
            base: highlightTokens(diff.tokens, prepared[0].tokens, prepared[0].metadata, 'base'),
            comparison: highlightTokens(diff.tokens, prepared[1].tokens, prepared[1].metadata, 'comparison'),
          },
          sourceTokens: { base: baseDoc.tokens, comparison: comparisonDoc.tokens },
          changes: groupChanges(diff.tokens, prepared[0].metadata, prepared[1].metadata),
          warnings: diff.warnings,
          baseParagraphs: baseDoc.paragraphs,
          comparisonParagraphs: comparisonDoc.paragraphs,
        };
        const file = summaryFile(text);
        setResult(text);
        setWarnings(diff.warnings);
        setSummary({ file, url: URL.createObjectURL(file) });
        setRunState('complete');
      } catch (error) {
        if (!live()) return;
        if (error instanceof CompareRunError && error.code === 'CANCELLED') {
          setRunState('cancelled');
          return;
        }
        const code = error instanceof CompareRunError ? error.code : undefined;
        const message =
          code === 'EMPTY_TEXT'
            ? t('compare.error.emptyText', 'One or both of the selected PDFs have no text content. Please choose PDFs with text for comparison.')
            : error instanceof Error && error.message
              ? error.message
              : t('compare.error.generic', 'Unable to compare these files.');
        console.error('[compare] operation failed', error);
        setErrorMessage(message);
        setRunState('error');
        showToast({ alertType: 'warning', title: t('compare.error.title', 'Comparison failed'), body: message });
      } finally {
        if (live()) setElapsed(Math.round(performance.now() - started));
        for (const id of notices) dismissToast(id);
      }
    },
    [t, lookupFile, dropResult, cancelledText],
  );

  const status = useMemo(() => {
    const texts: Record<CompareRunState, string> = {
      idle: '',
      extracting: t('compare.status.extracting', 'Extracting text...'),
      processing: t('compare.status.processing', 'Analyzing differences...'),
      complete: t('compare.status.complete', 'Comparison ready'),
      cancelled: cancelledText,
      error: t('compare.status.error', 'Comparison failed'),
    };
    const text = texts[runState];
    return text && elapsed !== null ? `${text} (${elapsed} ms)` : text;
  }, [runState, elapsed, t, cancelledText]);

  return {
    files: summary ? [summary.file] : [],
    downloadUrl: summary?.url ?? null,
    downloadFilename: summary?.file.name ?? null,
    isLoading: runState === 'extracting' || runState === 'processing',
    runState,
    status,
    errorMessage,
    result,
    warnings,
    pixelProgress,
    executeOperation,
    resetResults,
    clearError: () => setErrorMessage(null),
    cancelOperation,
    undoOperation: resetResults,
  };
}
