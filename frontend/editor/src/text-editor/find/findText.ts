// Finding and replacing text in runs: case, whole words and accents as the find bar's options say.

export interface FindOptions {
  matchCase: boolean;
  wholeWord: boolean;
  ignoreAccents: boolean;
}

/** One character as compared: lower-cased and without marks where that keeps it one unit long. */
function fold(ch: string, o: FindOptions): string {
  let out = ch;
  if (!o.matchCase) {
    const lower = out.toLowerCase();
    if (lower.length === 1) out = lower;
  }
  if (o.ignoreAccents) {
    const bare = out.normalize('NFD').replace(/\p{M}/gu, '');
    if (bare.length === 1) out = bare;
  }
  return out;
}

function foldAll(text: string, o: FindOptions): string {
  let out = '';
  for (let i = 0; i < text.length; i += 1) out += fold(text[i], o);
  return out;
}

const WORD = /[\p{L}\p{N}\p{M}_]/u;

/** Start and end of each match, not overlapping, left to right. */
export function findMatches(text: string, query: string, o: FindOptions): [number, number][] {
  if (!query) return [];
  const hay = foldAll(text, o);
  const needle = foldAll(query, o);
  const out: [number, number][] = [];
  let from = 0;
  while (from <= hay.length - needle.length) {
    const at = hay.indexOf(needle, from);
    if (at < 0) break;
    const end = at + needle.length;
    const bounded = !o.wholeWord || (!WORD.test(text[at - 1] ?? '') && !WORD.test(text[end] ?? ''));
    if (bounded) {
      out.push([at, end]);
      from = end;
    } else from = at + 1;
  }
  return out;
}

/** The text with every match replaced (null when nothing matched). */
export function replaceMatches(text: string, query: string, replacement: string, o: FindOptions): string | null {
  const matches = findMatches(text, query, o);
  if (!matches.length) return null;
  let out = '';
  let last = 0;
  for (const [start, end] of matches) {
    out += text.slice(last, start) + replacement;
    last = end;
  }
  return out + text.slice(last);
}
