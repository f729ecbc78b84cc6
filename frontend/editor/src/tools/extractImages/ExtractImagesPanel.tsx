import { useTranslation } from 'react-i18next';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import { ButtonSelector } from '../shared/widgets/settingWidgets';
import { ServerToolPanel, type ToolSettingsProps } from '../shared/serverTool';
import { extractImagesTool, type ExtractImagesParameters } from './extractImagesTool';

export function ExtractImagesSettings({ parameters: p, onParameterChange: set, disabled }: ToolSettingsProps<ExtractImagesParameters>) {
  const { t } = useTranslation();
  return (
    <ButtonSelector<ExtractImagesParameters['format']>
      label={t('extractImages.format', 'Image format')}
      value={p.format}
      onChange={(v) => set('format', v)}
      disabled={disabled}
      options={[
        { value: 'png', label: 'PNG' },
        { value: 'jpg', label: 'JPG' },
        { value: 'gif', label: 'GIF' },
      ]}
    />
  );
}

export default function ExtractImagesPanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  return (
    <ServerToolPanel
      tool={extractImagesTool}
      panelProps={props}
      Settings={ExtractImagesSettings}
      texts={{ submit: t('extractImages.submit', 'Extract Images'), results: t('extractImages.title', 'Extracted Images') }}
    />
  );
}
