import { useTranslation } from 'react-i18next';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import { SettingsToolPanel } from '../content/SettingsToolPanel';
import { stampHooks, type StampParameters } from './stampOperation';
import StampSettings, { StampPreview } from './StampSettings';

export default function StampPanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  return (
    <SettingsToolPanel<StampParameters>
      props={props}
      config={{
        toolId: 'addStamp',
        ...stampHooks,
        Settings: StampSettings,
        texts: { settings: t('AddStampRequest.settings.title', 'Stamp'), submit: t('AddStampRequest.submit', 'Add stamp'), results: t('AddStampRequest.title', 'Stamped PDFs') },
        below: (parameters, files, update) => <StampPreview parameters={parameters} fileName={files[0]?.name ?? null} onMove={(x, y) => { update('overrideX', x); update('overrideY', y); }} />,
      }}
    />
  );
}
