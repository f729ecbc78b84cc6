import type { CSSProperties, ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { cx } from './cx';
import { Icon } from './icons/Icon';

export type BannerTone = 'info' | 'success' | 'warning' | 'danger' | 'neutral';

const BANNER_ICON: Record<BannerTone, string> = {
  info: 'info',
  success: 'circle-check',
  warning: 'triangle-alert',
  danger: 'circle-x',
  neutral: 'info',
};

export interface BannerProps {
  tone?: BannerTone;
  title?: ReactNode;
  description?: ReactNode;
  action?: ReactNode;
  onDismiss?: () => void;
  /** An icon name or content; false hides it. */
  icon?: ReactNode | false;
  className?: string;
}

export function Banner({ tone = 'info', title, description, action, onDismiss, icon, className }: BannerProps) {
  const { t } = useTranslation();
  const iconContent = icon === false ? null : typeof icon === 'string' ? <Icon name={icon} size={20} /> : (icon ?? <Icon name={BANNER_ICON[tone]} size={20} />);
  return (
    <div role="status" className={cx('kra-banner', `kra-banner--${tone}`, className)}>
      {iconContent ? <span className="kra-banner__icon">{iconContent}</span> : null}
      <div className="kra-banner__body">
        {title ? <div className="kra-banner__title">{title}</div> : null}
        {description ? <div className="kra-banner__desc">{description}</div> : null}
      </div>
      {action ? <div className="kra-banner__action">{action}</div> : null}
      {onDismiss ? (
        <button type="button" className="kra-banner__close" aria-label={t('common.dismiss', 'Dismiss')} onClick={onDismiss}>
          ×
        </button>
      ) : null}
    </div>
  );
}

export interface EmptyStateProps {
  eyebrow?: ReactNode;
  title: ReactNode;
  description?: ReactNode;
  icon?: ReactNode;
  actions?: ReactNode;
  size?: 'default' | 'compact' | 'large';
  className?: string;
}

export function EmptyState({ eyebrow, title, description, icon, actions, size = 'default', className }: EmptyStateProps) {
  return (
    <div className={cx('kra-empty', `kra-empty--${size}`, className)}>
      {icon ? <div className="kra-empty__icon">{typeof icon === 'string' ? <Icon name={icon} size={32} /> : icon}</div> : null}
      {eyebrow ? <div className="kra-empty__eyebrow">{eyebrow}</div> : null}
      <h2 className="kra-empty__title">{title}</h2>
      {description ? <p className="kra-empty__desc">{description}</p> : null}
      {actions ? <div className="kra-empty__actions">{actions}</div> : null}
    </div>
  );
}

export type StatusTone = 'neutral' | 'info' | 'success' | 'warning' | 'danger' | 'premium';

export interface StatusBadgeProps {
  tone?: StatusTone;
  size?: 'sm' | 'md';
  showDot?: boolean;
  label: ReactNode;
  className?: string;
}

export function StatusBadge({ tone = 'neutral', size = 'md', showDot = true, label, className }: StatusBadgeProps) {
  return (
    <span className={cx('kra-status', !showDot && 'kra-status--pill', `kra-status--${tone}`, `kra-status--${size}`, className)}>
      {showDot ? <span className="kra-status__dot" aria-hidden="true" /> : null}
      <span className="kra-status__label">{label}</span>
    </span>
  );
}

export type ProgressLevel = 'accent' | 'warning' | 'danger';

/** The colour band of a thresholded bar: amber from 0.8, red from 0.96. */
export function progressLevel(value: number, thresholded: boolean): ProgressLevel {
  if (!thresholded) return 'accent';
  if (value >= 0.96) return 'danger';
  if (value >= 0.8) return 'warning';
  return 'accent';
}

export interface ProgressBarProps {
  /** 0..1; values outside are clamped. */
  value: number;
  height?: number;
  thresholded?: boolean;
  color?: string;
  label?: string;
  className?: string;
}

export function ProgressBar({ value, height = 6, thresholded = false, color, label, className }: ProgressBarProps) {
  const clamped = Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : 0;
  const level = progressLevel(clamped, thresholded);
  const percent = Math.round(clamped * 100);
  return (
    <div
      role="progressbar"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={percent}
      aria-label={label}
      data-level={level}
      className={cx('kra-progress', `kra-progress--${level}`, className)}
      style={{ height, ...(color ? { '--kra-progress-color': color } : {}) } as CSSProperties}
    >
      <div className="kra-progress__fill" style={{ width: `${clamped * 100}%` }} />
    </div>
  );
}
