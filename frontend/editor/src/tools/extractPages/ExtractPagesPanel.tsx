import { useTranslation } from 'react-i18next';
import { useFileSelectors } from '../../documents';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import { SettingsToolFlow } from '../browserTools/settingsToolFlow';
import { useBaseTool } from '../shared/useBaseTool';
import { useExtractPagesOperation, useExtractPagesParameters } from './extractPagesOperation';
import ExtractPagesSettings from './ExtractPagesSettings';

export default function ExtractPagesPanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  const selectors = useFileSelectors();
  const base = useBaseTool('extractPages', useExtractPagesParameters, useExtractPagesOperation, props);
  const { params, operation } = base;
  const firstId = (base.selectedFiles[0] as (File & { fileId?: string }) | undefined)?.fileId;
  const pageCount = firstId ? selectors.getVantorelFileStub(firstId)?.processedFile?.totalPages : undefined;
  const settings = (
    <ExtractPagesSettings parameters={params.parameters} onParameterChange={params.updateParameter} disabled={operation.isLoading} pageCount={pageCount} />
  );
  return (
    <SettingsToolFlow
      base={base}
      options={{
        toolId: 'extractPages',
        settingsTitle: t('extractPages.settings.title', 'Pages'),
        settings,
        runText: t('extractPages.submit', 'Extract Pages'),
        resultsTitle: t('extractPages.results', 'Extracted Pages'),
        runTestId: 'extract-pages-run',
      }}
    />
  );
}
