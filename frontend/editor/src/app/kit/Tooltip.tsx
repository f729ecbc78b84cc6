import {
  Children,
  cloneElement,
  isValidElement,
  useCallback,
  useId,
  useLayoutEffect,
  useRef,
  useState,
  type ReactElement,
  type ReactNode,
  type SyntheticEvent,
} from 'react';
import { createPortal } from 'react-dom';
import { computeTooltipPosition, type TooltipPlacement } from './position';

export interface TooltipProps {
  content: ReactNode;
  placement?: TooltipPlacement;
  children: ReactElement;
  disabled?: boolean;
}

type Handler = (event: SyntheticEvent) => void;
type AnchorProps = {
  onMouseEnter?: Handler;
  onMouseLeave?: Handler;
  onFocus?: Handler;
  onBlur?: Handler;
  'aria-describedby'?: string;
};

/** Shows its content next to the one child element while it is hovered or focused. */
export function Tooltip({ content, placement = 'top', children, disabled = false }: TooltipProps) {
  const id = `kra-tip-${useId().replace(/[^a-zA-Z0-9_-]/g, '')}`;
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const tip = useRef<HTMLDivElement>(null);
  const [position, setPosition] = useState<{ top: number; left: number; placement: TooltipPlacement } | null>(null);

  const child = Children.only(children);
  if (!isValidElement<AnchorProps>(child)) throw new Error('Tooltip expects one child element');

  useLayoutEffect(() => {
    if (!anchor || !tip.current) return;
    const rect = tip.current.getBoundingClientRect();
    setPosition(
      computeTooltipPosition(anchor.getBoundingClientRect(), rect, { width: window.innerWidth, height: window.innerHeight }, placement),
    );
  }, [anchor, placement, content]);

  const chain = useCallback(
    (own: Handler | undefined, next: Handler): Handler =>
      (event) => {
        own?.(event);
        next(event);
      },
    [],
  );
  const show: Handler = (event) => setAnchor(event.currentTarget as HTMLElement);
  const hide: Handler = () => {
    setAnchor(null);
    setPosition(null);
  };
  const open = Boolean(anchor) && !disabled && content != null && content !== '';

  return (
    <>
      {cloneElement(child, {
        onMouseEnter: chain(child.props.onMouseEnter, show),
        onMouseLeave: chain(child.props.onMouseLeave, hide),
        onFocus: chain(child.props.onFocus, show),
        onBlur: chain(child.props.onBlur, hide),
        'aria-describedby': open ? [child.props['aria-describedby'], id].filter(Boolean).join(' ') : child.props['aria-describedby'],
      })}
      {open
        ? createPortal(
            <div
              ref={tip}
              id={id}
              role="tooltip"
              className={`kra-tooltip kra-tooltip--${position?.placement ?? placement}`}
              style={{ position: 'fixed', top: position?.top ?? 0, left: position?.left ?? 0, visibility: position ? 'visible' : 'hidden' }}
            >
              {content}
            </div>,
            document.body,
          )
        : null}
    </>
  );
}
