import { Loader } from '@mantine/core';
import type { ButtonHTMLAttributes, CSSProperties, ElementType, ReactNode, Ref } from 'react';
import { useTranslation } from 'react-i18next';
import { cx } from './cx';
import { accentClass, type KitAccent, type KitSize, type KitStep } from './types';

export type ButtonVariant = 'primary' | 'secondary' | 'tertiary' | 'quiet';
export type ButtonShape = 'default' | 'circle' | 'square' | 'pill';
export type ButtonJustify = 'center' | 'start' | 'end' | 'between';

interface CommonProps extends Omit<ButtonHTMLAttributes<HTMLElement>, 'children'> {
  variant?: ButtonVariant;
  accent?: KitAccent;
  size?: KitSize;
  shape?: ButtonShape;
  loading?: boolean;
  hover?: boolean;
  /** Render as a link or another element instead of a button. */
  as?: ElementType;
  href?: string;
  target?: string;
  rel?: string;
  ref?: Ref<HTMLElement>;
}

export interface ButtonProps extends CommonProps {
  text?: ReactNode;
  children?: ReactNode;
  leftSection?: ReactNode;
  rightSection?: ReactNode;
  justify?: ButtonJustify;
  fat?: boolean;
  fullWidth?: boolean;
  overflow?: 'wrap' | 'nowrap' | 'ellipsis';
  padding?: KitStep;
  fontSize?: Exclude<KitStep, 'none'>;
}

export const BUTTON_HEIGHT: Record<KitSize, number> = { sm: 30, md: 36, lg: 42, xl: 48 };
const PADDING: Record<KitStep, string> = { none: '0', xs: '.5rem', sm: '.75rem', md: '1rem', lg: '1.25rem', xl: '1.5rem' };
const FONT: Record<Exclude<KitStep, 'none'>, string> = { xs: '.75rem', sm: '.875rem', md: '1rem', lg: '1.125rem', xl: '1.25rem' };
const DEFAULT_PADDING: Record<KitSize, KitStep> = { sm: 'sm', md: 'md', lg: 'lg', xl: 'xl' };
const DEFAULT_FONT: Record<KitSize, Exclude<KitStep, 'none'>> = { sm: 'sm', md: 'sm', lg: 'md', xl: 'lg' };

function hasAccessibleName(props: Record<string, unknown>): boolean {
  return Boolean(props['aria-label'] || props['aria-labelledby'] || props.title);
}

/** The element to render and the props that make a non-button behave and read like one. */
function host(as: ElementType | undefined, props: CommonProps) {
  const Component = as ?? (props.href ? 'a' : 'button');
  const isButton = Component === 'button';
  return {
    Component,
    hostProps: isButton ? { type: props.type ?? 'button', disabled: props.disabled || props.loading } : { 'aria-disabled': props.disabled || undefined },
  };
}

export function Button({
  variant = 'primary',
  accent = 'default',
  size = 'sm',
  shape = 'default',
  justify = 'center',
  text,
  children,
  leftSection,
  rightSection,
  loading = false,
  fullWidth = false,
  hover = true,
  overflow = 'wrap',
  fat = false,
  padding,
  fontSize,
  as,
  className,
  style,
  ...rest
}: ButtonProps) {
  const { t } = useTranslation();
  const label = text ?? children;
  const hasText = label !== undefined && label !== null && label !== false && label !== '';
  const isIcon = !hasText && (leftSection != null || rightSection != null || loading) && !fullWidth;
  const effectiveJustify = justify === 'center' && hasText && leftSection != null && rightSection != null ? 'between' : justify;
  const { Component, hostProps } = host(as, { ...rest, loading });
  const needsLoadingName = loading && !hasText && !hasAccessibleName(rest as Record<string, unknown>);

  const vars = {
    '--kra-btn-h': fat ? '2.75rem' : `${BUTTON_HEIGHT[size]}px`,
    '--kra-btn-px': isIcon ? '0' : PADDING[padding ?? (fat ? 'lg' : DEFAULT_PADDING[size])],
    '--kra-btn-fs': FONT[fontSize ?? DEFAULT_FONT[size]],
    ...style,
  } as CSSProperties;

  return (
    <Component
      {...rest}
      {...hostProps}
      aria-busy={loading || undefined}
      aria-label={needsLoadingName ? t('common.loading', 'Loading...') : rest['aria-label']}
      data-justify={effectiveJustify}
      style={vars}
      className={cx(
        'kra-btn',
        accentClass(accent),
        `kra-btn--${variant}`,
        isIcon && 'kra-btn--icon',
        fat && 'kra-btn--fat',
        shape !== 'default' && `kra-btn--${shape}`,
        overflow === 'wrap' && 'kra-btn--wrap',
        overflow === 'ellipsis' && 'kra-btn--ellipsis',
        !hover && 'kra-btn--no-hover',
        fullWidth && 'kra-btn--full',
        loading && 'is-loading',
        className,
      )}
    >
      {loading ? (
        <span className="kra-btn__section kra-btn__loader">
          <Loader size={Math.round(BUTTON_HEIGHT[size] / 2)} color="currentColor" />
        </span>
      ) : leftSection != null ? (
        <span className="kra-btn__section kra-btn__left">{leftSection}</span>
      ) : null}
      {hasText ? <span className="kra-btn__label">{label}</span> : null}
      {rightSection != null ? <span className="kra-btn__section kra-btn__right">{rightSection}</span> : null}
    </Component>
  );
}

export interface ActionIconProps extends CommonProps {
  children?: ReactNode;
}

/** A square button holding only an icon; give it an aria-label. */
export function ActionIcon({
  variant = 'tertiary',
  accent = 'default',
  size = 'md',
  shape = 'default',
  loading = false,
  hover = true,
  as,
  className,
  style,
  children,
  ...rest
}: ActionIconProps) {
  const { t } = useTranslation();
  const { Component, hostProps } = host(as, { ...rest, loading });
  const needsLoadingName = loading && !hasAccessibleName(rest as Record<string, unknown>);
  return (
    <Component
      {...rest}
      {...hostProps}
      aria-busy={loading || undefined}
      aria-label={needsLoadingName ? t('common.loading', 'Loading...') : rest['aria-label']}
      style={{ '--kra-btn-h': `${BUTTON_HEIGHT[size]}px`, ...style } as CSSProperties}
      className={cx(
        'kra-ai',
        accentClass(accent),
        `kra-ai--${variant}`,
        `kra-ai--${size}`,
        shape !== 'default' && `kra-ai--${shape}`,
        !hover && 'kra-ai--no-hover',
        loading && 'is-loading',
        className,
      )}
    >
      {loading ? <Loader size={Math.round(BUTTON_HEIGHT[size] / 2)} color="currentColor" /> : children}
    </Component>
  );
}
