export interface Anchor {
  id: string;
  label: string;
}

/** The scroll position counts an anchor as reached once its top is this close below the content's top. */
export const ACTIVE_OFFSET_PX = 120;

export const sameAnchors = (a: readonly Anchor[], b: readonly Anchor[]) =>
  a.length === b.length && a.every((x, i) => x.id === b[i].id && x.label === b[i].label);

/**
 * The anchor the reader is at: the last one whose top (relative to the content's top) is at most 120 px down, the
 * first when none is; at the very end of the content, the last.
 */
export function activeAnchorAt(anchors: readonly Anchor[], tops: readonly number[], atEnd: boolean): string | null {
  if (anchors.length === 0) return null;
  if (atEnd) return anchors[anchors.length - 1].id;
  let found = anchors[0].id;
  tops.forEach((top, i) => {
    if (top <= ACTIVE_OFFSET_PX) found = anchors[i].id;
  });
  return found;
}
