import type { Guide } from '../store/selectionStore';

// Snapping of moved objects to the page's alignment guides. Positions are in display points: x from
// the page's left edge, y from its top edge.

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** The shift along one axis that puts the nearest edge or centre on the nearest guide within `distance`. */
function snapAxis(edges: number[], guides: readonly Guide[], distance: number): number {
  let best: { shift: number; id: string } | null = null;
  for (const guide of guides) {
    for (const edge of edges) {
      const shift = guide.position - edge;
      if (Math.abs(shift) > distance) continue;
      const closer = !best || Math.abs(shift) < Math.abs(best.shift) - 1e-9;
      const tie = !!best && Math.abs(Math.abs(shift) - Math.abs(best.shift)) <= 1e-9 && guide.id < best.id;
      if (closer || tie) best = { shift, id: guide.id };
    }
  }
  return best?.shift ?? 0;
}

/**
 * The shift that snaps a moved box to the guides: on each axis the box's start, centre or end goes to the
 * nearest guide within the snap distance; on a tie the guide with the smaller id wins.
 */
export function snapToGuides(box: Box, guides: readonly Guide[], distance: number): { dx: number; dy: number } {
  const vertical = guides.filter((g) => g.axis === 'x');
  const horizontal = guides.filter((g) => g.axis === 'y');
  return {
    dx: snapAxis([box.left, box.left + box.width / 2, box.left + box.width], vertical, distance),
    dy: snapAxis([box.top, box.top + box.height / 2, box.top + box.height], horizontal, distance),
  };
}

/** A guide position for its tooltip: at most two decimals. */
export const guideLabel = (position: number): string => String(Math.round(position * 100) / 100);
