// Finding the image of a placed signature in whatever shape the viewer reports it.

const CANDIDATE_KEYS = ['imageSrc', 'imageData', 'appearance', 'stampData', 'contents', 'data', 'customData', 'asset'] as const;
const MAX_DEPTH = 6;

function search(value: unknown, depth: number, seen: Set<object>): string | null {
  if (typeof value === 'string') return value.startsWith('data:image') ? value : null;
  if (depth >= MAX_DEPTH || !value || typeof value !== 'object') return null;
  if (seen.has(value)) return null;
  seen.add(value);
  const items = Array.isArray(value) ? value : Object.values(value);
  for (const item of items) {
    const hit = search(item, depth + 1, seen);
    if (hit) return hit;
  }
  return null;
}

/** The first image data URL among the image store entry and the placement's image fields, searched depth first. */
export function findPlacementImage(placement: { id: string; [key: string]: unknown }, getImageData: (id: string) => string | undefined): string | null {
  const seen = new Set<object>();
  const candidates: unknown[] = [getImageData(placement.id), ...CANDIDATE_KEYS.map((k) => placement[k]), placement.custom];
  for (const candidate of candidates) {
    const hit = search(candidate, 0, seen);
    if (hit) return hit;
  }
  return null;
}
