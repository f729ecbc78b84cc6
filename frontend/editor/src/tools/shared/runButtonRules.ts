// Why a tool's run button is disabled, and the label it carries.
import type { TFunction } from 'i18next';

export type RunButtonReason = 'endpointUnavailable' | 'filesLoading' | 'noFiles' | 'invalidParams' | 'viewerMode';

export interface RunButtonInput {
  /** A reason the panel gives itself; it wins over every other. */
  disabledReason?: RunButtonReason | null;
  /** The single endpoint check; null or undefined while unknown. */
  endpointEnabled?: boolean | null;
  selectedCount: number;
  minFiles: number;
  paramsValid?: boolean;
}

/** The first reason that applies, or null when the button may run. */
export function runButtonReason({ disabledReason, endpointEnabled, selectedCount, minFiles, paramsValid }: RunButtonInput): RunButtonReason | null {
  if (disabledReason) return disabledReason;
  if (endpointEnabled === false) return 'endpointUnavailable';
  if (selectedCount < minFiles) return 'noFiles';
  if (paramsValid === false) return 'invalidParams';
  return null;
}

export function runButtonReasonText(reason: RunButtonReason, t: TFunction): string {
  switch (reason) {
    case 'endpointUnavailable':
      return t('tool.endpointUnavailable', 'This tool is unavailable on your server.');
    case 'filesLoading':
      return t('tool.filesLoading', 'Files are still loading, please wait.');
    case 'noFiles':
      return t('tool.noFiles', 'Add a file to get started.');
    case 'invalidParams':
      return t('tool.invalidParams', 'Fill in the required settings.');
    case 'viewerMode':
      return t('tool.viewerMode', 'Switch to the file editor to select multiple files.');
  }
}

export type BackendState = 'starting' | 'healthy' | 'unhealthy' | string;

/** The hint shown instead of running while the local server is not healthy; null when it is. */
export function backendHint(status: BackendState, t: TFunction): string | null {
  if (status === 'healthy') return null;
  if (status === 'starting') return t('backendHealth.starting', 'Backend starting up...');
  if (status === 'unhealthy') return t('backendHealth.unavailable', 'Backend is unavailable');
  return t('backendHealth.checking', 'Checking backend status...');
}

export interface ScopeInput {
  inViewer: boolean;
  openCount: number;
  selectedCount: number;
}

/** The run button label with its scope: "(this file)" in the viewer with several files open, "(n files)" elsewhere. */
export function runButtonLabel(text: string, { inViewer, openCount, selectedCount }: ScopeInput, t: TFunction): string {
  if (inViewer && openCount > 1) return `${text} (${t('tool.scopeThisFile', 'this file')})`;
  if (!inViewer && selectedCount > 1) return `${text} (${selectedCount} ${t('tool.scopeFiles', 'files')})`;
  return text;
}

/** The line under the button naming what the run applies to, or null. */
export function scopeHint(
  { inViewer, openCount, selectedCount }: ScopeInput,
  fileName: string | undefined,
  t: TFunction,
): string | null {
  if (inViewer && openCount > 1 && fileName) return t('tool.onlyApplyingTo', 'Only applying to: {{fileName}}', { fileName });
  if (!inViewer && openCount > 0 && selectedCount === 0) return t('tool.selectFilesHint', 'Select files in Active Files to run this tool');
  return null;
}

/** Step numbering: each visible step counts; numbers show from three visible steps or when forced. */
export function stepNumbers(visible: readonly boolean[], force = false): (number | null)[] {
  const count = visible.filter(Boolean).length;
  const show = force || count >= 3;
  let n = 0;
  return visible.map((isVisible) => (isVisible ? (n += 1, show ? n : null) : null));
}
