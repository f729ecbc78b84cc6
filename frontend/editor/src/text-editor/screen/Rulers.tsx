import { useCallback, useSyncExternalStore, type PointerEvent as ReactPointerEvent } from 'react';
import { useTranslation } from 'react-i18next';
import type { PageTransform } from '../model/pageTransform';
import type { EditorStore } from '../store/editorStore';
import type { Guide } from '../store/selectionStore';
import { guideLabel } from './guides';
import { rulerTicks } from './rulerTicks';

// A page's rulers (in points, from its top left corner) and its alignment guides. Dragging from a ruler
// makes a guide; a guide is dragged to move it, and back onto its ruler to remove it.

const RULER_PX = 14;
const UNIT = 'pt';

const NO_GUIDES: Guide[] = [];

export function usePageGuides(store: EditorStore, pageIndex: number): Guide[] {
  // A page without guides answers a fresh empty list each time: one shared empty list keeps the snapshot stable.
  return useSyncExternalStore(
    useCallback((l: () => void) => store.guides.subscribe(pageIndex, l), [store, pageIndex]),
    () => {
      const guides = store.guides.get(pageIndex);
      return guides.length ? guides : NO_GUIDES;
    },
  );
}

/** Follows the pointer until it is released; `onMove` gets the pointer in page display points. */
function track(
  page: HTMLElement,
  scale: number,
  onMove: (x: number, y: number) => void,
  onUp: (x: number, y: number) => void,
): void {
  const at = (e: PointerEvent | MouseEvent): [number, number] => {
    const box = page.getBoundingClientRect();
    return [(e.clientX - box.left) / scale, (e.clientY - box.top) / scale];
  };
  const move = (e: PointerEvent) => onMove(...at(e));
  const up = (e: PointerEvent) => {
    window.removeEventListener('pointermove', move);
    window.removeEventListener('pointerup', up);
    window.removeEventListener('pointercancel', up);
    onUp(...at(e));
  };
  window.addEventListener('pointermove', move);
  window.addEventListener('pointerup', up);
  window.addEventListener('pointercancel', up);
}

function Ruler({ axis, length, scale }: { axis: 'x' | 'y'; length: number; scale: number }) {
  const ticks = rulerTicks(length, scale);
  const horizontal = axis === 'x';
  const size = length * scale;
  return (
    <svg
      className="pte-ruler-svg"
      width={horizontal ? size : RULER_PX}
      height={horizontal ? RULER_PX : size}
      aria-hidden="true"
    >
      {ticks.map((tick) => {
        const at = tick.value * scale;
        const len = tick.major ? RULER_PX : RULER_PX / 3;
        return (
          <g key={tick.value}>
            {horizontal ? (
              <line x1={at} x2={at} y1={RULER_PX - len} y2={RULER_PX} />
            ) : (
              <line y1={at} y2={at} x1={RULER_PX - len} x2={RULER_PX} />
            )}
            {tick.label !== null &&
              (horizontal ? (
                <text x={at + 2} y={9}>
                  {tick.label}
                </text>
              ) : (
                <text x={2} y={at + 9}>
                  {tick.label}
                </text>
              ))}
          </g>
        );
      })}
    </svg>
  );
}

export function PageRulers({ store, pageIndex, display, scale }: { store: EditorStore; pageIndex: number; display: PageTransform; scale: number }) {
  const { t } = useTranslation();
  const guides = usePageGuides(store, pageIndex);
  const width = display.displayWidth;
  const height = display.displayHeight;

  // A guide follows the pointer and is removed when let go over its ruler (above or left of the page).
  const drag = (e: ReactPointerEvent, guide: Guide) => {
    const page = (e.currentTarget as HTMLElement).closest('.pte-page') as HTMLElement | null;
    if (!page) return;
    const clamp = (v: number, max: number) => Math.min(max, Math.max(0, v));
    track(
      page,
      scale,
      (x, y) => store.guides.move(pageIndex, guide.id, guide.axis === 'x' ? clamp(x, width) : clamp(y, height)),
      (x, y) => {
        if ((guide.axis === 'x' ? x : y) < 0) store.guides.remove(pageIndex, guide.id);
      },
    );
  };
  const fromRuler = (e: ReactPointerEvent, axis: 'x' | 'y') => {
    if (e.button !== 0) return;
    e.preventDefault();
    e.stopPropagation();
    const guide = store.guides.add(pageIndex, axis, 0);
    if (guide) drag(e, guide);
  };

  return (
    <>
      {(['x', 'y'] as const).map((along) => (
        <div
          key={along}
          className={`pte-ruler pte-ruler-${along === 'x' ? 'h' : 'v'}`}
          data-testid={`text-editor-ruler-${along === 'x' ? 'h' : 'v'}`}
          style={
            along === 'x'
              ? { width: width * scale, height: RULER_PX, top: -RULER_PX - 1 }
              : { height: height * scale, width: RULER_PX, left: -RULER_PX - 1 }
          }
          // The top ruler makes guides across the page, the side ruler guides down it.
          onPointerDown={(e) => fromRuler(e, along === 'x' ? 'y' : 'x')}
        >
          <Ruler axis={along} length={along === 'x' ? width : height} scale={scale} />
        </div>
      ))}
      {guides.map((guide) => (
        <div
          key={guide.id}
          className={`pte-guide pte-guide-${guide.axis}`}
          data-testid="text-editor-guide"
          data-axis={guide.axis}
          data-position={guideLabel(guide.position)}
          title={t('pdfTextEditor.guides.tooltip', {
            value: guideLabel(guide.position),
            unit: UNIT,
            defaultValue: 'Alignment guide at {{value}} {{unit}} - drag onto a ruler to remove',
          })}
          style={guide.axis === 'x' ? { left: guide.position * scale - 3, height: height * scale } : { top: guide.position * scale - 3, width: width * scale }}
          onPointerDown={(e) => {
            if (e.button !== 0) return;
            e.preventDefault();
            e.stopPropagation();
            drag(e, guide);
          }}
        />
      ))}
    </>
  );
}

export { track as trackPointer };
