import type { CSSProperties } from 'react';
import { useTranslation } from 'react-i18next';
import { cx } from '../kit/cx';
import { Icon } from '../kit/icons/Icon';
import { useToast } from './ToastProvider';
import { TOAST_TOGGLE_EVENT, type ToastAlertType, type ToastInstance, type ToastLocation } from './types';

const LOCATIONS: readonly ToastLocation[] = ['top-left', 'top-right', 'bottom-left', 'bottom-right', 'bottom-center'];

const TYPE_ICON: Record<ToastAlertType, string> = {
  success: 'circle-check',
  error: 'circle-x',
  warning: 'triangle-alert',
  neutral: 'info',
};

function ToastItem({ toast, onDismiss }: { toast: ToastInstance; onDismiss: (id: string) => void }) {
  const { t } = useTranslation();
  const showBody = toast.isExpanded || !toast.expandable;
  const hasAction = Boolean(toast.buttonText) && typeof toast.buttonCallback === 'function';
  return (
    <div
      role="status"
      data-toast-id={toast.id}
      className={cx('toast-item', `toast-item--${toast.alertType}`, toast.glowColor && 'toast-item--glow')}
      style={toast.glowColor ? ({ '--toast-glow': toast.glowColor } as CSSProperties) : undefined}
    >
      <div className="toast-header">
        <span className="toast-icon">{toast.icon ?? <Icon name={TYPE_ICON[toast.alertType]} size={20} />}</span>
        <div className="toast-title-container">
          <span className="toast-title">{toast.title}</span>
          {toast.count && toast.count > 1 ? <span className="toast-count-badge">{toast.count}</span> : null}
        </div>
        <div className="toast-controls">
          {toast.expandable ? (
            <button
              type="button"
              className={cx('toast-button toast-expand-button', toast.isExpanded && 'toast-expand-button--expanded')}
              aria-label={t('toast.toggleDetails', 'Toggle details')}
              aria-expanded={toast.isExpanded}
              onClick={() => window.dispatchEvent(new CustomEvent(TOAST_TOGGLE_EVENT, { detail: { id: toast.id } }))}
            >
              <Icon name="chevron-down" size={16} />
            </button>
          ) : null}
          <button type="button" className="toast-button toast-dismiss-button" aria-label={t('toast.dismiss', 'Dismiss')} onClick={() => onDismiss(toast.id)}>
            ×
          </button>
        </div>
      </div>
      {typeof toast.progress === 'number' ? (
        <div className="toast-progress-container">
          <div className={`toast-progress-bar toast-progress-bar--${toast.alertType}`} style={{ width: `${toast.progress}%` }} />
        </div>
      ) : null}
      {showBody && toast.body != null && toast.body !== '' ? <div className="toast-body">{toast.body}</div> : null}
      {hasAction ? (
        <div className="toast-action-container">
          <button type="button" className={`toast-action-button toast-action-button--${toast.alertType}`} onClick={toast.buttonCallback}>
            {toast.buttonText}
          </button>
        </div>
      ) : null}
    </div>
  );
}

/** Draws the toasts, one container per corner in use, each in list order. */
export function ToastRenderer() {
  const { toasts, dismiss } = useToast();
  return (
    <>
      {LOCATIONS.map((location) => {
        const here = toasts.filter((toast) => toast.location === location);
        if (here.length === 0) return null;
        return (
          <div key={location} className={`toast-container toast-container--${location}`}>
            {here.map((toast) => (
              <ToastItem key={toast.id} toast={toast} onDismiss={dismiss} />
            ))}
          </div>
        );
      })}
    </>
  );
}
