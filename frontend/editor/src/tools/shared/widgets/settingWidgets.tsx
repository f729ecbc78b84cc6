// Setting widgets shared by the tool panels.
import { useEffect, useId, useState, type ReactNode } from 'react';
import { Tooltip } from '../../../app/kit';
import '../toolPanel.css';

// The kit's switch is one of the panels' setting widgets.
export { ToggleSwitch } from '../../../app/kit';

export interface ButtonSelectorOption<V> {
  value: V;
  label: ReactNode;
  disabled?: boolean;
  tooltip?: string;
}

/** A segmented choice; values are compared as text and the chosen option's own value is reported. */
export function ButtonSelector<V>({
  value,
  onChange,
  options,
  label,
  disabled = false,
  testId,
}: {
  value: V;
  onChange: (value: V) => void;
  options: readonly ButtonSelectorOption<V>[];
  label?: ReactNode;
  disabled?: boolean;
  testId?: string;
}) {
  return (
    <div className="tool-setting" data-testid={testId}>
      {label && <div className="tool-setting__label">{label}</div>}
      <div className="tool-selector" role="radiogroup">
        {options.map((option) => {
          const selected = String(option.value) === String(value);
          const button = (
            <button
              key={String(option.value)}
              type="button"
              role="radio"
              aria-checked={selected}
              className={`tool-selector__option${selected ? ' is-selected' : ''}`}
              disabled={disabled || option.disabled}
              onClick={() => onChange(option.value)}
            >
              {option.label}
            </button>
          );
          return option.disabled && option.tooltip ? (
            <Tooltip key={String(option.value)} content={option.tooltip}>
              <span>{button}</span>
            </Tooltip>
          ) : (
            button
          );
        })}
      </div>
    </div>
  );
}

/** Reads a number field; anything that is not a number counts as 0. */
export const numberOrZero = (text: string): number => {
  const value = Number(text);
  return text.trim() === '' || Number.isNaN(value) ? 0 : value;
};

/** A slider beside a number field. */
export function SliderWithInput({
  value,
  onChange,
  label,
  min = 0,
  max = 200,
  step = 1,
  suffix = '%',
  disabled = false,
  testId,
}: {
  value: number;
  onChange: (value: number) => void;
  label?: ReactNode;
  min?: number;
  max?: number;
  step?: number;
  suffix?: string;
  disabled?: boolean;
  testId?: string;
}) {
  const id = useId();
  return (
    <div className="tool-setting" data-testid={testId}>
      {label && (
        <label className="tool-setting__label" htmlFor={id}>
          {label}
        </label>
      )}
      <div className="tool-slider">
        <input id={id} type="range" min={min} max={max} step={step} value={value} disabled={disabled} onChange={(e) => onChange(numberOrZero(e.target.value))} />
        <input
          type="number"
          className="tool-number"
          min={min}
          max={max}
          step={step}
          value={value}
          disabled={disabled}
          aria-label={typeof label === 'string' ? label : undefined}
          onChange={(e) => onChange(numberOrZero(e.target.value))}
        />
        {suffix && <span className="tool-unit">{suffix}</span>}
      </div>
    </div>
  );
}

/** A number field with a unit label; reports its value when it loses focus. */
export function NumberInputWithUnit({
  value,
  onChange,
  unit,
  label,
  min,
  max,
  step,
  disabled = false,
  testId,
}: {
  value: number | string;
  onChange: (value: string) => void;
  unit: ReactNode;
  label?: ReactNode;
  min?: number;
  max?: number;
  step?: number;
  disabled?: boolean;
  testId?: string;
}) {
  const [text, setText] = useState(String(value));
  useEffect(() => setText(String(value)), [value]);
  return (
    <label className="tool-setting">
      {label && <span className="tool-setting__label">{label}</span>}
      <span className="tool-slider">
        <input
          type="number"
          className="tool-number"
          data-testid={testId}
          value={text}
          min={min}
          max={max}
          step={step}
          disabled={disabled}
          onChange={(e) => setText(e.target.value)}
          onBlur={() => onChange(text)}
        />
        <span className="tool-unit">{unit}</span>
      </span>
    </label>
  );
}

/** A small "i" that explains a setting on hover or focus. */
export function InfoTooltip({ content }: { content: ReactNode }) {
  return (
    <Tooltip content={content}>
      <span className="tool-info" tabIndex={0} aria-label={typeof content === 'string' ? content : undefined}>
        i
      </span>
    </Tooltip>
  );
}
