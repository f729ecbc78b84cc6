import { useTranslation } from 'react-i18next';
import type { ToolPanelProps } from '../../workbench/toolRegistry/buildToolRegistry';
import { ButtonSelector, ToggleSwitch } from '../shared/widgets/settingWidgets';
import { NumberField, ServerToolPanel, type ToolSettingsProps } from '../shared/serverTool';
import { bookletImpositionTool, type BookletImpositionParameters } from './bookletImpositionTool';

export function BookletImpositionSettings({ parameters: p, onParameterChange: set, disabled }: ToolSettingsProps<BookletImpositionParameters>) {
  const { t } = useTranslation();
  return (
    <>
      <ButtonSelector<BookletImpositionParameters['spineLocation']>
        label={t('bookletImposition.spine', 'Binding edge')}
        value={p.spineLocation}
        onChange={(v) => set('spineLocation', v)}
        disabled={disabled}
        options={[
          { value: 'LEFT', label: t('bookletImposition.spineLeft', 'Left (left-to-right reading)') },
          { value: 'RIGHT', label: t('bookletImposition.spineRight', 'Right (right-to-left reading)') },
        ]}
      />
      <ToggleSwitch checked={p.addGutter} onChange={(v) => set('addGutter', v)} disabled={disabled} label={t('bookletImposition.gutter', 'Space at the fold')} />
      {p.addGutter && <NumberField label={t('bookletImposition.gutterSize', 'Space at the fold (points)')} value={p.gutterSize} onChange={(v) => set('gutterSize', v)} min={0} disabled={disabled} />}
      <ToggleSwitch checked={p.addBorder} onChange={(v) => set('addBorder', v)} disabled={disabled} label={t('pageTools.addBorder', 'Draw a border around each page')} />
      <ToggleSwitch checked={p.doubleSided} onChange={(v) => set('doubleSided', v)} disabled={disabled} label={t('bookletImposition.doubleSided', 'My printer prints both sides')} />
      {!p.doubleSided && (
        <ButtonSelector<BookletImpositionParameters['duplexPass']>
          label={t('bookletImposition.pass', 'Sides to print')}
          value={p.duplexPass}
          onChange={(v) => set('duplexPass', v)}
          disabled={disabled}
          options={[
            { value: 'BOTH', label: t('bookletImposition.passBoth', 'Both') },
            { value: 'FIRST', label: t('bookletImposition.passFirst', 'Fronts') },
            { value: 'SECOND', label: t('bookletImposition.passSecond', 'Backs') },
          ]}
        />
      )}
      <ToggleSwitch checked={p.flipOnShortEdge} onChange={(v) => set('flipOnShortEdge', v)} disabled={disabled} label={t('bookletImposition.flip', 'Turn the backs upside down (printers that flip on the short edge)')} />
    </>
  );
}

export default function BookletImpositionPanel(props: ToolPanelProps) {
  const { t } = useTranslation();
  return (
    <ServerToolPanel
      tool={bookletImpositionTool}
      panelProps={props}
      Settings={BookletImpositionSettings}
      texts={{ submit: t('bookletImposition.submit', 'Create Booklet'), results: t('bookletImposition.title', 'Booklet') }}
    />
  );
}
