// Wires a tool's parameters and runner to the workbench: the files in scope, resets, run and undo.
import { useCallback, useEffect, useMemo, useRef } from 'react';
import { useViewScopedFiles } from '../../documents';
import { useEndpointEnabled } from '../../workbench/toolRegistry/endpointQueries';
import type { ToolParametersHook } from '../operation/useToolParameters';
import type { ToolOperationHook } from '../operation/useToolOperation';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import { PREVIOUS_MODE_KEY } from '../../workbench/navigation/navigationState';

export interface BaseToolOptions {
  minFiles?: number;
  ignoreViewerScope?: boolean;
  skipResetParamsOnFirstFiles?: boolean;
}

export interface BaseTool<P> {
  selectedFiles: File[];
  params: ToolParametersHook<P>;
  operation: ToolOperationHook<P>;
  endpointEnabled: boolean | null;
  endpointLoading: boolean;
  handleExecute: () => Promise<void>;
  handleThumbnailClick: (file: File) => void;
  handleSettingsReset: () => void;
  handleUndo: () => Promise<void>;
  hasFiles: boolean;
  hasResults: boolean;
  settingsCollapsed: boolean;
  minFiles: number;
}

/**
 * True when the files in scope still hold every output of the last run: a run that moved the view (the viewer's file
 * replaced, or the file editor shown for results the viewer cannot show) keeps its results while they are there.
 */
export function scopeHoldsRunOutputs(scoped: File[], outputFileIds: string[] | null | undefined): boolean {
  if (!outputFileIds || outputFileIds.length === 0) return false;
  const ids = new Set(scoped.map((file) => (file as File & { fileId?: string }).fileId));
  return outputFileIds.every((id) => ids.has(id));
}

const scopeKey = (files: File[]) =>
  files
    .map((file) => (file as File & { fileId?: string }).fileId ?? file.name)
    .sort()
    .join(',');

export function useBaseTool<P>(
  toolName: string,
  useParameters: () => ToolParametersHook<P>,
  useOperation: () => ToolOperationHook<P>,
  props: ToolPanelProps = {},
  options: BaseToolOptions = {},
): BaseTool<P> {
  const { minFiles = 1, ignoreViewerScope = false, skipResetParamsOnFirstFiles = false } = options;
  const { onPreviewFile, onComplete, onError } = props;
  const params = useParameters();
  const operation = useOperation();
  const scoped = useViewScopedFiles(ignoreViewerScope);
  const { parameters } = params;
  const selectedFiles = operation.getEligibleFiles(parameters, scoped);
  const { enabled: endpointEnabled, loading: endpointLoading } = useEndpointEnabled(params.getEndpointName());
  const hasResults = operation.files.length > 0 || operation.downloadUrl !== null;
  const hasFiles = selectedFiles.length >= minFiles;

  const { resetResults, executeOperation, undoOperation } = operation;
  const clearResultsAndPreview = useCallback(() => {
    resetResults();
    onPreviewFile?.(null);
  }, [resetResults, onPreviewFile]);

  // 1. Changed settings invalidate the results shown.
  const firstParameters = useRef(true);
  useEffect(() => {
    if (firstParameters.current) {
      firstParameters.current = false;
      return;
    }
    clearResultsAndPreview();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [parameters]);

  // 2. A new set of files in scope clears the results, except right after a run moved the scope and for as long as
  //    the scope still holds that run's outputs.
  const key = scopeKey(scoped);
  const lastKey = useRef(key);
  const justRan = useRef(false);
  useEffect(() => {
    if (key === '' || key === lastKey.current) return;
    lastKey.current = key;
    if (justRan.current) {
      justRan.current = false;
      return;
    }
    if (scopeHoldsRunOutputs(scoped, operation.outputFileIds)) return;
    clearResultsAndPreview();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);

  // 3. The first files in scope start from the default settings.
  const previousCount = useRef(scoped.length);
  const { resetParameters } = params;
  useEffect(() => {
    if (previousCount.current === 0 && scoped.length > 0 && !skipResetParamsOnFirstFiles) resetParameters();
    previousCount.current = scoped.length;
  }, [scoped.length, skipResetParamsOnFirstFiles, resetParameters]);

  const handleExecute = useCallback(async () => {
    if (!hasFiles) return;
    try {
      justRan.current = true;
      await executeOperation(parameters, scoped);
    } catch (error) {
      justRan.current = false;
      const message = error instanceof Error && error.message ? error.message : `${toolName} operation failed`;
      onError?.(message);
    }
  }, [hasFiles, executeOperation, parameters, scoped, toolName, onError]);

  // The runner's results of the last run reach the caller once.
  const reported = useRef<File[] | null>(null);
  useEffect(() => {
    if (operation.files.length > 0 && reported.current !== operation.files) {
      reported.current = operation.files;
      onComplete?.(operation.files);
    }
    if (!operation.isLoading && operation.files.length === 0) justRan.current = false;
  }, [operation.files, operation.isLoading, onComplete]);

  const handleThumbnailClick = useCallback(
    (file: File) => {
      onPreviewFile?.(file);
      sessionStorage.setItem(PREVIOUS_MODE_KEY, toolName);
    },
    [onPreviewFile, toolName],
  );

  const handleUndo = useCallback(async () => {
    await undoOperation();
    onPreviewFile?.(null);
  }, [undoOperation, onPreviewFile]);

  return useMemo(
    () => ({
      selectedFiles,
      params,
      operation,
      endpointEnabled,
      endpointLoading,
      handleExecute,
      handleThumbnailClick,
      handleSettingsReset: clearResultsAndPreview,
      handleUndo,
      hasFiles,
      hasResults,
      settingsCollapsed: selectedFiles.length === 0 || hasResults,
      minFiles,
    }),
    [selectedFiles, params, operation, endpointEnabled, endpointLoading, handleExecute, handleThumbnailClick, clearResultsAndPreview, handleUndo, hasFiles, hasResults, minFiles],
  );
}
