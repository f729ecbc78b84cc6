// The six percentages of Adjust Colors/Contrast.
import { useTranslation } from 'react-i18next';
import { SliderWithInput } from '../shared/widgets/settingWidgets';
import type { AdjustContrastParameters } from './colorAdjustment';

export interface AdjustContrastSettingsProps {
  parameters: AdjustContrastParameters;
  onParameterChange: <K extends keyof AdjustContrastParameters>(key: K, value: AdjustContrastParameters[K]) => void;
  disabled?: boolean;
}

export default function AdjustContrastSettings({ parameters, onParameterChange, disabled = false }: AdjustContrastSettingsProps) {
  const { t } = useTranslation();
  const sliders: { key: keyof AdjustContrastParameters; label: string }[] = [
    { key: 'contrast', label: t('adjustContrast.contrast', 'Contrast') },
    { key: 'brightness', label: t('adjustContrast.brightness', 'Brightness') },
    { key: 'saturation', label: t('adjustContrast.saturation', 'Saturation') },
    { key: 'red', label: t('adjustContrast.red', 'Red') },
    { key: 'green', label: t('adjustContrast.green', 'Green') },
    { key: 'blue', label: t('adjustContrast.blue', 'Blue') },
  ];
  return (
    <div className="tool-step__content" data-testid="adjust-contrast-settings">
      {sliders.map(({ key, label }) => (
        <SliderWithInput
          key={key}
          label={label}
          value={parameters[key]}
          onChange={(value) => onParameterChange(key, value)}
          min={0}
          max={200}
          disabled={disabled}
          testId={`adjust-contrast-${key}`}
        />
      ))}
    </div>
  );
}
