import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { Icon } from '../../kit';
import { withEmphasis } from '../emphasis';
import type { TourActions, TourStep } from './tourSteps';
import { scrollToTool, TARGET_TIMEOUT_MS, waitForTarget } from './waitForTarget';

interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

const POPOVER_WIDTH = 320;

function popoverStyle(box: Box | null, position: TourStep['position']): React.CSSProperties {
  if (!box || position === 'center') return { left: '50%', top: '50%', transform: 'translate(-50%, -50%)' };
  const gap = 14;
  const clampX = (x: number) => Math.max(8, Math.min(x, window.innerWidth - POPOVER_WIDTH - 8));
  const clampY = (y: number) => Math.max(8, Math.min(y, window.innerHeight - 180));
  switch (position) {
    case 'right':
      return { left: clampX(box.x + box.width + gap), top: clampY(box.y) };
    case 'left':
      return { left: clampX(box.x - POPOVER_WIDTH - gap), top: clampY(box.y) };
    case 'top':
      return { left: clampX(box.x), top: clampY(box.y - 180 - gap) };
    default:
      return { left: clampX(box.x), top: clampY(box.y + box.height + gap) };
  }
}

/**
 * The tour overlay: a mask over the page with the step's target cut out and glowing, and one popover with the step's
 * text, a close button and one forward button. The page underneath takes no input while the tour runs.
 */
export function GuidedTour({
  steps,
  actions,
  onClose,
}: {
  steps: TourStep[];
  actions: TourActions;
  onClose: () => void;
}) {
  const { t, i18n } = useTranslation();
  const [index, setIndex] = useState(0);
  const [box, setBox] = useState<Box | null>(null);
  const [ready, setReady] = useState(false);
  const target = useRef<Element | null>(null);
  const busy = useRef(false);
  const step = steps[index];
  const last = index === steps.length - 1;
  const rtl = i18n.dir?.() === 'rtl';

  // Enter the step: run its actions, then wait for its target (a missing one is given up after the time-out).
  useEffect(() => {
    let live = true;
    setReady(false);
    void (async () => {
      try {
        await step.enter?.(actions);
      } catch (error) {
        console.error('[Tour] step action failed', error);
      }
      const timeout = step.timeoutMs ?? TARGET_TIMEOUT_MS;
      const element = step.target ? await (step.inToolList ? scrollToTool(step.target, timeout) : waitForTarget(step.target, timeout)) : null;
      if (!live) return;
      target.current = element;
      setReady(true);
    })();
    return () => {
      live = false;
    };
  }, [step, actions]);

  // Follow the target's place while the step is shown.
  useLayoutEffect(() => {
    if (!ready) return;
    let frame = 0;
    const measure = () => {
      const element = target.current;
      if (element && element.isConnected) {
        const rect = element.getBoundingClientRect();
        const pad = step.padding ?? 10;
        setBox((old) => {
          const next = { x: rect.left - pad, y: rect.top - pad, width: rect.width + 2 * pad, height: rect.height + 2 * pad };
          return old && old.x === next.x && old.y === next.y && old.width === next.width && old.height === next.height ? old : next;
        });
      } else setBox(null);
      frame = requestAnimationFrame(measure);
    };
    measure();
    return () => cancelAnimationFrame(frame);
  }, [ready, step]);

  const advance = useCallback(async () => {
    if (busy.current || !ready) return;
    busy.current = true;
    try {
      await step.leave?.(actions);
    } catch (error) {
      console.error('[Tour] step action failed', error);
    } finally {
      busy.current = false;
    }
    if (last) onClose();
    else setIndex((i) => i + 1);
  }, [actions, last, onClose, ready, step]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'ArrowRight') {
        event.preventDefault();
        void advance();
      } else if (event.key === 'Escape') {
        event.preventDefault();
        event.stopPropagation();
        onClose();
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [advance, onClose]);

  const shown = step.target ? box : null;
  return createPortal(
    <div className="guided-tour" data-testid="guided-tour" data-step={index + 1} data-ready={ready ? 'true' : 'false'}>
      <svg className="guided-tour__mask" width="100%" height="100%" onClick={() => void advance()} aria-hidden="true">
        <defs>
          <mask id="guided-tour-cutout">
            <rect width="100%" height="100%" fill="white" />
            {shown && <rect x={shown.x} y={shown.y} width={shown.width} height={shown.height} rx={8} fill="black" />}
          </mask>
        </defs>
        <rect width="100%" height="100%" fill="rgba(0, 0, 0, 0.7)" mask="url(#guided-tour-cutout)" />
      </svg>
      {shown && (
        <div
          className="guided-tour__highlight tour-highlight-glow"
          data-testid="tour-highlight"
          style={{ left: shown.x, top: shown.y, width: shown.width, height: shown.height }}
          onClick={() => void advance()}
        />
      )}
      <div
        className="guided-tour__popover"
        role="dialog"
        aria-live="polite"
        style={{ width: POPOVER_WIDTH, ...popoverStyle(shown, step.target ? step.position : 'center') }}
      >
        <button type="button" className="guided-tour__close" aria-label={t('onboarding.close', 'Close')} onClick={onClose}>
          ×
        </button>
        <div className="guided-tour__content" data-testid="tour-content">{withEmphasis(step.text(t))}</div>
        <div className="guided-tour__footer">
          <button
            type="button"
            className="guided-tour__next"
            data-testid="tour-next"
            disabled={!ready}
            aria-label={last ? t('onboarding.finish', 'Finish') : t('onboarding.buttons.next', 'Next →')}
            onClick={() => void advance()}
          >
            {last ? (
              <>
                <Icon name="check" size={18} /> {t('onboarding.finish', 'Finish')}
              </>
            ) : (
              <span style={{ display: 'inline-flex', transform: rtl ? 'scaleX(-1)' : undefined }}>
                <Icon name="arrow-right" size={18} />
              </span>
            )}
          </button>
        </div>
      </div>
    </div>,
    document.body,
  );
}
