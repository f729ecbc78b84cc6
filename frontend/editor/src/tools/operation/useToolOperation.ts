// The runner every tool panel uses: picks the eligible inputs, sends the requests, turns the replies into
// workbench files (new versions of the inputs or new files), records the run for undo and lineage, and
// reports failures.

import { useCallback, useEffect, useMemo, useReducer, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import {
  createChildStub,
  createNewStub,
  isVantorelFile,
  useFileContext,
  wrapAsVantorelFile,
  type ProcessedFile,
  type VantorelFile,
  type VantorelFileStub,
} from '../../documents';
import { engineHooks } from '../../documents/engineHooks';
import { ensureBackend } from '../../desktop/backendBootstrap';
import {
  apiClient,
  extractErrorMessage,
  handle422FileErrors,
  isCancellation,
  MARK_ERROR_EVENT,
  processResponse,
  reportFileRunFailure,
  isApiError,
} from '../../services/http';
import { unreadableFileParts } from '../../services/http/formData';
import { isFileEligible } from '../contract/endpointContract';
import { recordToolLineage } from '../lineage/toolLineage';
import { matchOutputsToInputs, resultsAreVersions, undoFailureKind } from './runRules';
import { looksLikeZip, toolRunnerIntegrations } from './runnerIntegrations';
import { resolveEndpoint, ToolType, type ToolOperationConfig } from './toolOperationConfig';
import { initialToolState, toolStateReducer, type ToolResultState } from './toolState';
import { useToolResources } from './useToolResources';

export const CANCEL_REASON = 'Operation cancelled by user';
export const CANCELLED_RUN_MESSAGE = 'Operation was cancelled';
export const NO_FILES_RETURNED_MESSAGE = 'The server processed the request but returned no files.';

interface UndoRecord {
  inputs: File[];
  stubs: VantorelFileStub[];
  outputFileIds: string[];
}

export interface ToolOperationHook<P> extends ToolResultState {
  getEligibleFiles: (parameters: P, files: File[]) => File[];
  executeOperation: (parameters: P, selectedFiles: File[]) => Promise<void>;
  resetResults: () => void;
  clearError: () => void;
  cancelOperation: () => void;
  undoOperation: () => Promise<void>;
}

class CancelledRun extends Error {
  constructor() {
    super(CANCELLED_RUN_MESSAGE);
    this.name = 'CancelledRun';
  }
}

const fileIdOf = (file: File): string | undefined => (isVantorelFile(file) ? file.fileId : undefined);

/** A tool that never reaches the processing server need not wait for it. */
function runsInBrowser<P>(config: ToolOperationConfig<P>, endpoint: string | null): boolean {
  if (config.runsInBrowser) return true;
  // A custom tool without any endpoint works in the page; any request it still makes waits for the
  // server inside the client itself.
  return config.toolType === ToolType.custom && endpoint === null && !(config.endpoints && config.endpoints.length > 0);
}

export function useToolOperation<P>(config: ToolOperationConfig<P>): ToolOperationHook<P> {
  const { t } = useTranslation();
  const [state, dispatch] = useReducer(toolStateReducer, initialToolState);
  const fileContext = useFileContext();
  const { actions, selectors, consumeFiles, undoConsumeFiles } = fileContext;
  const { cleanupBlobUrls, generateThumbnails, extractZipFiles, createDownloadInfo } = useToolResources();
  const undoRecord = useRef<UndoRecord | null>(null);
  const abortController = useRef<AbortController | null>(null);
  const cancelRequested = useRef(false);
  const lastEligible = useRef<File[] | null>(null);
  const configRef = useRef(config);
  configRef.current = config;

  useEffect(() => () => abortController.current?.abort(CANCEL_REASON), []);

  const stubOf = useCallback(
    (file: File): VantorelFileStub | undefined => {
      const id = fileIdOf(file);
      return id ? selectors.getVantorelFileStub(id) : undefined;
    },
    [selectors],
  );

  /** The files the endpoint takes, judged by their stubs where known, without empty files. */
  const contractEligible = useCallback(
    (parameters: P, files: File[]) => {
      const { acceptsFile } = configRef.current;
      const endpoint = resolveEndpoint(configRef.current.endpoint, parameters);
      // A tool without an endpoint has no contract to judge its files: its own rule does, where it has one.
      if (endpoint === null && acceptsFile) return files.filter((file) => acceptsFile(stubOf(file) ?? file));
      return files.filter((file) => isFileEligible(endpoint, stubOf(file) ?? file));
    },
    [stubOf],
  );

  const getEligibleFiles = useCallback(
    (parameters: P, files: File[]) => {
      const next = contractEligible(parameters, files).filter((file) => file.size > 0);
      const previous = lastEligible.current;
      if (previous && previous.length === next.length && previous.every((file, i) => file === next[i])) return previous;
      lastEligible.current = next;
      return next;
    },
    [contractEligible],
  );

  const resetResults = useCallback(() => {
    cleanupBlobUrls();
    dispatch({ type: 'RESET_RESULTS' });
    undoRecord.current = null;
  }, [cleanupBlobUrls]);

  const clearError = useCallback(() => dispatch({ type: 'CLEAR_ERROR' }), []);

  const cancelOperation = useCallback(() => {
    cancelRequested.current = true;
    abortController.current?.abort(CANCEL_REASON);
    abortController.current = null;
    dispatch({ type: 'SET_LOADING', payload: false });
    dispatch({ type: 'SET_PROGRESS', payload: null });
    dispatch({ type: 'SET_STATUS', payload: t('toolRun.cancelled', 'Operation cancelled') });
  }, [t]);

  const markFailed = useCallback((id: string) => actions.markFileError(id), [actions]);

  /** One request per input, in order; failed inputs are marked and the loop goes on. */
  const processFiles = useCallback(
    async (
      parameters: P,
      inputs: File[],
      endpoint: string | null,
    ): Promise<{ results: File[]; succeeded: File[]; summary: string; reports: string[] }> => {
      const current = configRef.current;
      if (current.toolType !== ToolType.singleFile) throw new Error('not a single-file tool');
      const results: File[] = [];
      const reports: string[] = [];
      const succeeded: File[] = [];
      const failures: { name: string; id?: string; error: unknown }[] = [];
      const total = inputs.length;
      for (let i = 0; i < total; i += 1) {
        if (cancelRequested.current) throw new CancelledRun();
        const file = inputs[i];
        dispatch({ type: 'SET_PROGRESS', payload: { current: i + 1, total, currentFileName: file.name } });
        dispatch({
          type: 'SET_STATUS',
          payload: t('toolRun.processingFile', 'Processing {{name}} ({{current}}/{{total}})', {
            name: file.name,
            current: i + 1,
            total,
          }),
        });
        if (!endpoint) throw new Error(t('toolRun.noEndpoint', 'This operation has no backend endpoint and cannot be executed directly.'));
        const id = fileIdOf(file);
        try {
          const controller = new AbortController();
          abortController.current = controller;
          const response = await apiClient.post<Blob>(endpoint, current.buildFormData(parameters, file), {
            responseType: 'blob',
            signal: controller.signal,
          });
          const files = await processResponse(
            response.data,
            [file],
            current.filePrefix,
            current.responseHandler,
            current.preserveBackendFilename ? response.headers : undefined,
          );
          if (files.length === 0 || files.every((f) => f.size === 0)) {
            throw new Error(t('toolRun.emptyOutput', '{{endpoint}} returned an empty output', { endpoint }));
          }
          results.push(...files);
          succeeded.push(file);
          const report = current.reportHeader ? response.headers.get(current.reportHeader) : null;
          if (report) reports.push(report);
        } catch (error) {
          if (isCancellation(error) || cancelRequested.current) throw new CancelledRun();
          failures.push({ name: file.name, id, error });
          if (id) {
            markFailed(id);
            void reportFileRunFailure(current.operationType, error, [id]);
          }
        }
      }
      abortController.current = null;
      const failedNames = failures.map((failure) => failure.name).join(', ');
      if (failures.length > 0 && results.length === 0) {
        throw new Error(t('toolRun.allFailed', 'Failed to process all files: {{names}}', { names: failedNames }));
      }
      const summary =
          failures.length > 0
            ? t('toolRun.processedWithFailures', 'Processed {{done}}/{{total}} files. Failed: {{names}}', {
                done: results.length,
                total,
                names: failedNames,
              })
            : t('toolRun.processed', {
                count: results.length,
                defaultValue_one: 'Successfully processed {{count}} file',
                defaultValue_other: 'Successfully processed {{count}} files',
              });
      dispatch({ type: 'SET_STATUS', payload: summary });
      return { results, succeeded, summary, reports };
    },
    [markFailed, t],
  );

  const executeOperation = useCallback(
    async (parameters: P, selectedFiles: File[]) => {
      const current = configRef.current;
      if (selectedFiles.length === 0) {
        dispatch({ type: 'SET_ERROR', payload: t('noFileSelected', 'No file loaded') });
        return;
      }
      const endpoint = resolveEndpoint(current.endpoint, parameters);
      const eligible = contractEligible(parameters, selectedFiles);
      const inputs: File[] = [];
      for (const file of eligible) {
        const id = fileIdOf(file);
        if (file.size === 0) {
          if (id) markFailed(id);
        } else inputs.push(file);
      }
      if (inputs.length === 0) {
        dispatch({ type: 'SET_ERROR', payload: t('noValidFiles', 'No valid files to process') });
        return;
      }
      if (!runsInBrowser(current, endpoint)) {
        try {
          await ensureBackend();
        } catch {
          dispatch({ type: 'SET_ERROR', payload: t('backendHealth.offline', 'Embedded backend is offline. Please try again shortly.') });
          return;
        }
      }

      cancelRequested.current = false;
      dispatch({ type: 'SET_LOADING', payload: true });
      dispatch({ type: 'CLEAR_ERROR' });
      dispatch({ type: 'RESET_RESULTS' });
      cleanupBlobUrls();
      dispatch({ type: 'SET_STATUS', payload: t('toolRun.processingFiles', 'Processing files...') });
      let serverFailedIds: string[] = [];
      const onMarkError = (event: Event) => {
        const ids = (event as CustomEvent<{ fileIds?: unknown }>).detail?.fileIds;
        if (Array.isArray(ids)) serverFailedIds = ids.filter((id): id is string => typeof id === 'string');
      };
      window.addEventListener(MARK_ERROR_EVENT, onMarkError);
      const inputIds = inputs.map(fileIdOf).filter((id): id is string => !!id);

      try {
        let results: File[] = [];
        let succeeded: File[] = [];
        // The line left on screen once the results are in place.
        let summary = '';
        let reports: string[] = [];
        if (current.toolType === ToolType.singleFile) {
          ({ results, succeeded, summary, reports } = await processFiles(parameters, inputs, endpoint));
        } else if (current.toolType === ToolType.multiFile) {
          if (!endpoint) throw new Error(t('toolRun.noEndpoint', 'This operation has no backend endpoint and cannot be executed directly.'));
          const response = await apiClient.post<Blob>(endpoint, current.buildFormData(parameters, inputs), { responseType: 'blob' });
          const blob = response.data;
          const contentType = response.headers.get('content-type');
          const zip = toolRunnerIntegrations.zip;
          if (current.responseHandler) {
            const handled = await current.responseHandler(blob, inputs);
            results = Array.isArray(handled) ? handled : [handled];
          } else if (zip ? await zip.isZipResponse(blob, contentType) : await looksLikeZip(blob, contentType)) {
            results = await extractZipFiles(blob, `${current.operationType}_results.zip`);
          } else {
            const name = `${current.filePrefix ?? ''}${inputs[0]?.name || 'document.pdf'}`;
            results = [new File([blob], name, { type: 'application/pdf', lastModified: Date.now() })];
          }
          if (results.length === 0) throw new Error(t('toolRun.noFilesReturned', 'The server processed the request but returned no files.'));
          succeeded = [...inputs];
        } else {
          const output = await current.customProcessor(parameters, inputs);
          results = output.files ?? [];
          succeeded = output.consumedAllInputs
            ? [...inputs]
            : output.sources && output.sources.length === results.length
              ? output.sources.filter((source) => inputs.includes(source))
              : matchOutputsToInputs(inputs, results).succeeded;
        }

        // Error marks. When outputs of a custom tool name none of its inputs, nothing is known about
        // which inputs failed, so none is marked.
        const knownOutcome = current.toolType !== ToolType.custom || succeeded.length > 0;
        if (knownOutcome) {
          for (const file of inputs) {
            const id = fileIdOf(file);
            if (!id) continue;
            if (succeeded.includes(file)) actions.clearFileError(id);
            else markFailed(id);
          }
        }
        if (serverFailedIds.length > 0) {
          const failed = new Set(serverFailedIds);
          succeeded = inputs.filter((file) => !failed.has(fileIdOf(file) ?? ''));
          for (const id of serverFailedIds) markFailed(id);
        }

        if (results.length > 0) {
          toolRunnerIntegrations.trackEvent('editor_operation', {
            source: 'editor',
            tool: current.operationType,
            file_count: succeeded.length || inputs.length,
          });
          dispatch({ type: 'SET_FILES', payload: results });
          dispatch({ type: 'SET_REPORTS', payload: reports });
          dispatch({ type: 'SET_GENERATING_THUMBNAILS', payload: true });
          const [thumbnails, download] = await Promise.all([
            generateThumbnails(results).finally(() => dispatch({ type: 'SET_GENERATING_THUMBNAILS', payload: false })),
            createDownloadInfo(results, current.operationType),
          ]);
          dispatch({ type: 'SET_THUMBNAILS', payload: thumbnails });

          const asVersions = resultsAreVersions(succeeded, results);
          dispatch({ type: 'SET_STATUS', payload: t('toolRun.generatingMetadata', 'Generating metadata for processed files...') });
          const metadata: (ProcessedFile | undefined)[] = [];
          for (const result of results) {
            try {
              metadata.push(await engineHooks.generateProcessedFile(result));
            } catch (error) {
              console.warn('[toolOperation] no page metadata for', result.name, error);
              metadata.push(undefined);
            }
          }
          const inputStubs = inputs.map((file) => stubOf(file) ?? createNewStub(file, fileIdOf(file)));
          const stubBefore = new Map(inputs.map((file, i) => [file, { ...inputStubs[i] }]));
          const succeededIds = succeeded.map(fileIdOf).filter((id): id is string => !!id);
          const thumbnailOf = (i: number) => metadata[i]?.thumbnailUrl || thumbnails[i] || undefined;

          let outputStubs: VantorelFileStub[];
          if (asVersions) {
            const entry = { toolId: current.operationType, timestamp: Date.now() };
            const keepsDiskLink = succeeded.length === 1 && results.length === 1;
            outputStubs = results.map((result, i) => {
              const parent = (succeeded[i] && stubBefore.get(succeeded[i])) || inputStubs[i] || inputStubs[0];
              const child = createChildStub(parent, entry, result, thumbnailOf(i), metadata[i]);
              if (!keepsDiskLink) {
                delete child.localFilePath;
                delete child.isDirty;
                delete child.diskSyncedSize;
                delete child.diskSyncedModifiedMs;
              }
              return child;
            });
          } else {
            outputStubs = results.map((result, i) => createNewStub(result, undefined, thumbnailOf(i), metadata[i]));
          }
          const outputFiles: VantorelFile[] = results.map((result, i) => wrapAsVantorelFile(result, outputStubs[i].id));
          const outputIds = await consumeFiles(succeededIds, outputFiles, outputStubs);

          if (asVersions) {
            if (outputIds.length === 1) toolRunnerIntegrations.setActiveFileId(outputIds[0]);
            const firstStub = stubBefore.get(inputs[0]);
            dispatch({
              type: 'SET_DOWNLOAD_INFO',
              payload: { url: download.url, filename: download.filename, localPath: firstStub?.localFilePath ?? null, outputFileIds: outputIds },
            });
          } else {
            dispatch({
              type: 'SET_DOWNLOAD_INFO',
              payload: { url: download.url, filename: download.filename, localPath: null, outputFileIds: outputIds },
            });
            toolRunnerIntegrations.setWorkbenchView(
              results.length === 1 && results[0].type === 'application/pdf' ? 'viewer' : 'fileEditor',
            );
          }

          undoRecord.current = {
            inputs: [...inputs],
            stubs: inputs.map((file) => stubBefore.get(file)!),
            outputFileIds: outputIds,
          };
          recordToolLineage({
            toolId: current.operationType,
            inputs: succeeded.map((file) => stubBefore.get(file)!),
            outputFileIds: outputIds,
          });
          dispatch({ type: 'SET_STATUS', payload: summary });
        }
      } catch (error) {
        if (error instanceof CancelledRun || isCancellation(error)) {
          dispatch({ type: 'SET_ERROR', payload: t('toolRun.cancelledRun', 'Operation was cancelled') });
        } else if (handle422FileErrors(error, markFailed)) {
          dispatch({ type: 'SET_STATUS', payload: t('error.invalidOrCorruptedFiles', 'Process failed due to invalid/corrupted file(s)') });
          dispatch({ type: 'SET_ERROR', payload: null });
        } else {
          void reportFileRunFailure(current.operationType, error, inputIds);
          let message: string | null = null;
          if (isApiError(error) && !error.response) {
            const form = new FormData();
            for (const file of inputs) form.append('file', file);
            const unreadable = await unreadableFileParts(form);
            if (unreadable.length > 0) {
              message = t(
                'error.unreadableFile',
                '{{names}} can no longer be read. It may have been moved, edited or deleted since you opened it. Open it again and try once more.',
                { names: unreadable.map((file) => file.name || 'file').join(', ') },
              );
            }
          }
          message ??= current.getErrorMessage ? current.getErrorMessage(error) : extractErrorMessage(error);
          dispatch({ type: 'SET_ERROR', payload: message });
          dispatch({ type: 'SET_STATUS', payload: '' });
        }
      } finally {
        window.removeEventListener(MARK_ERROR_EVENT, onMarkError);
        abortController.current = null;
        dispatch({ type: 'SET_LOADING', payload: false });
        dispatch({ type: 'SET_PROGRESS', payload: null });
      }
    },
    [
      actions,
      cleanupBlobUrls,
      consumeFiles,
      contractEligible,
      createDownloadInfo,
      extractZipFiles,
      generateThumbnails,
      markFailed,
      processFiles,
      stubOf,
      t,
    ],
  );

  const undoOperation = useCallback(async () => {
    const record = undoRecord.current;
    if (!record) {
      dispatch({ type: 'SET_ERROR', payload: t('noOperationToUndo', 'No operation to undo') });
      return;
    }
    if (record.inputs.length === 0 || record.stubs.length === 0) {
      dispatch({ type: 'SET_ERROR', payload: t('invalidUndoData', 'Cannot undo: invalid operation data') });
      return;
    }
    if (record.outputFileIds.length === 0) {
      dispatch({ type: 'SET_ERROR', payload: t('noFilesToUndo', 'Cannot undo: no files were processed in the last operation') });
      return;
    }
    try {
      await undoConsumeFiles(record.inputs, record.stubs, record.outputFileIds);
      resetResults();
      dispatch({ type: 'SET_STATUS', payload: t('undoSuccess', 'Operation undone successfully') });
    } catch (error) {
      const kind = undoFailureKind(error);
      const reason =
        kind === 'mismatch'
          ? t('undoDataMismatch', 'Cannot undo: operation data is corrupted')
          : kind === 'storage'
            ? t('undoStorageError', 'Undo completed but some files could not be saved to storage')
            : kind === 'quota'
              ? t('undoQuotaError', 'Cannot undo: insufficient storage space')
              : error instanceof Error
                ? error.message
                : String(error);
      dispatch({ type: 'SET_ERROR', payload: `${t('undoFailed', 'Failed to undo operation')}: ${reason}` });
    }
  }, [resetResults, t, undoConsumeFiles]);

  return useMemo(
    () => ({ ...state, getEligibleFiles, executeOperation, resetResults, clearError, cancelOperation, undoOperation }),
    [state, getEligibleFiles, executeOperation, resetResults, clearError, cancelOperation, undoOperation],
  );
}
