// The panel layout of a tool with one settings step, a run button and the review of its results.
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { createToolFlow } from '../shared/createToolFlow';
import type { BaseTool } from '../shared/useBaseTool';
import './browserTools.css';

export interface SettingsToolFlowOptions {
  toolId: string;
  settingsTitle: string;
  settings: ReactNode;
  runText: string;
  resultsTitle: string;
  runTestId: string;
  /** The tool works in the page and does not wait for the processing server. */
  runsInBrowser?: boolean;
  notice?: ReactNode;
}

export function SettingsToolFlow<P>({ base, options }: { base: BaseTool<P>; options: SettingsToolFlowOptions }) {
  const { t } = useTranslation();
  const { params, operation } = base;
  return createToolFlow({
    files: { selectedFiles: base.selectedFiles, isCollapsed: base.hasResults },
    steps: [
      {
        title: options.settingsTitle,
        isCollapsed: base.settingsCollapsed,
        onCollapsedClick: base.hasResults ? base.handleSettingsReset : undefined,
        content: options.settings,
      },
    ],
    executeButton: {
      text: options.runText,
      loadingText: t('loading', 'Loading...'),
      onClick: () => void base.handleExecute(),
      isVisible: !base.hasResults,
      endpointEnabled: base.endpointEnabled,
      paramsValid: params.validateParameters(),
      runsInBrowser: options.runsInBrowser,
      testId: options.runTestId,
    },
    review: {
      isVisible: base.hasResults,
      operation,
      title: options.resultsTitle,
      onFileClick: base.handleThumbnailClick,
      onUndo: base.handleUndo,
      notice: options.notice,
      toolId: options.toolId,
    },
  });
}
