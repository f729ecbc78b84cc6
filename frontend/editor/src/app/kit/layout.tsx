import type { HTMLAttributes, ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { ActionIcon, Button } from './Button';
import { cx } from './cx';
import { Icon } from './icons/Icon';

export interface SurfaceProps extends HTMLAttributes<HTMLDivElement> {
  raised?: boolean;
}

export function Surface({ raised = false, className, ...rest }: SurfaceProps) {
  return <div {...rest} className={cx('kra-surface', raised && 'kra-surface--raised', className)} />;
}

export function NavSurface({ raised = false, className, ...rest }: SurfaceProps) {
  return <nav {...rest} className={cx('kra-nav-surface', raised && 'kra-nav-surface--raised', className)} />;
}

export interface PanelHeaderProps {
  icon?: ReactNode;
  title: ReactNode;
  onClose?: () => void;
  closeLabel?: string;
  className?: string;
}

export function PanelHeader({ icon, title, onClose, closeLabel, className }: PanelHeaderProps) {
  const { t } = useTranslation();
  return (
    <div className={cx('kra-panelhdr', className)}>
      {icon ? <span className="kra-panelhdr__icon">{typeof icon === 'string' ? <Icon name={icon} size={20} /> : icon}</span> : null}
      <div className="kra-panelhdr__title">{title}</div>
      {onClose ? (
        <ActionIcon variant="quiet" size="sm" aria-label={closeLabel ?? t('common.close', 'Close')} onClick={onClose} className="kra-panelhdr__close">
          <Icon name="x" size={18} />
        </ActionIcon>
      ) : null}
    </div>
  );
}

export interface ObscuredOverlayProps {
  obscured: boolean;
  message?: ReactNode;
  buttonText?: ReactNode;
  onButtonClick?: () => void;
  borderRadius?: string | number;
  children: ReactNode;
  className?: string;
}

/** Covers its content with a message (and a button) while obscured; the content is then out of reach. */
export function ObscuredOverlay({ obscured, message, buttonText, onButtonClick, borderRadius, children, className }: ObscuredOverlayProps) {
  return (
    <div className={cx('kra-obscured', obscured && 'kra-obscured--on', className)} style={{ borderRadius }}>
      <div className="kra-obscured__content" inert={obscured || undefined} aria-hidden={obscured || undefined}>
        {children}
      </div>
      {obscured ? (
        <div className="kra-obscured__overlay" style={{ borderRadius }}>
          {message ? <div className="kra-obscured__message">{message}</div> : null}
          {buttonText && onButtonClick ? <Button variant="tertiary" text={buttonText} onClick={onButtonClick} /> : null}
        </div>
      ) : null}
    </div>
  );
}
