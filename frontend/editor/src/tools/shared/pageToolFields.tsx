// Choices several page tools share.
import { useTranslation } from 'react-i18next';
import { ButtonSelector } from './widgets/settingWidgets';

export function OrientationChoice({ value, onChange, disabled }: { value: 'PORTRAIT' | 'LANDSCAPE'; onChange: (v: 'PORTRAIT' | 'LANDSCAPE') => void; disabled?: boolean }) {
  const { t } = useTranslation();
  return (
    <ButtonSelector<'PORTRAIT' | 'LANDSCAPE'>
      label={t('pageTools.orientation', 'Orientation')}
      value={value}
      onChange={onChange}
      disabled={disabled}
      options={[
        { value: 'PORTRAIT', label: t('pageTools.portrait', 'Portrait') },
        { value: 'LANDSCAPE', label: t('pageTools.landscape', 'Landscape') },
      ]}
    />
  );
}
