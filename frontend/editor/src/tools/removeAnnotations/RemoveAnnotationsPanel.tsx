import { useTranslation } from 'react-i18next';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import { SettingsToolFlow } from '../browserTools/settingsToolFlow';
import { useBaseTool } from '../shared/useBaseTool';
import { useRemoveAnnotationsOperation, useRemoveAnnotationsParameters } from './removeAnnotationsOperation';

export default function RemoveAnnotationsPanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  const base = useBaseTool('removeAnnotations', useRemoveAnnotationsParameters, useRemoveAnnotationsOperation, props);
  const settings = (
    <p className="tool-step__content" data-testid="remove-annotations-info">
      {t(
        'removeAnnotations.info',
        'Removes every annotation (comments, highlights, drawings, stamps and form widgets) from all pages. The document is changed in this window and never sent anywhere.',
      )}
    </p>
  );
  return (
    <SettingsToolFlow
      base={base}
      options={{
        toolId: 'removeAnnotations',
        settingsTitle: t('removeAnnotations.settings.title', 'Settings'),
        settings,
        runText: t('removeAnnotations.submit', 'Remove Annotations'),
        resultsTitle: t('removeAnnotations.results', 'Annotations Removed'),
        runTestId: 'remove-annotations-run',
        runsInBrowser: true,
      }}
    />
  );
}
