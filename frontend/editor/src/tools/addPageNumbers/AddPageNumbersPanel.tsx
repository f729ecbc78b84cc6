import { useTranslation } from 'react-i18next';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import { ButtonSelector } from '../shared/widgets/settingWidgets';
import { ChoiceField, NumberField, ServerToolPanel, TextField, type ToolSettingsProps } from '../shared/serverTool';
import { addPageNumbersTool, type AddPageNumbersParameters } from './addPageNumbersTool';

export function AddPageNumbersSettings({ parameters: p, onParameterChange: set, disabled }: ToolSettingsProps<AddPageNumbersParameters>) {
  const { t } = useTranslation();
  return (
    <>
      <div className="tool-setting">
        <span className="tool-setting__label">{t('addPageNumbers.position', 'Position')}</span>
        <div className="position-grid" role="radiogroup" data-testid="page-number-position">
          {[1, 2, 3, 4, 5, 6, 7, 8, 9].map((cell) => (
            <button key={cell} type="button" role="radio" aria-checked={p.position === cell} className={p.position === cell ? 'is-selected' : undefined} disabled={disabled} onClick={() => set('position', cell)}>
              {cell}
            </button>
          ))}
        </div>
      </div>
      <ChoiceField<AddPageNumbersParameters['customMargin']>
        label={t('addPageNumbers.margin', 'Distance from the edge')}
        value={p.customMargin}
        onChange={(v) => set('customMargin', v)}
        disabled={disabled}
        options={[
          { value: 'small', label: t('addPageNumbers.marginSmall', 'Small') },
          { value: 'medium', label: t('addPageNumbers.marginMedium', 'Medium') },
          { value: 'large', label: t('addPageNumbers.marginLarge', 'Large') },
          { value: 'x-large', label: t('addPageNumbers.marginXLarge', 'Extra large') },
        ]}
      />
      <ButtonSelector<AddPageNumbersParameters['fontType']>
        label={t('addPageNumbers.font', 'Font')}
        value={p.fontType}
        onChange={(v) => set('fontType', v)}
        disabled={disabled}
        options={(['Times', 'Helvetica', 'Courier'] as const).map((f) => ({ value: f, label: f }))}
      />
      <div className="tool-grid-2">
        <NumberField label={t('addPageNumbers.fontSize', 'Font size')} value={p.fontSize} onChange={(v) => set('fontSize', v)} min={1} disabled={disabled} />
        <NumberField label={t('addPageNumbers.start', 'First number')} value={p.startingNumber} onChange={(v) => set('startingNumber', v)} min={1} disabled={disabled} />
        <NumberField label={t('addPageNumbers.zeroPad', 'Digits (padded with zeros)')} value={p.zeroPad} onChange={(v) => set('zeroPad', v)} min={0} disabled={disabled} />
      </div>
      <TextField label={t('addPageNumbers.pages', 'Pages to number (empty: all)')} value={p.pagesToNumber} onChange={(v) => set('pagesToNumber', v)} disabled={disabled} placeholder="1,3-5" />
      <TextField label={t('addPageNumbers.customText', 'Text ({n} is the number)')} value={p.customText} onChange={(v) => set('customText', v)} disabled={disabled} placeholder="Page {n}" />
    </>
  );
}

export default function AddPageNumbersPanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  return (
    <ServerToolPanel
      tool={addPageNumbersTool}
      panelProps={props}
      Settings={AddPageNumbersSettings}
      texts={{ submit: t('addPageNumbers.submit', 'Add Page Numbers'), results: t('addPageNumbers.title', 'Numbered Pages') }}
    />
  );
}
