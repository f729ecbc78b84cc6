import { Children, cloneElement, isValidElement, useId, type ReactElement, type ReactNode } from 'react';
import { cx } from './cx';
import { Icon } from './icons/Icon';
import { Tooltip } from './Tooltip';

interface ControlProps {
  id?: string;
  'aria-invalid'?: boolean;
  'aria-describedby'?: string;
  'aria-required'?: boolean;
}

export interface FormFieldProps {
  label?: ReactNode;
  helperText?: ReactNode;
  /** Extra explanation shown in a tooltip beside the label. */
  info?: ReactNode;
  error?: ReactNode;
  required?: boolean;
  /** Exactly one control element. */
  children: ReactElement<ControlProps>;
  className?: string;
  id?: string;
}

export const FORM_FIELD_CHILD_ERROR = 'FormField expects exactly one control element as its child';

export function FormField({ label, helperText, info, error, required = false, children, className, id }: FormFieldProps) {
  const autoId = useId();
  const items = Children.toArray(children);
  if (items.length !== 1 || !isValidElement(items[0])) throw new Error(FORM_FIELD_CHILD_ERROR);
  const control = items[0] as ReactElement<ControlProps>;
  const controlId = control.props.id ?? id ?? `kra-field-${autoId.replace(/[^a-zA-Z0-9_-]/g, '')}`;
  const helpId = `${controlId}-help`;
  const help = error || helperText;
  const describedBy = [control.props['aria-describedby'], help ? helpId : undefined].filter(Boolean).join(' ') || undefined;

  return (
    <div className={cx('kra-field', error ? 'kra-field--error' : undefined, className)}>
      {label ? (
        <div className="kra-field__labelrow">
          <label className="kra-field__label" htmlFor={controlId}>
            {label}
            {required ? (
              <span className="kra-field__required" aria-hidden="true">
                *
              </span>
            ) : null}
          </label>
          {info ? (
            <Tooltip content={info}>
              <span className="kra-field__info" tabIndex={0} role="img" aria-label={typeof info === 'string' ? info : undefined}>
                <Icon name="info" size={14} />
              </span>
            </Tooltip>
          ) : null}
        </div>
      ) : null}
      {cloneElement(control, {
        id: controlId,
        'aria-invalid': error ? true : control.props['aria-invalid'],
        'aria-describedby': describedBy,
        'aria-required': required || control.props['aria-required'] || undefined,
      })}
      {help ? (
        <div id={helpId} className={cx('kra-field__help', error ? 'kra-field__help--error' : undefined)}>
          {help}
        </div>
      ) : null}
    </div>
  );
}
