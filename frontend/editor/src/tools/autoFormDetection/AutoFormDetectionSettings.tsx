// What automatic form detection looks for, and how sure it must be.
import { useTranslation } from 'react-i18next';
import type { ToolSettingsProps } from '../shared/serverTool';
import { ButtonSelector } from '../shared/widgets/settingWidgets';
import type { AutoFormDetectionParameters, DetectionSensitivity } from './autoFormDetectionTool';

export default function AutoFormDetectionSettings({ parameters, onParameterChange, disabled }: ToolSettingsProps<AutoFormDetectionParameters>) {
  const { t } = useTranslation();
  const hints: Record<DetectionSensitivity, string | null> = {
    low: t('autoFormDetection.sensitivity.lowHint', 'Only very confident matches - fewer fields, fewer mistakes.'),
    balanced: t('autoFormDetection.sensitivity.balancedHint', 'Recommended for most forms.'),
    high: null,
  };
  const hint = hints[parameters.sensitivity];
  return (
    <>
      <div className="tool-setting">
        <div className="tool-setting__label">{t('autoFormDetection.finds', 'Finds and makes fillable')}</div>
        <ul className="tool-setting__hint" data-testid="autoFormDetection-finds">
          <li>{t('autoFormDetection.types.text', 'Text fields')}</li>
          <li>{t('autoFormDetection.types.checkbox', 'Checkboxes')}</li>
        </ul>
      </div>
      <ButtonSelector<DetectionSensitivity>
        label={t('autoFormDetection.sensitivity.label', 'Detection sensitivity')}
        value={parameters.sensitivity}
        disabled={disabled}
        onChange={(sensitivity) => onParameterChange('sensitivity', sensitivity)}
        options={[
          { value: 'low', label: t('autoFormDetection.sensitivity.low', 'Strict') },
          { value: 'balanced', label: t('autoFormDetection.sensitivity.balanced', 'Balanced') },
          { value: 'high', label: t('autoFormDetection.sensitivity.high', 'Thorough') },
        ]}
      />
      {hint && <p className="tool-setting__hint">{hint}</p>}
    </>
  );
}
