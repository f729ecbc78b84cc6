// How Auto Rotate tells which way up a page reads.
import { useTranslation } from 'react-i18next';
import { ButtonSelector, NumberInputWithUnit, ToggleSwitch, numberOrZero } from '../shared/widgets/settingWidgets';
import type { AutoRotateParameters } from './autoRotateOperation';

export interface AutoRotateSettingsProps {
  parameters: AutoRotateParameters;
  onParameterChange: <K extends keyof AutoRotateParameters>(key: K, value: AutoRotateParameters[K]) => void;
  disabled?: boolean;
}

export default function AutoRotateSettings({ parameters, onParameterChange, disabled = false }: AutoRotateSettingsProps) {
  const { t } = useTranslation();
  return (
    <div className="tool-step__content" data-testid="auto-rotate-settings">
      <ButtonSelector<AutoRotateParameters['detectionMode']>
        label={t('autoRotate.detectionMode.label', 'Detection method')}
        value={parameters.detectionMode}
        onChange={(value) => onParameterChange('detectionMode', value)}
        disabled={disabled}
        testId="auto-rotate-mode"
        options={[
          { value: 'auto', label: t('autoRotate.detectionMode.auto', 'Automatic') },
          { value: 'text', label: t('autoRotate.detectionMode.text', 'Text only') },
          { value: 'osd', label: t('autoRotate.detectionMode.osd', 'OCR only') },
        ]}
      />
      <NumberInputWithUnit
        label={t('autoRotate.confidenceThreshold', 'OCR confidence threshold')}
        value={parameters.confidenceThreshold}
        onChange={(value) => onParameterChange('confidenceThreshold', numberOrZero(value))}
        min={0}
        step={1}
        unit=""
        disabled={disabled}
        testId="auto-rotate-threshold"
      />
      <ToggleSwitch
        checked={parameters.inferUndetected}
        onChange={(value) => onParameterChange('inferUndetected', value)}
        disabled={disabled}
        label={t('autoRotate.inferUndetected.label', 'Turn undetected pages like the rest')}
        description={t(
          'autoRotate.inferUndetected.desc',
          'Pages that cannot be judged on their own are turned like the others when every readable page needs the same turn.',
        )}
        testId="auto-rotate-infer"
      />
    </div>
  );
}
