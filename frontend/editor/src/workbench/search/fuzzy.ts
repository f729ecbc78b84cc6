/** Lower case, accents removed, trimmed: the form every search compares. */
export function normalizeSearchText(text: string): string {
  return text.toLowerCase().normalize('NFD').replace(/\p{M}/gu, '').trim();
}

/** The least score a fuzzy match needs; short queries need more. */
export function fuzzyThreshold(query: string): number {
  return normalizeSearchText(query).length <= 3 ? 40 : 30;
}

function levenshtein(a: string, b: string): number {
  let previous = Array.from({ length: b.length + 1 }, (_, j) => j);
  for (let i = 1; i <= a.length; i++) {
    const current = [i];
    for (let j = 1; j <= b.length; j++) {
      current[j] = Math.min(previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (a[i - 1] === b[j - 1] ? 0 : 1));
    }
    previous = current;
  }
  return previous[b.length];
}

/** 0 to 100: containment scores by position and length difference; a near-miss spelling scores at most 60. */
export function fuzzyScore(query: string, text: string): number {
  const q = normalizeSearchText(query);
  const s = normalizeSearchText(text);
  if (!q) return 0;
  const at = s.indexOf(q);
  if (at >= 0) return 100 - at - (s.length - q.length);
  const allowed = q.length <= 4 ? 1 : 2;
  let best = 0;
  for (const candidate of [s, ...s.split(/[^a-z0-9]+/).filter(Boolean)]) {
    if (Math.abs(candidate.length - q.length) > allowed) continue;
    const distance = levenshtein(q, candidate);
    if (distance > allowed) continue;
    best = Math.max(best, Math.floor(60 * (1 - distance / Math.max(1, q.length, candidate.length))));
  }
  return best;
}

/** The best score over several texts, stopping early at a near-perfect one. */
export function bestScore(query: string, texts: readonly string[]): { score: number; text: string | null } {
  let best = { score: 0, text: null as string | null };
  for (const text of texts) {
    const score = fuzzyScore(query, text);
    if (score > best.score) best = { score, text };
    if (score >= 95) break;
  }
  return best;
}

/** The items whose best text reaches the threshold, highest score first (ties keep the input order). */
export function rankFuzzy<T>(items: readonly T[], query: string, getters: ReadonlyArray<(item: T) => string>): T[] {
  const threshold = fuzzyThreshold(query);
  return items
    .map((item, index) => ({ item, index, score: bestScore(query, getters.map((get) => get(item) ?? '')).score }))
    .filter((r) => r.score >= threshold)
    .sort((a, b) => b.score - a.score || a.index - b.index)
    .map((r) => r.item);
}
