import type { EditorStore, PageSnapshot } from '../store/editorStore';
import { screenRect } from './pageRender';

// Selecting by dragging a rectangle over the empty part of a page: every run, image and shape it touches
// is selected (with Shift added to the selection). A click without dragging clears the selection.

interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

const touches = (a: Box, b: Box): boolean =>
  a.left <= b.left + b.width && b.left <= a.left + a.width && a.top <= b.top + b.height && b.top <= a.top + a.height;

/** The runs, images and shapes of the page whose boxes (at `scale`) the rectangle touches. */
export function objectsIn(page: PageSnapshot, scale: number, rect: Box): { runIds: string[]; imageIds: string[]; shapeIds: string[] } {
  const box = (r: Parameters<typeof screenRect>[0]) => screenRect(r, page.display, page.height, scale);
  return {
    runIds: page.runs.filter((r) => touches(rect, box(r.bounds))).map((r) => r.id),
    imageIds: page.images.filter((i) => touches(rect, box(i.bounds))).map((i) => i.id),
    shapeIds: page.shapes.filter((s) => touches(rect, box(s.bounds))).map((s) => s.id),
  };
}

/** Follows the mouse from a press on the page until it is released, drawing the rectangle meanwhile. */
export function startMarquee(e: { clientX: number; clientY: number; shiftKey: boolean }, holder: HTMLElement, store: EditorStore, page: () => PageSnapshot, scale: number): void {
  const origin = holder.getBoundingClientRect();
  const start = { x: e.clientX - origin.left, y: e.clientY - origin.top };
  const additive = e.shiftKey;
  const shape = document.createElement('div');
  shape.className = 'pte-marquee';
  shape.dataset.testid = 'text-editor-marquee';
  let rect: Box = { left: start.x, top: start.y, width: 0, height: 0 };
  const move = (m: MouseEvent) => {
    const now = holder.getBoundingClientRect();
    const x = m.clientX - now.left;
    const y = m.clientY - now.top;
    rect = { left: Math.min(start.x, x), top: Math.min(start.y, y), width: Math.abs(x - start.x), height: Math.abs(y - start.y) };
    if (!shape.isConnected && rect.width + rect.height > 3) holder.appendChild(shape);
    Object.assign(shape.style, { left: `${rect.left}px`, top: `${rect.top}px`, width: `${rect.width}px`, height: `${rect.height}px` });
  };
  const up = () => {
    window.removeEventListener('mousemove', move);
    window.removeEventListener('mouseup', up);
    shape.remove();
    if (rect.width + rect.height <= 3) {
      if (!additive) store.selection.clear();
      return;
    }
    const { runIds, imageIds, shapeIds } = objectsIn(page(), scale, rect);
    store.selection.selectMany(runIds, additive, imageIds, shapeIds);
  };
  window.addEventListener('mousemove', move);
  window.addEventListener('mouseup', up);
}
