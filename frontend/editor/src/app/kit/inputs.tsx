import { Select as MantineSelect, type ComboboxData } from '@mantine/core';
import { useEffect, useRef, type InputHTMLAttributes, type ReactNode, type Ref } from 'react';
import { cx } from './cx';

export interface TextInputProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'size'> {
  inputSize?: 'sm' | 'md' | 'lg';
  leadingIcon?: ReactNode;
  trailingIcon?: ReactNode;
  invalid?: boolean;
  ref?: Ref<HTMLInputElement>;
}

export function TextInput({ inputSize = 'md', leadingIcon, trailingIcon, invalid, disabled, className, ref, ...rest }: TextInputProps) {
  const isInvalid = invalid || rest['aria-invalid'] === true || rest['aria-invalid'] === 'true';
  return (
    <span
      className={cx(
        'kra-input',
        `kra-input--${inputSize}`,
        isInvalid && 'kra-input--invalid',
        disabled && 'kra-input--disabled',
        className,
      )}
    >
      {leadingIcon ? <span className="kra-input__icon kra-input__icon--leading">{leadingIcon}</span> : null}
      <input {...rest} ref={ref} disabled={disabled} aria-invalid={isInvalid || undefined} className="kra-input__control" />
      {trailingIcon ? <span className="kra-input__icon kra-input__icon--trailing">{trailingIcon}</span> : null}
    </span>
  );
}

export interface SelectProps {
  size?: 'sm' | 'md';
  options: ComboboxData;
  value?: string | null;
  defaultValue?: string | null;
  onChange?: (value: string | null) => void;
  searchable?: boolean;
  clearable?: boolean;
  placeholder?: string;
  nothingFoundMessage?: ReactNode;
  disabled?: boolean;
  id?: string;
  'aria-label'?: string;
  'aria-invalid'?: boolean;
  'aria-describedby'?: string;
  className?: string;
}

export function Select({ size = 'md', options, onChange, className, 'aria-invalid': invalid, ...rest }: SelectProps) {
  return (
    <MantineSelect
      {...rest}
      data={options}
      onChange={(value) => onChange?.(value)}
      size={size === 'sm' ? 'xs' : 'sm'}
      radius="md"
      error={invalid || undefined}
      className={cx('kra-select', `kra-select--${size}`, className)}
      classNames={{ input: 'kra-select__input', dropdown: 'kra-select__dropdown', option: 'kra-select__option' }}
      comboboxProps={{ zIndex: 'var(--z-popover)' as unknown as number }}
    />
  );
}

export interface CheckboxProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'type' | 'size'> {
  label?: ReactNode;
  description?: ReactNode;
  leadingIcon?: ReactNode;
  indeterminate?: boolean;
}

export function Checkbox({ label, description, leadingIcon, indeterminate = false, disabled, className, id, ...rest }: CheckboxProps) {
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (input.current) input.current.indeterminate = indeterminate;
  }, [indeterminate]);
  return (
    <label className={cx('kra-check', disabled && 'kra-check--disabled', indeterminate && 'kra-check--mixed', className)}>
      <input {...rest} id={id} ref={input} type="checkbox" disabled={disabled} className="kra-check__input" />
      <span className="kra-check__box" aria-hidden="true">
        <svg viewBox="0 0 16 16" className="kra-check__mark">
          {indeterminate ? <path d="M4 8h8" /> : <path className="kra-check__tick" d="M3.5 8.5l3 3 6-7" />}
        </svg>
      </span>
      {leadingIcon ? <span className="kra-check__icon">{leadingIcon}</span> : null}
      {label || description ? (
        <span className="kra-check__text">
          {label ? <span className="kra-check__label">{label}</span> : null}
          {description ? <span className="kra-check__desc">{description}</span> : null}
        </span>
      ) : null}
    </label>
  );
}

/** A checkbox drawn as a switch. */
export function ToggleSwitch({
  checked,
  onChange,
  label,
  description,
  size = 'md',
  disabled = false,
  testId,
}: {
  checked: boolean;
  onChange: (checked: boolean) => void;
  label?: ReactNode;
  description?: ReactNode;
  size?: 'sm' | 'md' | 'lg';
  disabled?: boolean;
  testId?: string;
}) {
  return (
    <label className={`kra-toggle kra-toggle--${size}${disabled ? ' is-disabled' : ''}`}>
      <input
        type="checkbox"
        role="switch"
        checked={checked}
        disabled={disabled}
        data-testid={testId}
        onChange={(e) => onChange(e.target.checked)}
      />
      <span className="kra-toggle__track" aria-hidden="true">
        <span className="kra-toggle__thumb" />
      </span>
      {(label || description) && (
        <span>
          {label && <span className="kra-toggle__label">{label}</span>}
          {description && <span className="kra-toggle__desc">{description}</span>}
        </span>
      )}
    </label>
  );
}
