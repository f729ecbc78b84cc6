// Drawing pages of other PDFs over (or under) the pages of a document.
import { useCallback, useMemo } from 'react';
import { defineServerTool, type ServerTool } from '../shared/serverTool';

export type OverlayMode = 'SequentialOverlay' | 'InterleavedOverlay' | 'FixedRepeatOverlay';

export interface OverlayPdfsParameters {
  overlayFiles: File[];
  overlayMode: OverlayMode;
  /** 0 in front of the page, 1 behind it. */
  overlayPosition: 0 | 1;
  counts: number[];
}

export const defaultOverlayParameters: OverlayPdfsParameters = { overlayFiles: [], overlayMode: 'SequentialOverlay', overlayPosition: 0, counts: [] };

export function overlayToApiParams(p: OverlayPdfsParameters): Record<string, unknown> {
  const fields: Record<string, unknown> = { overlayMode: p.overlayMode, overlayPosition: p.overlayPosition };
  if (p.overlayMode === 'FixedRepeatOverlay') fields.counts = p.counts;
  return fields;
}

export function buildOverlayForm(p: OverlayPdfsParameters, file: File): FormData {
  const form = new FormData();
  form.append('fileInput', file);
  for (const overlay of p.overlayFiles) form.append('overlayFiles', overlay);
  for (const [name, value] of Object.entries(overlayToApiParams(p))) {
    for (const item of Array.isArray(value) ? value : [value]) form.append(name, String(item));
  }
  return form;
}

export function validateOverlay(p: OverlayPdfsParameters): boolean {
  if (p.overlayFiles.length === 0) return false;
  if (p.overlayMode !== 'FixedRepeatOverlay') return true;
  return p.counts.length === p.overlayFiles.length && p.counts.every((c) => Number.isFinite(c) && c > 0);
}

const overlayBase = defineServerTool<OverlayPdfsParameters>({
  id: 'overlayPdfs',
  endpoint: '/api/v1/general/overlay-pdfs',
  endpointName: 'overlay-pdf',
  defaultParameters: defaultOverlayParameters,
  toApiParams: overlayToApiParams,
  buildSingle: buildOverlayForm,
  validate: validateOverlay,
  errorText: (t) => t('overlay-pdfs.error.failed', 'An error occurred while overlaying PDFs.'),
});

/** Resetting the settings keeps the chosen overlay files (and their counts). */
function useOverlayParameters() {
  const params = overlayBase.useParameters();
  const { setParameters } = params;
  const resetParameters = useCallback(
    () => setParameters((previous) => ({ ...defaultOverlayParameters, overlayFiles: previous.overlayFiles, counts: previous.counts })),
    [setParameters],
  );
  return useMemo(() => ({ ...params, resetParameters }), [params, resetParameters]);
}

export const overlayPdfsTool: ServerTool<OverlayPdfsParameters> = { ...overlayBase, useParameters: useOverlayParameters };
