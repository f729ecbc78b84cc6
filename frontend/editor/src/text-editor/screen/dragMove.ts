import type { Rect } from '../model/types';
import type { PageTransform } from '../model/pageTransform';
import type { EditorStore } from '../store/editorStore';
import { snapToGuides, type Box } from './guides';
import { trackPointer } from './Rulers';

// Moving an object on the page by dragging it: the object's box follows the pointer and snaps to the
// page's guides; the drop gives the shift once, so one drag is one undo step.

/** Guides pull a moved object from this many screen pixels away. */
export const SNAP_PX = 6;
/** A press that moves less than this many screen pixels is a click, not a drag. */
export const CLICK_SLOP_PX = 3;

/** The page an object is dragged on. */
export interface DragPage {
  /** The page element. */
  holder: HTMLElement;
  store: EditorStore;
  pageIndex: number;
  scale: number;
}

export interface MoveHandlers {
  /** Pointer travel (screen pixels) below which the press stays a click. */
  slop?: number;
  /** The snapped shift while dragging, in display points. */
  onMove: (dx: number, dy: number) => void;
  /** The final snapped shift; `moved` is false when the press was a click. */
  onDrop: (dx: number, dy: number, moved: boolean) => void;
}

/** The shift of a box dragged by (dx, dy) display points, snapped to the page's guides. */
export function snappedShift(store: EditorStore, pageIndex: number, start: Box, dx: number, dy: number, scale: number): { dx: number; dy: number } {
  const snap = snapToGuides({ ...start, left: start.left + dx, top: start.top + dy }, store.guides.get(pageIndex), SNAP_PX / scale);
  return { dx: dx + snap.dx, dy: dy + snap.dy };
}

/**
 * Follows a press (screen pixels) on an object whose box (display points) starts at `start` until it is
 * released, moving the box with the pointer.
 */
export function startMoveDrag(press: { clientX: number; clientY: number }, on: DragPage, start: Box, h: MoveHandlers): void {
  const pageBox = on.holder.getBoundingClientRect();
  const x0 = (press.clientX - pageBox.left) / on.scale;
  const y0 = (press.clientY - pageBox.top) / on.scale;
  const slop = (h.slop ?? 0) / on.scale;
  let moved = slop === 0;
  const shift = (x: number, y: number) => {
    if (!moved && Math.hypot(x - x0, y - y0) >= slop) moved = true;
    return moved ? snappedShift(on.store, on.pageIndex, start, x - x0, y - y0, on.scale) : { dx: 0, dy: 0 };
  };
  trackPointer(
    on.holder,
    on.scale,
    (x, y) => {
      const s = shift(x, y);
      if (moved) h.onMove(s.dx, s.dy);
    },
    (x, y) => {
      const s = shift(x, y);
      h.onDrop(s.dx, s.dy, moved && (Math.abs(s.dx) >= 0.01 || Math.abs(s.dy) >= 0.01));
    },
  );
}

/**
 * A press on an object's element (its screen box in pixels): a drag moves the element along and ends in
 * `onDrop` with the moved flag set; a press that stays put is a click.
 */
export function dragElement(
  e: { clientX: number; clientY: number; currentTarget: HTMLElement },
  on: DragPage,
  box: Box,
  onDrop: (dx: number, dy: number, moved: boolean) => void,
): void {
  const el = e.currentTarget;
  startMoveDrag(e, on, displayBox(box, on.scale), {
    slop: CLICK_SLOP_PX,
    onMove: (dx, dy) => previewShift(el, dx, dy, on.scale),
    onDrop: (dx, dy, moved) => {
      previewShift(el, 0, 0, on.scale);
      onDrop(dx, dy, moved);
    },
  });
}

/** A shift in display points (y down) as a shift in page space. */
export function pageShift(display: PageTransform, dx: number, dy: number): [number, number] {
  return display.invertVector(dx, -dy);
}

/** A page-space rectangle shifted by display points. */
export function shiftedRect(rect: Rect, display: PageTransform, dx: number, dy: number): Rect {
  const [px, py] = pageShift(display, dx, dy);
  return { ...rect, x: rect.x + px, y: rect.y + py };
}

/** Shows an element moved by (dx, dy) display points while it is dragged; (0, 0) puts it back. */
export function previewShift(el: HTMLElement, dx: number, dy: number, scale: number): void {
  el.style.transform = dx === 0 && dy === 0 ? '' : `translate(${dx * scale}px, ${dy * scale}px)`;
}

/** A screen box (pixels) in display points. */
export function displayBox(box: Box, scale: number): Box {
  return { left: box.left / scale, top: box.top / scale, width: box.width / scale, height: box.height / scale };
}
