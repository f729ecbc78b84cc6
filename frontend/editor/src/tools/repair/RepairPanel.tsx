import { useTranslation } from 'react-i18next';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import NoSettings from '../shared/NoSettings';
import { ServerToolPanel } from '../shared/serverTool';
import { repairTool } from './repairTool';

export default function RepairPanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  return (
    <ServerToolPanel
      tool={repairTool}
      panelProps={props}
      Settings={NoSettings}
      hideSettings
      texts={{ submit: t('repair.submit', 'Repair'), results: t('repair.title', 'Repair Results') }}
    />
  );
}
