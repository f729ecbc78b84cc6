import { useTranslation } from 'react-i18next';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import { ButtonSelector, ToggleSwitch } from '../shared/widgets/settingWidgets';
import { NumberField, ServerToolPanel, type ToolSettingsProps } from '../shared/serverTool';
import { OrientationChoice } from '../shared/pageToolFields';
import { pageLayoutTool, type PageLayoutParameters } from './pageLayoutTool';

export function PageLayoutSettings({ parameters: p, onParameterChange: set, disabled }: ToolSettingsProps<PageLayoutParameters>) {
  const { t } = useTranslation();
  const margins: [keyof PageLayoutParameters, string][] = [
    ['topMargin', t('pageLayout.topMargin', 'Top margin')],
    ['bottomMargin', t('pageLayout.bottomMargin', 'Bottom margin')],
    ['leftMargin', t('pageLayout.leftMargin', 'Left margin')],
    ['rightMargin', t('pageLayout.rightMargin', 'Right margin')],
    ['innerMargin', t('pageLayout.innerMargin', 'Space around each page')],
  ];
  return (
    <>
      <ButtonSelector<PageLayoutParameters['mode']>
        label={t('pageLayout.mode', 'Layout')}
        value={p.mode}
        onChange={(v) => set('mode', v)}
        disabled={disabled}
        testId="layout-mode"
        options={[
          { value: 'DEFAULT', label: t('pageLayout.perSheet', 'Pages per sheet') },
          { value: 'CUSTOM', label: t('pageLayout.grid', 'Rows and columns') },
        ]}
      />
      {p.mode === 'DEFAULT' ? (
        <ButtonSelector<number>
          value={p.pagesPerSheet}
          onChange={(v) => set('pagesPerSheet', v)}
          disabled={disabled}
          testId="layout-per-sheet"
          options={[2, 4, 9, 16].map((n) => ({ value: n, label: String(n) }))}
        />
      ) : (
        <div className="tool-grid-2">
          <NumberField label={t('pageLayout.rows', 'Rows')} value={p.rows} onChange={(v) => set('rows', v)} min={1} disabled={disabled} testId="layout-rows" />
          <NumberField label={t('pageLayout.cols', 'Columns')} value={p.cols} onChange={(v) => set('cols', v)} min={1} disabled={disabled} testId="layout-cols" />
        </div>
      )}
      <OrientationChoice value={p.orientation} onChange={(v) => set('orientation', v)} disabled={disabled} />
      <ButtonSelector<PageLayoutParameters['arrangement']>
        label={t('pageLayout.arrangement', 'Fill')}
        value={p.arrangement}
        onChange={(v) => set('arrangement', v)}
        disabled={disabled}
        options={[
          { value: 'BY_ROWS', label: t('pageLayout.byRows', 'Row by row') },
          { value: 'BY_COLUMNS', label: t('pageLayout.byColumns', 'Column by column') },
        ]}
      />
      <ButtonSelector<PageLayoutParameters['readingDirection']>
        label={t('pageLayout.direction', 'Reading direction')}
        value={p.readingDirection}
        onChange={(v) => set('readingDirection', v)}
        disabled={disabled}
        options={[
          { value: 'LTR', label: t('pageLayout.ltr', 'Left to right') },
          { value: 'RTL', label: t('pageLayout.rtl', 'Right to left') },
        ]}
      />
      <div className="tool-grid-2">
        {margins.map(([key, label]) => (
          <NumberField key={key} label={label} value={p[key] as number} onChange={(v) => set(key, v as never)} min={0} disabled={disabled} />
        ))}
      </div>
      <ToggleSwitch checked={p.addBorder} onChange={(v) => set('addBorder', v)} disabled={disabled} label={t('pageTools.addBorder', 'Draw a border around each page')} />
      {p.addBorder && <NumberField label={t('pageLayout.borderWidth', 'Border width')} value={p.borderWidth} onChange={(v) => set('borderWidth', v)} min={0.1} step={0.5} disabled={disabled} />}
    </>
  );
}

export default function PageLayoutPanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  return (
    <ServerToolPanel
      tool={pageLayoutTool}
      panelProps={props}
      Settings={PageLayoutSettings}
      texts={{ submit: t('pageLayout.submit', 'Create Layout'), results: t('pageLayout.title', 'Multi-Page Layout') }}
    />
  );
}
