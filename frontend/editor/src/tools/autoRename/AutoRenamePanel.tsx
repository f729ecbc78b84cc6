import { useTranslation } from 'react-i18next';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import { ToggleSwitch } from '../shared/widgets/settingWidgets';
import { ServerToolPanel, type ToolSettingsProps } from '../shared/serverTool';
import { autoRenameTool, type AutoRenameParameters } from './autoRenameTool';

export function AutoRenameSettings({ parameters: p, onParameterChange: set, disabled }: ToolSettingsProps<AutoRenameParameters>) {
  const { t } = useTranslation();
  return (
    <ToggleSwitch
      checked={p.useFirstTextAsFallback}
      onChange={(v) => set('useFirstTextAsFallback', v)}
      disabled={disabled}
      label={t('auto-rename.fallback', 'Without a heading, use the first line of text')}
    />
  );
}

export default function AutoRenamePanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  return (
    <ServerToolPanel
      tool={autoRenameTool}
      panelProps={props}
      Settings={AutoRenameSettings}
      texts={{ submit: t('auto-rename.submit', 'Rename'), results: t('auto-rename.title', 'Renamed Files') }}
    />
  );
}
