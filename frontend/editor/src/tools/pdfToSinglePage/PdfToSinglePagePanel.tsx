import { useTranslation } from 'react-i18next';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import NoSettings from '../shared/NoSettings';
import { ServerToolPanel } from '../shared/serverTool';
import { pdfToSinglePageTool } from './pdfToSinglePageTool';

export default function PdfToSinglePagePanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  return (
    <ServerToolPanel
      tool={pdfToSinglePageTool}
      panelProps={props}
      Settings={NoSettings}
      hideSettings
      texts={{ submit: t('pdfToSinglePage.submit', 'Make One Page'), results: t('pdfToSinglePage.title', 'Single Page') }}
    />
  );
}
