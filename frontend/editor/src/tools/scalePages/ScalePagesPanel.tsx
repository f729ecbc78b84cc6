import { useTranslation } from 'react-i18next';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import { ChoiceField, NumberField, ServerToolPanel, type ToolSettingsProps } from '../shared/serverTool';
import { OrientationChoice } from '../shared/pageToolFields';
import { SCALE_PAGE_SIZES, scalePagesTool, type ScalePageSize, type ScalePagesParameters } from './scalePagesTool';

export function ScalePagesSettings({ parameters: p, onParameterChange: set, disabled }: ToolSettingsProps<ScalePagesParameters>) {
  const { t } = useTranslation();
  const sizes = SCALE_PAGE_SIZES.map((s: ScalePageSize) => ({ value: s, label: s === 'KEEP' ? t('scalePages.keep', 'Keep the page size') : s }));
  return (
    <>
      <ChoiceField label={t('pageTools.paperSize', 'Paper size')} value={p.pageSize} onChange={(v) => set('pageSize', v)} options={sizes} disabled={disabled} testId="scale-size" />
      {p.pageSize !== 'KEEP' && <OrientationChoice value={p.orientation} onChange={(v) => set('orientation', v)} disabled={disabled} />}
      <NumberField label={t('scalePages.factor', 'Scale of the content')} value={p.scaleFactor} onChange={(v) => set('scaleFactor', v)} min={0.01} step={0.05} disabled={disabled} testId="scale-factor" />
    </>
  );
}

export default function ScalePagesPanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  return (
    <ServerToolPanel
      tool={scalePagesTool}
      panelProps={props}
      Settings={ScalePagesSettings}
      texts={{ submit: t('scalePages.submit', 'Adjust Scale'), results: t('scalePages.title', 'Scaled Pages') }}
    />
  );
}
