import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { ToolSettingsProps } from '../shared/serverTool';
import { numberOrFallback, type ScannerImageSplitParameters } from './scannerImageSplitTool';

type Key = keyof ScannerImageSplitParameters;

function SplitNumber({ name, label, description, step, value, onChange, disabled }: {
  name: Key;
  label: string;
  description: string;
  step: number;
  value: number;
  onChange: (value: number) => void;
  disabled?: boolean;
}) {
  const [text, setText] = useState(String(value));
  useEffect(() => setText((current) => (numberOrFallback(current, name) === value ? current : String(value))), [value, name]);
  const id = `scanner-split-${name}`;
  return (
    <div className="tool-setting">
      <label className="tool-setting__label" htmlFor={id}>
        {label}
      </label>
      <input
        id={id}
        className="tool-number tool-number--wide"
        type="number"
        min={0}
        step={step}
        value={text}
        disabled={disabled}
        data-testid={id}
        aria-describedby={`${id}-hint`}
        onChange={(e) => {
          setText(e.target.value);
          onChange(numberOrFallback(e.target.value, name));
        }}
      />
      <span id={`${id}-hint`} className="tool-setting__hint">
        {description}
      </span>
    </div>
  );
}

/** One number per detection parameter; an empty field or 0 stands for the parameter's default. */
export default function ScannerImageSplitSettings({ parameters: p, onParameterChange: set, disabled }: ToolSettingsProps<ScannerImageSplitParameters>) {
  const { t } = useTranslation();
  const fields: { key: Key; label: string; description: string; step: number }[] = [
    {
      key: 'angle_threshold',
      label: t('ScannerImageSplit.selectText.1', 'Angle Threshold:'),
      description: t('ScannerImageSplit.selectText.2', 'Sets the minimum absolute angle required for the image to be rotated (default: 10).'),
      step: 1,
    },
    {
      key: 'tolerance',
      label: t('ScannerImageSplit.selectText.3', 'Tolerance:'),
      description: t('ScannerImageSplit.selectText.4', 'Determines the range of colour variation around the estimated background colour (default: 30).'),
      step: 1,
    },
    {
      key: 'min_area',
      label: t('ScannerImageSplit.selectText.5', 'Minimum Area:'),
      description: t('ScannerImageSplit.selectText.6', 'Sets the minimum area threshold for a photo (default: 10000).'),
      step: 100,
    },
    {
      key: 'min_contour_area',
      label: t('ScannerImageSplit.selectText.7', 'Minimum Contour Area:'),
      description: t('ScannerImageSplit.selectText.8', 'Sets the minimum contour area threshold for a photo.'),
      step: 10,
    },
    {
      key: 'border_size',
      label: t('ScannerImageSplit.selectText.9', 'Border Size:'),
      description: t('ScannerImageSplit.selectText.10', 'Sets the size of the border added and removed to prevent white borders in the output (default: 1).'),
      step: 1,
    },
  ];
  return (
    <div className="tool-settings-stack">
      {fields.map((f) => (
        <SplitNumber key={f.key} name={f.key} label={f.label} description={f.description} step={f.step} value={p[f.key]} disabled={disabled} onChange={(v) => set(f.key, v)} />
      ))}
    </div>
  );
}
