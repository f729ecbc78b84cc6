import { Loader } from '@mantine/core';
import { useRef, type CSSProperties, type KeyboardEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { cx } from './cx';
import { Icon } from './icons/Icon';
import { accentClass, type KitAccent } from './types';

const activates = (event: KeyboardEvent) => event.key === 'Enter' || event.key === ' ';

export interface ChipProps {
  children?: ReactNode;
  label?: ReactNode;
  accent?: KitAccent;
  variant?: 'primary' | 'secondary' | 'tertiary';
  size?: 'sm' | 'md';
  leadingIcon?: ReactNode;
  trailingIcon?: ReactNode;
  loading?: boolean;
  onRemove?: () => void;
  removeLabel?: string;
  onClick?: () => void;
  showDot?: boolean;
  dashed?: boolean;
  selected?: boolean;
  className?: string;
}

export function Chip({
  children,
  label,
  accent = 'default',
  variant = 'secondary',
  size = 'md',
  leadingIcon,
  trailingIcon,
  loading = false,
  onRemove,
  removeLabel,
  onClick,
  showDot = false,
  dashed = false,
  selected,
  className,
}: ChipProps) {
  const { t } = useTranslation();
  const clickable = typeof onClick === 'function';
  return (
    <span
      className={cx(
        'kra-chip',
        accentClass(accent),
        `kra-chip--${variant}`,
        `kra-chip--${size}`,
        clickable && 'kra-chip--clickable',
        dashed && 'kra-chip--dashed',
        selected && 'is-selected',
        className,
      )}
      role={clickable ? 'button' : undefined}
      tabIndex={clickable ? 0 : undefined}
      aria-pressed={clickable && selected !== undefined ? selected : undefined}
      aria-busy={loading || undefined}
      onClick={clickable ? onClick : undefined}
      onKeyDown={
        clickable
          ? (event) => {
              if (event.target !== event.currentTarget || !activates(event)) return;
              event.preventDefault();
              onClick();
            }
          : undefined
      }
    >
      {showDot ? <span className="kra-chip__dot" aria-hidden="true" /> : null}
      {loading ? <Loader size={12} color="currentColor" /> : leadingIcon ? <span className="kra-chip__icon">{leadingIcon}</span> : null}
      <span className="kra-chip__label">{label ?? children}</span>
      {trailingIcon ? <span className="kra-chip__icon">{trailingIcon}</span> : null}
      {onRemove ? (
        <button
          type="button"
          className="kra-chip__remove"
          aria-label={removeLabel ?? t('common.remove', 'Remove')}
          onClick={(event) => {
            event.stopPropagation();
            onRemove();
          }}
        >
          <Icon name="x" size={12} />
        </button>
      ) : null}
    </span>
  );
}

export interface SegmentOption<V extends string = string> {
  label: ReactNode;
  value: V;
  disabled?: boolean;
}

export const SEGMENT_HEIGHT = { xs: 26, sm: 30, md: 36, lg: 42 } as const;

export interface SegmentedControlProps<V extends string = string> {
  options: readonly SegmentOption<V>[];
  value: V;
  onChange: (value: V) => void;
  accent?: KitAccent;
  size?: keyof typeof SEGMENT_HEIGHT;
  variant?: 'default' | 'pill';
  fullWidth?: boolean;
  'aria-label'?: string;
  className?: string;
}

/** A row of mutually exclusive choices; arrow keys move the choice. */
export function SegmentedControl<V extends string = string>({
  options,
  value,
  onChange,
  accent = 'default',
  size = 'sm',
  variant = 'default',
  fullWidth = false,
  className,
  ...rest
}: SegmentedControlProps<V>) {
  const group = useRef<HTMLDivElement>(null);
  const enabled = options.filter((o) => !o.disabled);
  const onKeyDown = (event: KeyboardEvent) => {
    const step = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 }[event.key];
    if (!step || enabled.length === 0) return;
    event.preventDefault();
    const at = enabled.findIndex((o) => o.value === value);
    const next = enabled[(at + step + enabled.length) % enabled.length];
    onChange(next.value);
    const items = group.current?.querySelectorAll<HTMLButtonElement>('[data-value]') ?? [];
    [...items].find((item) => item.dataset.value === next.value)?.focus();
  };
  return (
    <div
      ref={group}
      role="radiogroup"
      aria-label={rest['aria-label']}
      onKeyDown={onKeyDown}
      className={cx('kra-seg', accentClass(accent), `kra-seg--${size}`, `kra-seg--${variant}`, fullWidth && 'kra-seg--full', className)}
      style={{ '--kra-seg-h': `${SEGMENT_HEIGHT[size]}px` } as CSSProperties}
    >
      {options.map((option) => {
        const checked = option.value === value;
        return (
          <button
            key={option.value}
            type="button"
            role="radio"
            aria-checked={checked}
            data-value={option.value}
            tabIndex={checked || (!enabled.some((o) => o.value === value) && option === enabled[0]) ? 0 : -1}
            disabled={option.disabled}
            className={cx('kra-seg__item', checked && 'is-active')}
            onClick={() => onChange(option.value)}
          >
            {option.label}
          </button>
        );
      })}
    </div>
  );
}

export interface TabItem<K extends string = string> {
  key: K;
  label: ReactNode;
  disabled?: boolean;
  dotColor?: string;
  accentColor?: string;
}

export interface TabsProps<K extends string = string> {
  items: readonly TabItem<K>[];
  activeKey: K;
  onChange: (key: K) => void;
  variant?: 'pill' | 'underline';
  'aria-label'?: string;
  className?: string;
}

export function Tabs<K extends string = string>({ items, activeKey, onChange, variant = 'pill', className, ...rest }: TabsProps<K>) {
  return (
    <div role="group" aria-label={rest['aria-label']} className={cx('kra-tabs', `kra-tabs--${variant}`, className)}>
      {items.map((item) => {
        const active = item.key === activeKey;
        return (
          <button
            key={item.key}
            type="button"
            aria-pressed={active}
            disabled={item.disabled}
            className={cx('kra-tabs__tab', active && 'is-active')}
            style={item.accentColor ? ({ '--kra-tab-accent': item.accentColor } as CSSProperties) : undefined}
            onClick={() => onChange(item.key)}
          >
            {item.dotColor ? <span className="kra-tabs__dot" style={{ background: item.dotColor }} aria-hidden="true" /> : null}
            {item.label}
          </button>
        );
      })}
    </div>
  );
}
