import { useTranslation } from 'react-i18next';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import NoSettings from '../shared/NoSettings';
import { ServerToolPanel } from '../shared/serverTool';
import { unlockPDFFormsTool } from './unlockPDFFormsTool';

export default function UnlockPDFFormsPanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  return (
    <ServerToolPanel
      tool={unlockPDFFormsTool}
      panelProps={props}
      Settings={NoSettings}
      hideSettings
      texts={{ submit: t('unlockPDFForms.submit', 'Unlock Forms'), results: t('unlockPDFForms.results', 'Unlocked Forms Results') }}
    />
  );
}
