import { useState, type PointerEvent as ReactPointerEvent } from 'react';
import { MoveTextRunCommand, ReflowWrapCommand } from '../commands/textCommands';
import type { RunSnapshot } from '../model/types';
import type { EditorStore, PageSnapshot } from '../store/editorStore';
import { snapToGuides } from './guides';
import { screenRect } from './pageRender';
import { trackPointer, usePageGuides } from './Rulers';

// The frame of the one selected text run: dragging its border moves the run (snapping to the page's
// guides), dragging its right edge sets the width its text wraps to.

/** Guides pull a moved object from this many screen pixels away. */
const SNAP_PX = 6;
const EDGE_PX = 6;

export function RunFrame({ store, page, run, scale }: { store: EditorStore; page: PageSnapshot; run: RunSnapshot; scale: number }) {
  const guides = usePageGuides(store, page.pageIndex);
  const [offset, setOffset] = useState<{ dx: number; dy: number; dw: number } | null>(null);
  const display = page.display;
  if (!display || run.locked) return null;
  const box = screenRect(run.bounds, display, page.height, scale);
  const start = { left: box.left / scale, top: box.top / scale, width: box.width / scale, height: box.height / scale };

  const begin = (e: ReactPointerEvent, resize: boolean) => {
    if (e.button !== 0) return;
    e.preventDefault();
    e.stopPropagation();
    const holder = (e.currentTarget as HTMLElement).closest('.pte-page') as HTMLElement | null;
    if (!holder) return;
    const pageBox = holder.getBoundingClientRect();
    const x0 = (e.clientX - pageBox.left) / scale;
    const y0 = (e.clientY - pageBox.top) / scale;
    const shift = (x: number, y: number) => {
      if (resize) return { dx: 0, dy: 0, dw: Math.max(-start.width + 1, x - x0) };
      const dx = x - x0;
      const dy = y - y0;
      const snap = snapToGuides({ ...start, left: start.left + dx, top: start.top + dy }, store.guides.get(page.pageIndex), SNAP_PX / scale);
      return { dx: dx + snap.dx, dy: dy + snap.dy, dw: 0 };
    };
    trackPointer(
      holder,
      scale,
      (x, y) => setOffset(shift(x, y)),
      (x, y) => {
        setOffset(null);
        const { dx, dy, dw } = shift(x, y);
        if (resize) {
          if (Math.abs(dw) >= 0.5) store.dispatch(new ReflowWrapCommand(page.pageIndex, run.id, start.width + dw, true));
        } else if (Math.abs(dx) >= 0.01 || Math.abs(dy) >= 0.01) {
          // Display points (y down) to page space.
          const [px, py] = display.invertVector(dx, -dy);
          store.dispatch(new MoveTextRunCommand(page.pageIndex, run.id, px, py));
        }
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
