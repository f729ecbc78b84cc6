import { useEffect, useRef, type RefObject } from 'react';

export const WHEEL_ZOOM_STEP = 10;

export interface WheelZoomOptions {
  onZoomIn: () => void;
  onZoomOut: () => void;
  /** When false, plain wheel turns zoom too (default: Ctrl or Cmd must be held). */
  requireModifier?: boolean;
  enabled?: boolean;
}

/** Turns Ctrl/Cmd + wheel over the element into zoom steps, summing small deltas until one is due. */
export function useWheelZoom(target: RefObject<HTMLElement | null>, options: WheelZoomOptions): void {
  const latest = useRef(options);
  latest.current = options;
  useEffect(() => {
    const element = target.current;
    if (!element || options.enabled === false) return;
    let sum = 0;
    const onWheel = (event: WheelEvent) => {
      const { requireModifier = true, onZoomIn, onZoomOut } = latest.current;
      if (requireModifier && !event.ctrlKey && !event.metaKey) return;
      event.preventDefault();
      sum += event.deltaY;
      if (sum <= -WHEEL_ZOOM_STEP) {
        sum = 0;
        onZoomIn();
      } else if (sum >= WHEEL_ZOOM_STEP) {
        sum = 0;
        onZoomOut();
      }
    };
    element.addEventListener('wheel', onWheel, { passive: false });
    return () => element.removeEventListener('wheel', onWheel);
  }, [target, options.enabled]);
}
