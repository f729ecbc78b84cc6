import { useTranslation } from 'react-i18next';
import { Banner } from '../../app/kit';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import { createToolFlow } from '../shared/createToolFlow';
import { useBaseTool } from '../shared/useBaseTool';
import { useCompressOperation, useCompressParameters } from './compressOperation';
import { useCompressNotice } from './compressNotice';
import CompressSettings from './CompressSettings';

export default function CompressPanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  const base = useBaseTool('compress', useCompressParameters, useCompressOperation, props);
  const { params, operation } = base;
  const notice = useCompressNotice(operation.isLoading, base.selectedFiles, operation.outputFileIds, params.parameters, t);
  return createToolFlow({
    files: { selectedFiles: base.selectedFiles, isCollapsed: base.hasResults },
    steps: [
      {
        title: t('compress.settings.title', 'Settings'),
        isCollapsed: base.settingsCollapsed,
        onCollapsedClick: base.hasResults ? base.handleSettingsReset : undefined,
        content: <CompressSettings parameters={params.parameters} onParameterChange={params.updateParameter} disabled={operation.isLoading} />,
      },
    ],
    executeButton: {
      text: t('compress.submit', 'Compress'),
      loadingText: t('loading', 'Loading...'),
      onClick: () => void base.handleExecute(),
      isVisible: !base.hasResults,
      endpointEnabled: base.endpointEnabled,
      paramsValid: params.validateParameters(),
      testId: 'compress-run',
    },
    review: {
      isVisible: base.hasResults,
      operation,
      title: t('compress.title', 'Compression Results'),
      onFileClick: base.handleThumbnailClick,
      onUndo: base.handleUndo,
      notice:
        notice.sizes || notice.warning ? (
          <>
            {notice.sizes && (
              <div className="compress-sizes" data-testid="compress-sizes" data-reduced={notice.sizes.reduced}>
                {notice.sizes.text}
              </div>
            )}
            {notice.warning && <Banner tone="warning" description={notice.warning} />}
          </>
        ) : undefined,
      toolId: 'compress',
    },
  });
}
