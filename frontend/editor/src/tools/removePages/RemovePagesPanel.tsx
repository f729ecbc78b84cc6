import { useTranslation } from 'react-i18next';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import { ServerToolPanel, TextField, type ToolSettingsProps } from '../shared/serverTool';
import { removePagesTool, type RemovePagesParameters } from './removePagesTool';

export function RemovePagesSettings({ parameters: p, onParameterChange: set, disabled }: ToolSettingsProps<RemovePagesParameters>) {
  const { t } = useTranslation();
  return (
    <TextField
      label={t('removePages.pages', 'Pages to remove')}
      value={p.pageNumbers}
      onChange={(v) => set('pageNumbers', v)}
      disabled={disabled}
      placeholder="1,3,5-8,2n"
      testId="remove-pages"
    />
  );
}

export default function RemovePagesPanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  return (
    <ServerToolPanel
      tool={removePagesTool}
      panelProps={props}
      Settings={RemovePagesSettings}
      texts={{ submit: t('removePages.submit', 'Remove Pages'), results: t('removePages.title', 'Pages Removed') }}
    />
  );
}
