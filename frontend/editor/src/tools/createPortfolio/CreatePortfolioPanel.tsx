import { useTranslation } from 'react-i18next';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import { ServerToolPanel, TextField, type ToolSettingsProps } from '../shared/serverTool';
import { createPortfolioTool, type CreatePortfolioParameters } from './createPortfolioTool';

export function CreatePortfolioSettings({ parameters: p, onParameterChange: set, disabled }: ToolSettingsProps<CreatePortfolioParameters>) {
  const { t } = useTranslation();
  return <TextField label={t('createPortfolio.coverTitle', 'Cover title')} value={p.coverTitle} onChange={(v) => set('coverTitle', v)} disabled={disabled} />;
}

export default function CreatePortfolioPanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  return (
    <ServerToolPanel
      tool={createPortfolioTool}
      panelProps={props}
      Settings={CreatePortfolioSettings}
      options={{ ignoreViewerScope: true }}
      texts={{ submit: t('createPortfolio.submit', 'Create Portfolio'), results: t('createPortfolio.title', 'Portfolio') }}
    />
  );
}
