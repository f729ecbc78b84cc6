import {
  Children,
  cloneElement,
  createContext,
  isValidElement,
  useCallback,
  useContext,
  useEffect,
  useId,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type CSSProperties,
  type KeyboardEvent,
  type MouseEvent,
  type ReactElement,
  type ReactNode,
  type RefObject,
} from 'react';
import { createPortal } from 'react-dom';
import { cx } from './cx';
import { computeMenuPosition, type MenuPosition } from './position';

interface DropdownContextValue {
  open: boolean;
  setOpen: (open: boolean) => void;
  align: 'start' | 'end';
  menuId: string;
  menuRole: string;
  setMenuRole: (role: string) => void;
  rootRef: RefObject<HTMLDivElement | null>;
  triggerRef: RefObject<HTMLElement | null>;
  menuRef: RefObject<HTMLDivElement | null>;
}

const DropdownContext = createContext<DropdownContextValue | null>(null);

export const DROPDOWN_CONTEXT_ERROR = 'Dropdown subcomponents must be used inside <Dropdown.Root>';
export const DROPDOWN_TRIGGER_ERROR = 'Dropdown.Trigger expects exactly one child element';

function useDropdown(): DropdownContextValue {
  const value = useContext(DropdownContext);
  if (!value) throw new Error(DROPDOWN_CONTEXT_ERROR);
  return value;
}

export interface DropdownRootProps {
  open?: boolean;
  defaultOpen?: boolean;
  onOpenChange?: (open: boolean) => void;
  align?: 'start' | 'end';
  children: ReactNode;
  className?: string;
}

function Root({ open: controlled, defaultOpen = false, onOpenChange, align = 'end', children, className }: DropdownRootProps) {
  const [internal, setInternal] = useState(defaultOpen);
  const open = controlled ?? internal;
  const [menuRole, setMenuRole] = useState('menu');
  const menuId = `kra-dd-${useId().replace(/[^a-zA-Z0-9_-]/g, '')}`;
  const rootRef = useRef<HTMLDivElement>(null);
  const triggerRef = useRef<HTMLElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const latest = useRef({ open, onOpenChange, controlled });
  latest.current = { open, onOpenChange, controlled };

  const setOpen = useCallback((next: boolean) => {
    if (next === latest.current.open) return;
    if (latest.current.controlled === undefined) setInternal(next);
    latest.current.onOpenChange?.(next);
  }, []);

  useEffect(() => {
    if (!open) return;
    const onPointerDown = (event: Event) => {
      const target = event.target as Node | null;
      if (target && (rootRef.current?.contains(target) || menuRef.current?.contains(target))) return;
      setOpen(false);
    };
    const onKeyDown = (event: globalThis.KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.stopPropagation();
      setOpen(false);
      triggerRef.current?.focus();
    };
    document.addEventListener('mousedown', onPointerDown);
    document.addEventListener('touchstart', onPointerDown);
    document.addEventListener('keydown', onKeyDown, true);
    return () => {
      document.removeEventListener('mousedown', onPointerDown);
      document.removeEventListener('touchstart', onPointerDown);
      document.removeEventListener('keydown', onKeyDown, true);
    };
  }, [open, setOpen]);

  const value = useMemo(
    () => ({ open, setOpen, align, menuId, menuRole, setMenuRole, rootRef, triggerRef, menuRef }),
    [open, setOpen, align, menuId, menuRole],
  );
  return (
    <DropdownContext.Provider value={value}>
      <div ref={rootRef} className={cx('kra-dd', className)}>
        {children}
      </div>
    </DropdownContext.Provider>
  );
}

type TriggerChildProps = {
  onClick?: (event: MouseEvent) => void;
  'aria-haspopup'?: string;
  'aria-expanded'?: boolean;
  'aria-controls'?: string;
  ref?: RefObject<HTMLElement | null>;
};

function Trigger({ children }: { children: ReactElement }) {
  const { open, setOpen, menuId, menuRole, triggerRef } = useDropdown();
  const items = Children.toArray(children);
  if (items.length !== 1 || !isValidElement(items[0])) throw new Error(DROPDOWN_TRIGGER_ERROR);
  const child = items[0] as ReactElement<TriggerChildProps>;
  return cloneElement(child, {
    ref: triggerRef,
    'aria-haspopup': menuRole,
    'aria-expanded': open,
    'aria-controls': menuId,
    onClick: (event: MouseEvent) => {
      child.props.onClick?.(event);
      if (!event.defaultPrevented) setOpen(!open);
    },
  });
}

export interface DropdownMenuProps {
  children: ReactNode;
  width?: number | string;
  autoFocus?: boolean;
  role?: string;
  label?: string;
  placement?: 'vertical' | 'side';
  className?: string;
  /** A point (window pixels) to open at instead of the trigger, as a context menu opens at the pointer. */
  at?: { x: number; y: number } | null;
}

const ENABLED_ITEMS = '[data-kra-dd-item]:not([disabled])';

function Menu({ children, width, autoFocus = false, role = 'menu', label, placement = 'vertical', className, at }: DropdownMenuProps) {
  const { open, align, menuId, setMenuRole, triggerRef, menuRef } = useDropdown();
  const [position, setPosition] = useState<MenuPosition | null>(null);

  useEffect(() => setMenuRole(role), [role, setMenuRole]);

  const place = useCallback(() => {
    const trigger = triggerRef.current;
    const menu = menuRef.current;
    if ((!trigger && !at) || !menu) return;
    const rect = menu.getBoundingClientRect();
    const menuWidth = typeof width === 'number' ? width : rect.width;
    setPosition(
      computeMenuPosition(
        at ? new DOMRect(at.x, at.y, 0, 0) : trigger!.getBoundingClientRect(),
        { width: menuWidth, height: menu.scrollHeight || rect.height },
        { width: window.innerWidth, height: window.innerHeight },
        { placement, align: at ? 'start' : align },
      ),
    );
  }, [align, placement, width, triggerRef, menuRef, at]);

  useLayoutEffect(() => {
    if (!open) {
      setPosition(null);
      return;
    }
    place();
    window.addEventListener('scroll', place, true);
    window.addEventListener('resize', place);
    let observer: ResizeObserver | undefined;
    if (placement === 'side' && typeof ResizeObserver !== 'undefined' && menuRef.current) {
      observer = new ResizeObserver(place);
      observer.observe(menuRef.current);
    }
    return () => {
      window.removeEventListener('scroll', place, true);
      window.removeEventListener('resize', place);
      observer?.disconnect();
    };
  }, [open, place, placement, menuRef]);

  // Once per opening, after the menu is placed (a hidden menu cannot take focus).
  const focusedThisOpening = useRef(false);
  const placed = position !== null;
  useEffect(() => {
    if (!open) {
      focusedThisOpening.current = false;
      return;
    }
    if (!autoFocus || !placed || focusedThisOpening.current) return;
    focusedThisOpening.current = true;
    menuRef.current?.querySelector<HTMLElement>(ENABLED_ITEMS)?.focus();
  }, [open, autoFocus, placed, menuRef]);

  if (!open) return null;

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const items = [...(menuRef.current?.querySelectorAll<HTMLElement>(ENABLED_ITEMS) ?? [])];
    if (items.length === 0) return;
    const at = items.indexOf(document.activeElement as HTMLElement);
    const next =
      event.key === 'ArrowDown'
        ? items[(at + 1) % items.length]
        : event.key === 'ArrowUp'
          ? items[(at - 1 + items.length) % items.length]
          : event.key === 'Home'
            ? items[0]
            : event.key === 'End'
              ? items[items.length - 1]
              : undefined;
    if (!next) return;
    event.preventDefault();
    next.focus();
  };

  const { side: _side, ...placementStyle } = position ?? { maxHeight: undefined };
  const style: CSSProperties = {
    position: 'fixed',
    width,
    ...placementStyle,
    visibility: position ? 'visible' : 'hidden',
  };
  return createPortal(
    <div
      ref={menuRef}
      id={menuId}
      role={role}
      aria-label={label}
      data-side={position?.side}
      className={cx('kra-dd__menu', className)}
      style={style}
      onKeyDown={onKeyDown}
    >
      {children}
    </div>,
    document.body,
  );
}

export interface DropdownItemProps {
  children: ReactNode;
  onSelect?: () => void;
  active?: boolean;
  disabled?: boolean;
  leading?: ReactNode;
  trailing?: ReactNode;
  className?: string;
}

function Item({ children, onSelect, active = false, disabled = false, leading, trailing, className }: DropdownItemProps) {
  const { setOpen, menuRole } = useDropdown();
  const itemRole = menuRole === 'listbox' ? 'option' : menuRole === 'menu' ? 'menuitem' : undefined;
  return (
    <button
      type="button"
      role={itemRole}
      data-kra-dd-item=""
      disabled={disabled}
      aria-current={active || undefined}
      aria-selected={itemRole === 'option' ? active : undefined}
      className={cx('kra-dd__item', active && 'is-active', disabled && 'is-disabled', className)}
      onClick={() => {
        if (disabled) return;
        onSelect?.();
        setOpen(false);
      }}
    >
      {leading ? <span className="kra-dd__leading">{leading}</span> : null}
      <span className="kra-dd__label">{children}</span>
      {trailing ? <span className="kra-dd__trailing">{trailing}</span> : null}
    </button>
  );
}

function Divider() {
  useDropdown();
  return <div role="separator" className="kra-dd__divider" />;
}

export const Dropdown = { Root, Trigger, Menu, Item, Divider };
