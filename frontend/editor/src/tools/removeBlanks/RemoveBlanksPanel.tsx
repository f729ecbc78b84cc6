import { useTranslation } from 'react-i18next';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import { SliderWithInput, ToggleSwitch } from '../shared/widgets/settingWidgets';
import { NumberField, ServerToolPanel, type ToolSettingsProps } from '../shared/serverTool';
import { removeBlanksTool, type RemoveBlanksParameters } from './removeBlanksTool';

export function RemoveBlanksSettings({ parameters: p, onParameterChange: set, disabled }: ToolSettingsProps<RemoveBlanksParameters>) {
  const { t } = useTranslation();
  return (
    <>
      <SliderWithInput label={t('removeBlanks.threshold', 'How far from white still counts as white')} value={p.threshold} onChange={(v) => set('threshold', v)} min={0} max={255} suffix="" disabled={disabled} />
      <NumberField label={t('removeBlanks.whitePercent', 'Share of white a blank page has (%)')} value={p.whitePercent} onChange={(v) => set('whitePercent', v)} min={0.1} max={100} step={0.1} disabled={disabled} />
      <ToggleSwitch
        checked={p.includeBlankPages}
        onChange={(v) => set('includeBlankPages', v)}
        disabled={disabled}
        label={t('removeBlanks.includeBlankPages', 'Include detected blank pages')}
        description={t('removeBlanks.includeBlankPagesHelp', 'Also makes a separate PDF of the blank pages that were removed.')}
      />
    </>
  );
}

export default function RemoveBlanksPanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  return (
    <ServerToolPanel
      tool={removeBlanksTool}
      panelProps={props}
      Settings={RemoveBlanksSettings}
      texts={{ submit: t('removeBlanks.submit', 'Remove Blank Pages'), results: t('removeBlanks.title', 'Blank Pages Removed') }}
    />
  );
}
