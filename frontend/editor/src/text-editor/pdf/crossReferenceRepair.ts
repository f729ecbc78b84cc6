import { concatBytes, latin1, latin1Bytes } from './pdfBytes';
import { PdfFileStructure } from './pdfFileStructure';
import { MAX_NESTING, valueSpan } from './pdfSyntax';

// The engine's full rewrite ends in one cross-reference table listing just the objects it wrote. Three faults of that
// rewrite are seen on real files:
// - the table comes in many sections with the unused numbers left out, which poppler refuses (it then tries to rebuild
//   the table from the objects and fails), although the objects are all there;
// - an object still referenced (the trailer's document information, a page group's colour space) is not written at
//   all, so readers find nothing under its number (when the original lacks it too, it is written as null);
// - objects the engine did not change are written again with its own rounding of real numbers (a Type 3 font's
//   widths 0.6 become .60000002), which moves the text of every page using them by a hair and changes how readers
//   lay it out.
// `closeCrossReference` writes each missing object back from the original file, under its own number, points each
// object whose numbers were only rounded at its original text (appended; the engine's copy stays unused), and ends the
// file in one table of one section, the unused numbers marked free. A table it cannot read is left as it is.

interface Entry {
  offset: number;
  gen: number;
}

const FREE_HEAD = '0000000000 65535 f\r\n';
/** References outside stream data: "12 0 R". */
const REFERENCE = /(?<![\d.])(\d{1,10})[\0\t\n\f\r ]+(\d{1,5})[\0\t\n\f\r ]+R(?![A-Za-z])/g;
/** At most this many objects are written back, so a damaged original cannot make the save grow without end. */
const MAX_RESTORED = 10_000;
/** Tokens of an object body: strings, hex strings, names, numbers, dictionary marks, keywords and single delimiters. */
const TOKEN = /\((?:\\[\s\S]|[^\\()])*\)|<[0-9A-Fa-f\s]*>|\/[^\s/<>[\]()%{}]*|[+-]?(?:\d+\.?\d*|\.\d+)|<<|>>|[A-Za-z]+|\S/g;
const NUMBER = /^[+-]?(?:\d+\.?\d*|\.\d+)$/;
/** How far apart two numbers may be (relative) and still be one number written twice: single-precision rounding. */
const ROUNDING = 1e-6;

/** The last table of a file (at its startxref): entries and the trailer dictionary's text; null when there is none. */
function readLastTable(src: string): { at: number; entries: Map<number, Entry>; trailer: string } | null {
  const sx = src.lastIndexOf('startxref');
  if (sx < 0) return null;
  const m = /^[\0\t\n\f\r ]*(\d{1,15})/.exec(src.slice(sx + 9, sx + 40));
  if (!m) return null;
  const at = Number(m[1]);
  if (!src.startsWith('xref', at)) return null;
  const entries = new Map<number, Entry>();
  const section = /[\0\t\n\f\r ]*(\d{1,10})[\0\t\n\f\r ]+(\d{1,10})[\0\t\n\f\r ]*\r?\n/y;
  const entry = /[\0\t\f ]*(\d{10})[ ]+(\d{5})[ ]+([nf])[\0\t\f\r\n ]*/y;
  let i = at + 4;
  for (;;) {
    section.lastIndex = i;
    const s = section.exec(src);
    if (!s) break;
    const first = Number(s[1]);
    const count = Number(s[2]);
    i = section.lastIndex;
    for (let k = 0; k < count; k += 1) {
      entry.lastIndex = i;
      const e = entry.exec(src);
      if (!e) return null;
      i = entry.lastIndex;
      if (e[3] === 'n') entries.set(first + k, { offset: Number(e[1]), gen: Number(e[2]) });
    }
  }
  const trailerAt = src.indexOf('trailer', i);
  if (trailerAt < 0 || trailerAt > i + 64 || trailerAt > sx) return null;
  return { at, entries, trailer: src.slice(trailerAt + 7, sx).trim() };
}

/** The numbers referenced from the text outside stream data, with the generation each reference names. */
export function references(text: string): Map<number, number> {
  const out = new Map<number, number>();
  let plain = text;
  if (text.includes('stream')) plain = text.replace(/stream\r?\n[\s\S]*?endstream/g, ' ');
  REFERENCE.lastIndex = 0;
  for (let m = REFERENCE.exec(plain); m; m = REFERENCE.exec(plain)) out.set(Number(m[1]), Number(m[2]));
  return out;
}

type Value = string | number | Value[] | Map<string, Value>;

/** The value starting at token `k`: dictionaries as maps (readers ignore key order), references as one "n g R". */
function parseValue(tokens: readonly string[], k: number, depth = 0): [Value, number] | null {
  const t = tokens[k];
  if (t === undefined || depth > MAX_NESTING) return null;
  if (t === '[' || t === '<<') {
    const dict = t === '<<';
    const items: Value[] = [];
    const map = new Map<string, Value>();
    let i = k + 1;
    while (tokens[i] !== (dict ? '>>' : ']')) {
      if (tokens[i] === undefined) return null;
      if (dict) {
        const key = tokens[i];
        if (!key.startsWith('/')) return null;
        const v = parseValue(tokens, i + 1, depth + 1);
        if (!v) return null;
        map.set(key, v[0]);
        i = v[1];
      } else {
        const v = parseValue(tokens, i, depth + 1);
        if (!v) return null;
        items.push(v[0]);
        i = v[1];
      }
    }
    return [dict ? map : items, i + 1];
  }
  if (NUMBER.test(t)) {
    if (/^\d+$/.test(t) && /^\d+$/.test(tokens[k + 1] ?? '') && tokens[k + 2] === 'R') return [`${t} ${tokens[k + 1]} R`, k + 3];
    return [Number(t), k + 1];
  }
  return [t, k + 1];
}

/** Compares two values; `rounded.seen` is set when numbers differ within rounding. */
function sameValue(a: Value, b: Value, rounded: { seen: boolean }): boolean {
  if (typeof a === 'number' || typeof b === 'number') {
    if (typeof a !== 'number' || typeof b !== 'number') return false;
    if (a === b) return true;
    rounded.seen = true;
    return Math.abs(a - b) <= ROUNDING * Math.max(Math.abs(a), Math.abs(b));
  }
  if (Array.isArray(a) || Array.isArray(b)) {
    return Array.isArray(a) && Array.isArray(b) && a.length === b.length && a.every((v, k) => sameValue(v, b[k], rounded));
  }
  if (a instanceof Map || b instanceof Map) {
    if (!(a instanceof Map) || !(b instanceof Map) || a.size !== b.size) return false;
    for (const [key, v] of a) if (!b.has(key) || !sameValue(v, b.get(key)!, rounded)) return false;
    return true;
  }
  return a === b;
}

/**
 * Whether `saved` is `original` written again with some real numbers rounded: the same value (dictionary keys in any
 * order), numbers within single-precision rounding of each other, at least one of them changed. Objects holding
 * stream data are never judged (their data was written anew).
 */
export function onlyRounded(saved: string, original: string): boolean {
  if (saved === original || /\bstream\b/.test(saved) || /\bstream\b/.test(original)) return false;
  const a = saved.match(TOKEN) ?? [];
  const b = original.match(TOKEN) ?? [];
  const x = parseValue(a, 0);
  const y = parseValue(b, 0);
  if (!x || !y || x[1] !== a.length || y[1] !== b.length) return false;
  const rounded = { seen: false };
  return sameValue(x[0], y[0], rounded) && rounded.seen;
}

/** The body of the object whose header starts at `offset` ("12 0 obj ... endobj"), or null. */
function bodyAt(src: string, offset: number): string | null {
  const head = /^[\0\t\n\f\r ]*\d+[\0\t\n\f\r ]+\d+[\0\t\n\f\r ]*obj/.exec(src.slice(offset, offset + 48));
  if (!head) return null;
  const end = src.indexOf('endobj', offset + head[0].length);
  return end < 0 ? null : src.slice(offset + head[0].length, end).trim();
}

/** `saved` (a full rewrite) with its missing referenced objects restored from `original` and one closed table. */
export async function closeCrossReference(saved: Uint8Array, original: Uint8Array): Promise<Uint8Array> {
  const src = latin1(saved);
  const table = readLastTable(src);
  if (!table || table.entries.size === 0) return saved;
  // An update appended to an earlier revision lists only what it changed: its gaps are the earlier revision's objects.
  if (valueSpan(table.trailer, '/Prev') || valueSpan(table.trailer, '/XRefStm')) return saved;

  const entries = new Map(table.entries);
  const restored: string[] = [];
  let restoredLength = 0;
  const missing = (refs: Map<number, number>) => [...refs].filter(([num]) => num > 0 && !entries.has(num));
  let wanted = [...missing(references(src.slice(0, table.at))), ...missing(references(table.trailer))];
  const before = original.length ? await PdfFileStructure.parse(original).catch(() => null) : null;
  const restore = (num: number, gen: number, body: string) => {
    const text = `${num} ${gen} obj\r\n${body}\r\nendobj\r\n`;
    entries.set(num, { offset: table.at + restoredLength, gen });
    restored.push(text);
    restoredLength += text.length;
  };
  const dangling = new Map<number, number>();
  while (wanted.length && restored.length < MAX_RESTORED) {
    const next: [number, number][] = [];
    for (const [num, gen] of wanted) {
      if (entries.has(num)) continue;
      const body = before?.objectBody(num) ?? null;
      if (body === null) {
        dangling.set(num, gen);
        continue;
      }
      restore(num, before!.generationOf(num), body);
      next.push(...missing(references(body)));
    }
    wanted = next;
  }
  // A reference to an object in neither file reads as null. Poppler only accepts that from a cross-reference stream: in
  // a table it rebuilds the table looking for the object and calls the file damaged. The null is written out instead.
  const highest = Math.max(...table.entries.keys());
  for (const [num, gen] of dangling) {
    if (!entries.has(num) && num < highest && restored.length < MAX_RESTORED) restore(num, gen, 'null');
  }
  if (before) {
    for (const [num, e] of table.entries) {
      if (restored.length >= MAX_RESTORED) break;
      if (!before.hasObject(num) || before.generationOf(num) !== e.gen) continue;
      const body = before.objectBody(num);
      const now = bodyAt(src, e.offset);
      if (body !== null && now !== null && onlyRounded(now, body)) restore(num, e.gen, body);
    }
  }

  const size = Math.max(...entries.keys()) + 1;
  const lines = [FREE_HEAD];
  for (let num = 1; num < size; num += 1) {
    const e = entries.get(num);
    lines.push(e ? `${String(e.offset).padStart(10, '0')} ${String(e.gen).padStart(5, '0')} n\r\n` : FREE_HEAD);
  }
  let trailer = table.trailer;
  const sizeSpan = valueSpan(trailer, '/Size');
  if (sizeSpan && Number(sizeSpan.text) < size) trailer = trailer.slice(0, sizeSpan.start) + String(size) + trailer.slice(sizeSpan.end);
  const tableAt = table.at + restoredLength;
  const tail = `xref\r\n0 ${size}\r\n${lines.join('')}trailer\r\n${trailer}\r\nstartxref\r\n${tableAt}\r\n%%EOF\r\n`;
  return concatBytes([saved.subarray(0, table.at), latin1Bytes(restored.join('')), latin1Bytes(tail)]);
}
