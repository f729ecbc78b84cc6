import { useTranslation } from 'react-i18next';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import NoSettings from '../shared/NoSettings';
import { ServerToolPanel } from '../shared/serverTool';
import { removeImageTool } from './removeImageTool';

export default function RemoveImagePanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  return (
    <ServerToolPanel
      tool={removeImageTool}
      panelProps={props}
      Settings={NoSettings}
      hideSettings
      texts={{ submit: t('removeImage.submit', 'Remove Images'), results: t('removeImage.title', 'Images Removed') }}
    />
  );
}
