import { useState, type PointerEvent as ReactPointerEvent } from 'react';
import { MoveTextRunCommand, ReflowWrapCommand } from '../commands/textCommands';
import type { RunSnapshot } from '../model/types';
import type { EditorStore, PageSnapshot } from '../store/editorStore';
import { displayBox, pageShift, startMoveDrag } from './dragMove';
import type { PageTransform } from '../model/pageTransform';
import { screenRect } from './pageRender';
import { trackPointer, usePageGuides } from './Rulers';

// The frame of the one selected text run: dragging its border moves the run (snapping to the page's
// guides), dragging its right edge sets the width its text wraps to.

const EDGE_PX = 6;

export function RunFrame({ store, page, run, scale }: { store: EditorStore; page: PageSnapshot; run: RunSnapshot; scale: number }) {
  const guides = usePageGuides(store, page.pageIndex);
  const [offset, setOffset] = useState<{ dx: number; dy: number; dw: number } | null>(null);
  const display = page.display;
  if (!display || run.locked) return null;
  const box = screenRect(run.bounds, display, page.height, scale);
  const start = displayBox(box, scale);

  const begin = (e: ReactPointerEvent, resize: boolean) => {
    if (e.button !== 0) return;
    e.preventDefault();
    e.stopPropagation();
    const holder = (e.currentTarget as HTMLElement).closest('.pte-page') as HTMLElement | null;
    if (!holder) return;
    if (!resize) {
      startMoveDrag(e, { holder, store, pageIndex: page.pageIndex, scale }, start, {
        onMove: (dx, dy) => setOffset({ dx, dy, dw: 0 }),
        onDrop: (dx, dy, moved) => {
          setOffset(null);
          if (moved) dispatchRunMove(store, page.pageIndex, run.id, display, dx, dy);
        },
      });
      return;
    }
    const pageBox = holder.getBoundingClientRect();
    const x0 = (e.clientX - pageBox.left) / scale;
    const width = (x: number) => Math.max(-start.width + 1, x - x0);
    trackPointer(
      holder,
      scale,
      (x) => setOffset({ dx: 0, dy: 0, dw: width(x) }),
      (x) => {
        setOffset(null);
        const dw = width(x);
        if (Math.abs(dw) >= 0.5) store.dispatch(new ReflowWrapCommand(page.pageIndex, run.id, start.width + dw, true));
      },
    );
  };

  const o = offset ?? { dx: 0, dy: 0, dw: 0 };
  return (
    <div
      className="pte-frame"
      data-testid="text-editor-run-frame"
      data-guides={guides.length}
      style={{ left: box.left + o.dx * scale, top: box.top + o.dy * scale, width: box.width + o.dw * scale, height: box.height }}
    >
      <div className="pte-frame-edge pte-frame-top" style={{ top: -EDGE_PX, height: EDGE_PX }} onPointerDown={(e) => begin(e, false)} />
      <div className="pte-frame-edge pte-frame-bottom" style={{ bottom: -EDGE_PX, height: EDGE_PX }} onPointerDown={(e) => begin(e, false)} />
      <div className="pte-frame-edge pte-frame-left" data-testid="text-editor-run-move" style={{ left: -EDGE_PX, width: EDGE_PX }} onPointerDown={(e) => begin(e, false)} />
      <div className="pte-frame-edge pte-frame-right" data-testid="text-editor-run-width" style={{ right: -EDGE_PX, width: EDGE_PX }} onPointerDown={(e) => begin(e, true)} />
    </div>
  );
}

/** Moves a run by a shift in display points: one undo step. */
export function dispatchRunMove(store: EditorStore, pageIndex: number, runId: string, display: PageTransform, dx: number, dy: number): void {
  const [px, py] = pageShift(display, dx, dy);
  store.dispatch(new MoveTextRunCommand(pageIndex, runId, px, py));
}
