import { useTranslation } from 'react-i18next';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import { SettingsToolFlow } from '../browserTools/settingsToolFlow';
import { useBaseTool } from '../shared/useBaseTool';
import { useAutoRotateOperation, useAutoRotateParameters } from './autoRotateOperation';
import AutoRotateSettings from './AutoRotateSettings';
import { RotateReportView } from './RotateReportView';

export default function AutoRotatePanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  const base = useBaseTool('autoRotate', useAutoRotateParameters, useAutoRotateOperation, props);
  const { params, operation } = base;
  const reports = (operation as ReturnType<typeof useAutoRotateOperation>).reports;
  return (
    <SettingsToolFlow
      base={base}
      options={{
        toolId: 'autoRotate',
        settingsTitle: t('autoRotate.settings.title', 'Settings'),
        settings: <AutoRotateSettings parameters={params.parameters} onParameterChange={params.updateParameter} disabled={operation.isLoading} />,
        runText: t('autoRotate.submit', 'Auto Rotate'),
        resultsTitle: t('autoRotate.results', 'Auto Rotate Results'),
        runTestId: 'auto-rotate-run',
        notice: <RotateReportView reports={reports} />,
      }}
    />
  );
}
