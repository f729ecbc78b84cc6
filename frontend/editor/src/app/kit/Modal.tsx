import { useEffect, useId, useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { ActionIcon } from './Button';
import { cx } from './cx';
import { Icon } from './icons/Icon';

export interface ModalProps {
  open: boolean;
  onClose: () => void;
  title?: ReactNode;
  subtitle?: ReactNode;
  footer?: ReactNode;
  onBack?: () => void;
  backLabel?: string;
  width?: 'sm' | 'md' | 'lg' | 'xl' | 'full';
  disableBackdropClose?: boolean;
  disableEscapeClose?: boolean;
  /** The dialog's accessible name when there is no title. */
  label?: string;
  zIndex?: number;
  children?: ReactNode;
  className?: string;
}

const FOCUSABLE = [
  'a[href]',
  'area[href]',
  'button:not([disabled])',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  'iframe',
  '[contenteditable="true"]',
  '[tabindex]:not([tabindex="-1"])',
].join(',');

function focusables(container: HTMLElement): HTMLElement[] {
  return [...container.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => !el.closest('[inert]'));
}

/** Open dialogs, innermost last: only the top one answers Escape and holds focus. */
const openStack: HTMLElement[] = [];

export function Modal({
  open,
  onClose,
  title,
  subtitle,
  footer,
  onBack,
  backLabel,
  width = 'md',
  disableBackdropClose = false,
  disableEscapeClose = false,
  label,
  zIndex,
  children,
  className,
}: ModalProps) {
  const { t } = useTranslation();
  const titleId = `kra-modal-${useId().replace(/[^a-zA-Z0-9_-]/g, '')}`;
  const dialog = useRef<HTMLDivElement>(null);
  const body = useRef<HTMLDivElement>(null);
  const [bodyScrolls, setBodyScrolls] = useState(false);
  const latest = useRef({ onClose, disableEscapeClose });
  latest.current = { onClose, disableEscapeClose };

  // While open: the page does not scroll, Escape closes, focus stays inside and returns afterwards.
  useEffect(() => {
    const element = dialog.current;
    if (!open || !element) return;
    const previousOverflow = document.body.style.overflow;
    const previousFocus = document.activeElement as HTMLElement | null;
    document.body.style.overflow = 'hidden';
    openStack.push(element);
    const isTop = () => openStack[openStack.length - 1] === element;

    // First focus: the content, else the footer's buttons, else the dialog itself.
    const inContent = body.current ? focusables(body.current) : [];
    const inFooter = [...element.querySelectorAll<HTMLElement>('.kra-modal__footer')].flatMap(focusables);
    (inContent[0] ?? inFooter[0] ?? element).focus();

    const onKeyDown = (event: KeyboardEvent) => {
      if (!isTop()) return;
      if (event.key === 'Escape') {
        if (latest.current.disableEscapeClose) return;
        event.preventDefault();
        latest.current.onClose();
        return;
      }
      if (event.key !== 'Tab') return;
      const items = focusables(element);
      if (items.length === 0) {
        event.preventDefault();
        element.focus();
        return;
      }
      const first = items[0];
      const last = items[items.length - 1];
      const active = document.activeElement;
      if (event.shiftKey && (active === first || !element.contains(active))) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && (active === last || !element.contains(active))) {
        event.preventDefault();
        first.focus();
      }
    };
    const onFocusIn = (event: FocusEvent) => {
      const target = event.target as Node | null;
      if (!isTop() || !target || element.contains(target)) return;
      // Floating parts (menus, tooltips, select lists) live in the body outside the dialog.
      if ((target as Element).closest?.('.kra-dd__menu, .kra-tooltip, .kra-select__dropdown, [data-portal]')) return;
      (focusables(element)[0] ?? element).focus();
    };
    document.addEventListener('keydown', onKeyDown);
    document.addEventListener('focusin', onFocusIn);
    return () => {
      document.removeEventListener('keydown', onKeyDown);
      document.removeEventListener('focusin', onFocusIn);
      openStack.splice(openStack.indexOf(element), 1);
      document.body.style.overflow = previousOverflow;
      if (previousFocus && document.contains(previousFocus)) previousFocus.focus();
    };
  }, [open]);

  // The body takes focus only when it overflows, so that it can be scrolled from the keyboard.
  useLayoutEffect(() => {
    const element = body.current;
    if (!open || !element) return;
    const measure = () => setBodyScrolls(element.scrollHeight > element.clientHeight);
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [open, children]);

  if (!open) return null;

  const hasHeader = Boolean(title || subtitle || onBack);
  return createPortal(
    <div
      className="kra-modal__backdrop"
      style={zIndex !== undefined ? ({ zIndex } as CSSProperties) : undefined}
      onMouseDown={(event) => {
        if (event.target === event.currentTarget && !disableBackdropClose) onClose();
      }}
    >
      <div
        ref={dialog}
        role="dialog"
        aria-modal="true"
        aria-labelledby={title ? titleId : undefined}
        aria-label={title ? undefined : label}
        tabIndex={-1}
        className={cx('kra-modal', `kra-modal--${width}`, className)}
      >
        <div className={cx('kra-modal__header', !hasHeader && 'kra-modal__header--bare')}>
          {onBack ? (
            <ActionIcon shape="circle" variant="secondary" size="sm" className="kra-modal__back" aria-label={backLabel ?? t('common.back', 'Back')} onClick={onBack}>
              <Icon name="chevron-left" size={16} />
            </ActionIcon>
          ) : null}
          <div className="kra-modal__titles">
            {title ? (
              <h2 id={titleId} className="kra-modal__title">
                {title}
              </h2>
            ) : null}
            {subtitle ? <div className="kra-modal__subtitle">{subtitle}</div> : null}
          </div>
          <ActionIcon shape="circle" variant="secondary" size="sm" className="kra-modal__close" aria-label={t('common.close', 'Close')} onClick={onClose}>
            <Icon name="x" size={16} />
          </ActionIcon>
        </div>
        <div ref={body} className="kra-modal__body" tabIndex={bodyScrolls ? 0 : undefined}>
          {children}
        </div>
        {footer ? <div className="kra-modal__footer">{footer}</div> : null}
      </div>
    </div>,
    document.body,
  );
}
