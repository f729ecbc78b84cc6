// The panel of a tool with one settings step and a run button: the content and security tools share it.
import type { ComponentType, ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import type { ToolOperationHook } from '../operation/useToolOperation';
import type { ToolParametersHook } from '../operation/useToolParameters';
import { createToolFlow } from '../shared/createToolFlow';
import { useBaseTool } from '../shared/useBaseTool';
import './contentTools.css';

/** What a settings component of these tools receives. */
export interface ToolSettingsProps<P> {
  parameters: P;
  onParameterChange: <K extends keyof P>(key: K, value: P[K]) => void;
  disabled?: boolean;
}

export interface SettingsToolPanelConfig<P> {
  toolId: string;
  useParameters: () => ToolParametersHook<P>;
  useOperation: () => ToolOperationHook<P>;
  /** null: the tool has nothing to set. */
  Settings: ComponentType<ToolSettingsProps<P>> | null;
  texts: { settings: string; submit: string; results: string };
  /** Shown below the settings (a preview). */
  below?: (parameters: P, files: File[], update: <K extends keyof P>(key: K, value: P[K]) => void) => ReactNode;
}

export function SettingsToolPanel<P>({ config, props }: { config: SettingsToolPanelConfig<P>; props: ToolPanelProps }) {
  const { t } = useTranslation();
  const { toolId, Settings, texts } = config;
  const base = useBaseTool(toolId, config.useParameters, config.useOperation, props);
  const { params, operation } = base;
  return createToolFlow({
    files: { selectedFiles: base.selectedFiles, isCollapsed: base.hasResults },
    steps: Settings
      ? [
          {
            title: texts.settings,
            isCollapsed: base.settingsCollapsed,
            onCollapsedClick: base.hasResults ? base.handleSettingsReset : undefined,
            content: (
              <>
                <Settings parameters={params.parameters} onParameterChange={params.updateParameter} disabled={operation.isLoading} />
                {config.below?.(params.parameters, base.selectedFiles, params.updateParameter)}
              </>
            ),
          },
        ]
      : [],
    executeButton: {
      text: texts.submit,
      loadingText: t('loading', 'Loading...'),
      onClick: () => void base.handleExecute(),
      isVisible: !base.hasResults,
      endpointEnabled: base.endpointEnabled,
      paramsValid: params.validateParameters(),
      testId: `${toolId}-run`,
    },
    review: {
      isVisible: base.hasResults,
      operation,
      title: texts.results,
      onFileClick: base.handleThumbnailClick,
      onUndo: base.handleUndo,
      toolId,
    },
  });
}
