// Pure decisions of read-aloud: a page's words from its text items, where speech has got to, and which voice speaks.

/** A text item as pdf.js gives it (transform [a, b, c, d, x, y] in page units). */
export interface TextItemLike {
  str: string;
  transform: number[];
  width: number;
  height: number;
}

const LINE_TOLERANCE = 5;
const GAP_TOLERANCE = 5;

const baseline = (item: TextItemLike) => item.transform[5];
const left = (item: TextItemLike) => item.transform[4];
const isBlank = (item: TextItemLike) => item.str.trim() === '';

/** The page's items in reading order, with the pieces of one run of text on a line merged into one item. */
export function buildWordItems(items: readonly TextItemLike[]): TextItemLike[] {
  const sorted = [...items].sort((a, b) =>
    Math.abs(baseline(a) - baseline(b)) > LINE_TOLERANCE ? baseline(b) - baseline(a) : left(a) - left(b),
  );
  const merged: TextItemLike[] = [];
  let previous: TextItemLike | null = null;
  for (const item of sorted) {
    if (isBlank(item)) {
      merged.push({ ...item });
      continue;
    }
    if (
      previous &&
      Math.abs(baseline(previous) - baseline(item)) < LINE_TOLERANCE &&
      left(item) - (left(previous) + previous.width) < GAP_TOLERANCE
    ) {
      previous.str += item.str;
      previous.width = left(item) + item.width - left(previous);
      previous.height = Math.max(previous.height, item.height);
      continue;
    }
    previous = { ...item, transform: [...item.transform] };
    merged.push(previous);
  }
  return merged;
}

/** The spoken text of a page: all item strings joined with blanks, white space collapsed. */
export const pageText = (items: readonly TextItemLike[]): string =>
  items
    .map((i) => i.str)
    .join(' ')
    .replace(/\s+/g, ' ')
    .trim();

export const splitWords = (text: string): string[] => text.split(/\s+/).filter(Boolean);

/** The index of the word at character `index` of the text the words came from (each word plus one blank). */
export function wordIndexAt(words: readonly string[], index: number): number {
  let end = 0;
  for (let i = 0; i < words.length; i++) {
    end += words[i].length + 1;
    if (index < end) return i;
  }
  return Math.max(0, words.length - 1);
}

/** The start of the text to speak from character `position`, with leading white space skipped. */
export function speakFrom(text: string, position: number): { offset: number; rest: string } {
  let offset = Math.max(0, position);
  while (offset < text.length && /\s/.test(text[offset])) offset++;
  return { offset, rest: text.slice(offset) };
}

/** The character position where word `index` starts. */
export function wordStart(words: readonly string[], index: number): number {
  let position = 0;
  for (let i = 0; i < index && i < words.length; i++) position += words[i].length + 1;
  return position;
}

/** The item holding the `index`-th spoken word, when that word is what the item says there. */
export function itemForWord(items: readonly TextItemLike[], words: readonly string[], index: number): TextItemLike | null {
  const wanted = words[index]?.toLowerCase();
  if (wanted === undefined) return null;
  let count = 0;
  for (const item of items) {
    for (const word of splitWords(item.str)) {
      if (count === index) return word.toLowerCase() === wanted ? item : null;
      count++;
    }
  }
  return null;
}

export interface VoiceLike {
  lang: string;
  name: string;
}

const base = (lang: string) => lang.split(/[-_]/)[0].toLowerCase();

/** The voice for `lang`: exact language, else the same base language, else English, else any; none without voices. */
export function chooseVoice<V extends VoiceLike>(voices: readonly V[], lang: string): V | null {
  if (voices.length === 0) return null;
  const wanted = lang.toLowerCase();
  return (
    voices.find((v) => v.lang.toLowerCase() === wanted) ??
    voices.find((v) => base(v.lang) === base(lang)) ??
    voices.find((v) => base(v.lang) === 'en') ??
    voices[0]
  );
}

/** The language codes the voices support: each voice's language and its base, plus English. */
export function supportedLanguages(voices: readonly VoiceLike[]): Set<string> {
  const codes = new Set(['en', 'en-GB', 'en-US']);
  for (const v of voices) {
    codes.add(v.lang);
    codes.add(v.lang.split(/[-_]/)[0]);
  }
  return codes;
}

/** The application's languages limited to those the voices support (all of them while the voices are not known). */
export function offeredLanguages<L extends { code: string }>(languages: readonly L[], supported: Set<string> | null): L[] {
  if (!supported) return [...languages];
  const lower = new Set([...supported].map((c) => c.toLowerCase()));
  return languages.filter((l) => lower.has(l.code.toLowerCase()) || lower.has(base(l.code)));
}
