// Image descriptions for the accessible (PDF/UA) conversion, kept as lines of "<figure key>=<description>".

/** A picture the server found that needs a description. */
export interface FigureNeedingDescription {
  key: string;
  page: number;
  kind: string;
}

/** The descriptions by figure key; lines without "=", or with an empty key or description, are ignored. */
export function parseDescriptions(text: string): Map<string, string> {
  const out = new Map<string, string>();
  for (const line of text.split(/\r?\n/)) {
    const eq = line.indexOf('=');
    if (eq < 0) continue;
    const key = line.slice(0, eq).trim();
    const value = line.slice(eq + 1).trim();
    if (key && value) out.set(key, value);
  }
  return out;
}

/** The text with one figure's description set (an empty description drops the figure's line). */
export function withDescription(text: string, key: string, description: string): string {
  const all = parseDescriptions(text);
  // A line break would start a new entry: descriptions stay on one line.
  const value = description.replace(/[\r\n]+/g, ' ');
  if (value.trim()) all.set(key, value);
  else all.delete(key);
  return [...all].map(([k, v]) => `${k}=${v}`).join('\n');
}

/** The figures of the server's report, or null when the answer holds no list. */
export function figuresOfReport(data: unknown): FigureNeedingDescription[] | null {
  const list = (data as { figuresNeedingDescription?: unknown } | null)?.figuresNeedingDescription;
  if (!Array.isArray(list)) return null;
  return list
    .filter((f): f is FigureNeedingDescription => !!f && typeof f.key === 'string' && typeof f.page === 'number' && typeof f.kind === 'string')
    .map((f) => ({ key: f.key, page: f.page, kind: f.kind }));
}
