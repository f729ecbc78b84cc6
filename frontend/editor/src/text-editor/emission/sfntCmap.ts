// The character map of a TrueType or OpenType font program: code point to glyph id.

const MAX_MAPPINGS = 200_000;

const SFNT_VERSIONS = new Set([0x4f54544f /* OTTO */, 0x74727565 /* true */, 0x74797031 /* typ1 */, 0x00010000]);

function score(platform: number, encoding: number): number {
  if (platform === 3 && encoding === 10) return 100;
  if (platform === 0 && (encoding === 4 || encoding === 6)) return 90;
  if (platform === 3 && encoding === 1) return 80;
  if (platform === 0) return 70;
  return 0;
}

/** The best Unicode subtable of the font's "cmap" table, or null (not an sfnt, no table, unreadable). */
export function parseSfntCmap(bytes: Uint8Array): Map<number, number> | null {
  try {
    const v = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    if (!SFNT_VERSIONS.has(v.getUint32(0))) return null;
    const tables = v.getUint16(4);
    let cmap = -1;
    for (let k = 0; k < tables; k += 1) {
      const rec = 12 + k * 16;
      if (v.getUint32(rec) === 0x636d6170 /* cmap */) cmap = v.getUint32(rec + 8);
    }
    if (cmap < 0) return null;
    let best = -1;
    let bestScore = -1;
    for (let k = 0; k < v.getUint16(cmap + 2); k += 1) {
      const rec = cmap + 4 + k * 8;
      const s = score(v.getUint16(rec), v.getUint16(rec + 2));
      if (s > bestScore) [best, bestScore] = [cmap + v.getUint32(rec + 4), s];
    }
    return best < 0 ? null : readSubtable(v, best);
  } catch {
    return null;
  }
}

function readSubtable(v: DataView, at: number): Map<number, number> | null {
  const map = new Map<number, number>();
  const put = (cp: number, glyph: number) => {
    if (glyph !== 0 && map.size < MAX_MAPPINGS && !map.has(cp)) map.set(cp, glyph);
  };
  const format = v.getUint16(at);
  if (format === 4) {
    const segs = v.getUint16(at + 6) / 2;
    const ends = at + 14;
    const starts = ends + segs * 2 + 2;
    const deltas = starts + segs * 2;
    const offsets = deltas + segs * 2;
    for (let s = 0; s < segs; s += 1) {
      const end = v.getUint16(ends + s * 2);
      const start = v.getUint16(starts + s * 2);
      const delta = v.getInt16(deltas + s * 2);
      const rangeOffset = v.getUint16(offsets + s * 2);
      for (let c = start; c <= end && c !== 0xffff && map.size < MAX_MAPPINGS; c += 1) {
        let glyph: number;
        if (rangeOffset === 0) glyph = (c + delta) & 0xffff;
        else {
          const g = v.getUint16(offsets + s * 2 + rangeOffset + (c - start) * 2);
          glyph = g === 0 ? 0 : (g + delta) & 0xffff;
        }
        put(c, glyph);
      }
    }
  } else if (format === 6) {
    const first = v.getUint16(at + 6);
    const count = v.getUint16(at + 8);
    for (let k = 0; k < count; k += 1) put(first + k, v.getUint16(at + 10 + k * 2));
  } else if (format === 12) {
    const groups = v.getUint32(at + 12);
    for (let k = 0; k < groups && map.size < MAX_MAPPINGS; k += 1) {
      const g = at + 16 + k * 12;
      const [start, end, glyph] = [v.getUint32(g), v.getUint32(g + 4), v.getUint32(g + 8)];
      for (let c = start; c <= end && map.size < MAX_MAPPINGS; c += 1) put(c, glyph + (c - start));
    }
  } else return null;
  return map;
}
