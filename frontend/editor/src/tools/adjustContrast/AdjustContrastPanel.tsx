import { useTranslation } from 'react-i18next';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import { SettingsToolFlow } from '../browserTools/settingsToolFlow';
import { useBaseTool } from '../shared/useBaseTool';
import { useAdjustContrastOperation, useAdjustContrastParameters } from './adjustContrastOperation';
import { AdjustContrastPreview } from './AdjustContrastPreview';
import AdjustContrastSettings from './AdjustContrastSettings';

export default function AdjustContrastPanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  const base = useBaseTool('adjustContrast', useAdjustContrastParameters, useAdjustContrastOperation, props);
  const { params, operation } = base;
  const settings = (
    <>
      <AdjustContrastSettings parameters={params.parameters} onParameterChange={params.updateParameter} disabled={operation.isLoading} />
      <AdjustContrastPreview files={base.selectedFiles} parameters={params.parameters} />
    </>
  );
  return (
    <SettingsToolFlow
      base={base}
      options={{
        toolId: 'adjustContrast',
        settingsTitle: t('adjustContrast.settings', 'Adjustments'),
        settings,
        runText: t('adjustContrast.submit', 'Apply'),
        resultsTitle: t('adjustContrast.results', 'Adjusted Colors'),
        runTestId: 'adjust-contrast-run',
        runsInBrowser: true,
      }}
    />
  );
}
