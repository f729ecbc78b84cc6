import { useEffect, useState, type CSSProperties, type ReactNode } from 'react';
import { cx } from './cx';
import { Icon } from './icons/Icon';

export type KitTone = 'blue' | 'green' | 'red' | 'amber' | 'violet' | 'indigo' | 'azure' | 'gray';
type BadgeSize = 'sm' | 'md' | 'lg';

export interface IconBadgeProps {
  /** An icon name or content. */
  icon: ReactNode;
  accent?: KitTone;
  size?: BadgeSize;
  className?: string;
  title?: string;
}

const BADGE_ICON: Record<BadgeSize, number> = { sm: 14, md: 18, lg: 22 };

export function IconBadge({ icon, accent = 'blue', size = 'md', className, title }: IconBadgeProps) {
  return (
    <span className={cx('kra-iconbadge', `kra-iconbadge--${accent}`, `kra-iconbadge--${size}`, className)} title={title}>
      {typeof icon === 'string' ? <Icon name={icon} size={BADGE_ICON[size]} /> : icon}
    </span>
  );
}

/** "?" for a blank name, the first letter of one word, else the first letters of the first and last words. */
export function initialsOf(name: string | null | undefined): string {
  const words = (name ?? '').trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return '?';
  const first = Array.from(words[0])[0];
  if (words.length === 1) return first.toUpperCase();
  return (first + Array.from(words[words.length - 1])[0]).toUpperCase();
}

export interface AvatarProps {
  src?: string | null;
  name?: string | null;
  size?: 'sm' | 'md' | 'lg' | 'xl';
  tone?: KitTone;
  onClick?: () => void;
  className?: string;
  /** Accessible name of a clickable avatar (defaults to the name). */
  'aria-label'?: string;
}

export function Avatar({ src, name, size = 'md', tone = 'blue', onClick, className, ...rest }: AvatarProps) {
  const [failed, setFailed] = useState(false);
  useEffect(() => setFailed(false), [src]);
  const content =
    src && !failed ? (
      <img className="kra-avatar__img" src={src} alt="" onError={() => setFailed(true)} />
    ) : (
      <span className="kra-avatar__initials" aria-hidden={onClick ? true : undefined}>
        {initialsOf(name)}
      </span>
    );
  const classes = cx('kra-avatar', `kra-avatar--${size}`, `kra-avatar--${tone}`, onClick && 'kra-avatar--clickable', className);
  if (onClick) {
    return (
      <button type="button" className={classes} onClick={onClick} aria-label={rest['aria-label'] ?? name ?? undefined}>
        {content}
      </button>
    );
  }
  return (
    <span className={classes} role="img" aria-label={name ?? undefined}>
      {content}
    </span>
  );
}

export const PRODUCT_NAME = 'Ludrin Rivor';

export interface WordmarkProps {
  label?: string;
  muted?: boolean;
  className?: string;
  style?: CSSProperties;
}

/** The product name: the first word plain, the rest in bold. */
export function Wordmark({ label = PRODUCT_NAME, muted = false, className, style }: WordmarkProps) {
  const space = label.indexOf(' ');
  const head = space < 0 ? label : label.slice(0, space + 1);
  const tail = space < 0 ? '' : label.slice(space + 1);
  return (
    <span className={cx('ludrin-paper-wordmark', muted && 'ludrin-paper-wordmark--muted', className)} style={style}>
      {head}
      {tail ? <b>{tail}</b> : null}
    </span>
  );
}

export interface LogoProps {
  variant?: 'iconAndText' | 'iconOnly' | 'textOnly';
  orientation?: 'horizontal' | 'vertical';
  iconHeight?: string;
  textHeight?: string;
  gap?: string;
  label?: string;
  className?: string;
}

export function Logo({
  variant = 'iconAndText',
  orientation = 'horizontal',
  iconHeight = '1.75rem',
  textHeight = '1rem',
  gap = '.5rem',
  label = PRODUCT_NAME,
  className,
}: LogoProps) {
  const showIcon = variant !== 'textOnly';
  const showText = variant !== 'iconOnly';
  return (
    <span
      className={cx('kra-logo', orientation === 'vertical' && 'kra-logo--vertical', className)}
      style={{ gap }}
      role={showText ? undefined : 'img'}
      aria-label={showText ? undefined : label}
    >
      {showIcon ? <Icon name="ludrin-paper-mark" size={iconHeight} /> : null}
      {showText ? <Wordmark label={label} style={{ fontSize: textHeight }} /> : null}
    </span>
  );
}
