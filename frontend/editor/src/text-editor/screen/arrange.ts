import { SetImageTransformCommand } from '../commands/objectCommands';
import { MoveTextRunCommand } from '../commands/textCommands';
import type { PageTransform } from '../model/pageTransform';
import type { Rect } from '../model/types';
import type { EditorCommand } from '../store/commandHistory';
import { SingleStep } from './singleStep';

// Aligning and distributing the selected runs and images on the page as it is shown.

export type AlignMode = 'left' | 'centre' | 'right' | 'top' | 'middle' | 'bottom';
export type DistributeAxis = 'horizontal' | 'vertical';

export interface Placed {
  kind: 'run' | 'image';
  id: string;
  pageIndex: number;
  /** Page space. */
  bounds: Rect;
  locked: boolean;
}

interface Box {
  left: number;
  bottom: number;
  right: number;
  top: number;
}

/** A page-space rectangle on the shown (turned) page. */
function shownBox(r: Rect, display: PageTransform | null): Box {
  const corners = [
    [r.x, r.y],
    [r.x + r.width, r.y],
    [r.x, r.y + r.height],
    [r.x + r.width, r.y + r.height],
  ].map(([x, y]) => (display ? display.apply(x, y) : [x, y]));
  const xs = corners.map((c) => c[0]);
  const ys = corners.map((c) => c[1]);
  return { left: Math.min(...xs), bottom: Math.min(...ys), right: Math.max(...xs), top: Math.max(...ys) };
}

/** Shifts on the shown page (x to the right, y up), one per object, in the objects' order. */
export function alignShifts(boxes: readonly Box[], mode: AlignMode): [number, number][] {
  const left = Math.min(...boxes.map((b) => b.left));
  const right = Math.max(...boxes.map((b) => b.right));
  const bottom = Math.min(...boxes.map((b) => b.bottom));
  const top = Math.max(...boxes.map((b) => b.top));
  return boxes.map((b) => {
    switch (mode) {
      case 'left':
        return [left - b.left, 0];
      case 'right':
        return [right - b.right, 0];
      case 'centre':
        return [(left + right) / 2 - (b.left + b.right) / 2, 0];
      case 'top':
        return [0, top - b.top];
      case 'bottom':
        return [0, bottom - b.bottom];
      case 'middle':
        return [0, (bottom + top) / 2 - (b.bottom + b.top) / 2];
    }
  });
}

/**
 * Equal gaps between the objects along an axis: ordered by their centres, the first and last stay
 * and the others are placed one after another (left to right, top to bottom).
 */
export function distributeShifts(boxes: readonly Box[], axis: DistributeAxis): [number, number][] {
  const horizontal = axis === 'horizontal';
  // Along the axis in reading order: x grows to the right, and downwards is -y.
  const lo = (b: Box) => (horizontal ? b.left : -b.top);
  const hi = (b: Box) => (horizontal ? b.right : -b.bottom);
  const order = boxes.map((b, k) => k).sort((i, j) => lo(boxes[i]) + hi(boxes[i]) - (lo(boxes[j]) + hi(boxes[j])) || i - j);
  const shifts: [number, number][] = boxes.map(() => [0, 0]);
  if (boxes.length < 3) return shifts;
  const first = boxes[order[0]];
  const last = boxes[order[order.length - 1]];
  const total = order.reduce((sum, k) => sum + hi(boxes[k]) - lo(boxes[k]), 0);
  const gap = (hi(last) - lo(first) - total) / (order.length - 1);
  let at = lo(first);
  for (const k of order) {
    const shift = at - lo(boxes[k]);
    shifts[k] = horizontal ? [shift, 0] : [0, -shift];
    at += hi(boxes[k]) - lo(boxes[k]) + gap;
  }
  shifts[order[0]] = [0, 0];
  shifts[order[order.length - 1]] = [0, 0];
  return shifts;
}

/** The command moving one object by a page-space shift. */
export function moveCommand(o: Placed, dx: number, dy: number): EditorCommand {
  return o.kind === 'run'
    ? new MoveTextRunCommand(o.pageIndex, o.id, dx, dy)
    : new SetImageTransformCommand(o.pageIndex, o.id, { ...o.bounds, x: o.bounds.x + dx, y: o.bounds.y + dy });
}

/**
 * One undo step moving the objects (grouped by page, each page arranged on its own) by the shifts
 * `arrange` works out on the shown page; locked objects count where they are but do not move.
 * Null when nothing moves.
 */
export function arrangeCommand(
  objects: readonly Placed[],
  displayOf: (pageIndex: number) => PageTransform | null,
  arrange: (boxes: Box[]) => [number, number][],
): SingleStep | null {
  const commands: EditorCommand[] = [];
  for (const pageIndex of [...new Set(objects.map((o) => o.pageIndex))]) {
    const onPage = objects.filter((o) => o.pageIndex === pageIndex);
    const display = displayOf(pageIndex);
    const shifts = arrange(onPage.map((o) => shownBox(o.bounds, display)));
    onPage.forEach((o, k) => {
      const [sx, sy] = shifts[k];
      if (o.locked || (Math.abs(sx) < 0.01 && Math.abs(sy) < 0.01)) return;
      const [dx, dy] = display ? display.invertVector(sx, sy) : [sx, sy];
      commands.push(moveCommand(o, dx, dy));
    });
  }
  return commands.length ? new SingleStep(commands) : null;
}
