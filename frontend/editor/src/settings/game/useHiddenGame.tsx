import { lazy, Suspense, useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import { useAppConfig } from '../../app/config/AppConfigProvider';
import { windingTurns } from './flourish';

const BrickGame = lazy(() => import('./BrickGame'));

/**
 * The flourish gesture on the brand mark: press on it and circle the pointer around it once before letting go.
 * Opens the hidden game only when the server configuration sets enableEasterEggs; the click that ends a flourish
 * does not also act on the mark.
 */
export function useHiddenGame(mark: RefObject<HTMLElement | null>) {
  const { config } = useAppConfig();
  const enabled = config?.enableEasterEggs === true;
  const [origin, setOrigin] = useState<DOMRect | null | undefined>(undefined);
  const swallowClick = useRef(false);

  useEffect(() => {
    const element = mark.current;
    if (!element || !enabled) return;
    let points: { x: number; y: number }[] | null = null;
    let centre = { x: 0, y: 0 };
    const onDown = (event: PointerEvent) => {
      const rect = element.getBoundingClientRect();
      centre = { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 };
      points = [{ x: event.clientX, y: event.clientY }];
      element.setPointerCapture?.(event.pointerId);
    };
    const onMove = (event: PointerEvent) => points?.push({ x: event.clientX, y: event.clientY });
    const onUp = () => {
      if (points && windingTurns(points, centre) >= 1) {
        swallowClick.current = true;
        setOrigin(element.getBoundingClientRect());
      }
      points = null;
    };
    const onClick = (event: MouseEvent) => {
      if (!swallowClick.current) return;
      swallowClick.current = false;
      event.preventDefault();
      event.stopImmediatePropagation();
    };
    element.addEventListener('pointerdown', onDown);
    element.addEventListener('pointermove', onMove);
    element.addEventListener('pointerup', onUp);
    element.addEventListener('click', onClick, true);
    return () => {
      element.removeEventListener('pointerdown', onDown);
      element.removeEventListener('pointermove', onMove);
      element.removeEventListener('pointerup', onUp);
      element.removeEventListener('click', onClick, true);
    };
  }, [mark, enabled]);

  const close = useCallback(() => setOrigin(undefined), []);
  return origin === undefined ? null : (
    <Suspense fallback={null}>
      <BrickGame origin={origin} onClose={close} />
    </Suspense>
  );
}
