// Scanning PDF object syntax in Latin-1 text: white space, comments, strings, dictionaries,
// arrays, references. Every loop advances through the text, so no input can make it spin; nesting
// deeper than MAX_NESTING is refused with a PdfStructureError.

/** The reader's own failure: the bytes break one of its limits or are not the PDF they claim. */
export class PdfStructureError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'PdfStructureError';
  }
}

export const MAX_NESTING = 256;

export function isWhite(c: number): boolean {
  return c === 0x20 || c === 0x0a || c === 0x0d || c === 0x09 || c === 0x0c || c === 0x00;
}

export function isDelimiter(c: number): boolean {
  return (
    c === 0x28 || c === 0x29 || c === 0x3c || c === 0x3e || c === 0x5b || c === 0x5d ||
    c === 0x7b || c === 0x7d || c === 0x2f || c === 0x25
  );
}

/** Skips white space and comments. */
export function skipSpace(src: string, i: number, end = src.length): number {
  while (i < end) {
    const c = src.charCodeAt(i);
    if (isWhite(c)) i += 1;
    else if (c === 0x25) {
      while (i < end && src.charCodeAt(i) !== 0x0a && src.charCodeAt(i) !== 0x0d) i += 1;
    } else break;
  }
  return i;
}

/** End of a literal string starting at its "(" (escapes and balanced parentheses). */
function skipLiteral(src: string, i: number, end: number): number {
  let depth = 0;
  while (i < end) {
    const c = src.charCodeAt(i);
    if (c === 0x5c) i += 2;
    else {
      if (c === 0x28) depth += 1;
      else if (c === 0x29) {
        depth -= 1;
        if (depth === 0) return i + 1;
      }
      i += 1;
    }
  }
  return end;
}

function skipToken(src: string, i: number, end: number): number {
  if (src.charCodeAt(i) === 0x2f) i += 1;
  while (i < end) {
    const c = src.charCodeAt(i);
    if (isWhite(c) || isDelimiter(c)) break;
    i += 1;
  }
  return i;
}

const REF_AFTER = /^[\0\t\n\f\r ]+(\d+)[\0\t\n\f\r ]+R(?![^\0\t\n\f\r ()<>[\]{}/%])/;

/**
 * End of the value starting at i: a string, dictionary, array, "{num} {gen} R" reference, name
 * or bare token.
 */
export function skipValue(src: string, i: number, end = src.length): number {
  const c = src.charCodeAt(i);
  if (c === 0x28) return skipLiteral(src, i, end);
  if (c === 0x3c && src.charCodeAt(i + 1) !== 0x3c) {
    const close = src.indexOf('>', i);
    return close < 0 || close >= end ? end : close + 1;
  }
  if (c === 0x3c || c === 0x5b) {
    // A container: track nesting with a counter instead of recursion.
    let depth = 0;
    while (i < end) {
      i = skipSpace(src, i, end);
      if (i >= end) break;
      const d = src.charCodeAt(i);
      if (d === 0x3c && src.charCodeAt(i + 1) === 0x3c) {
        depth += 1;
        i += 2;
      } else if (d === 0x5b) {
        depth += 1;
        i += 1;
      } else if (d === 0x3e && src.charCodeAt(i + 1) === 0x3e) {
        depth -= 1;
        i += 2;
      } else if (d === 0x5d) {
        depth -= 1;
        i += 1;
      } else if (d === 0x28) i = skipLiteral(src, i, end);
      else if (d === 0x3c) {
        const close = src.indexOf('>', i);
        i = close < 0 || close >= end ? end : close + 1;
      } else if (d === 0x3e || d === 0x29 || d === 0x7b || d === 0x7d) i += 1;
      else i = Math.max(i + 1, skipToken(src, i, end));
      if (depth > MAX_NESTING) throw new PdfStructureError('PDF object nested too deeply');
      if (depth <= 0) return i;
    }
    return end;
  }
  const tokenEnd = Math.max(i + 1, skipToken(src, i, end));
  if (c >= 0x30 && c <= 0x39) {
    const ref = REF_AFTER.exec(src.slice(tokenEnd, Math.min(end, tokenEnd + 24)));
    if (ref && /^\d+$/.test(src.slice(i, tokenEnd))) return tokenEnd + ref[0].length;
  }
  return tokenEnd;
}

export interface ValueSpan {
  start: number;
  end: number;
  text: string;
}

/** Index just after the opening "<<" of the first dictionary in body, or -1. */
function firstDictStart(body: string): number {
  const i = skipSpace(body, 0);
  return body.startsWith('<<', i) ? i + 2 : -1;
}

/** Walks the top-level keys of the body's first dictionary; stops when visit answers true. */
function walkDict(body: string, visit: (key: string, span: ValueSpan) => boolean): number {
  let i = firstDictStart(body);
  if (i < 0) return -1;
  for (let guard = 0; i < body.length && guard < 1_000_000; guard += 1) {
    i = skipSpace(body, i);
    if (body.startsWith('>>', i)) return i + 2;
    if (body.charCodeAt(i) !== 0x2f) {
      // Not a key: step over whatever stands here.
      i = Math.max(i + 1, skipValue(body, i));
      continue;
    }
    const keyEnd = skipToken(body, i, body.length);
    const key = body.slice(i, keyEnd);
    const start = skipSpace(body, keyEnd);
    if (start >= body.length) return -1;
    if (body.startsWith('>>', start)) return start + 2;
    const end = skipValue(body, start);
    if (visit(key, { start, end, text: body.slice(start, end) })) return end;
    i = Math.max(end, start + 1);
  }
  return -1;
}

/** The value of a top-level key ("/Name") of the first dictionary in body. */
export function valueSpan(body: string, key: string): ValueSpan | null {
  let found: ValueSpan | null = null;
  walkDict(body, (k, span) => {
    if (k !== key) return false;
    found = span;
    return true;
  });
  return found;
}

/** Offset just after the first dictionary's closing ">>", or -1. */
export function dictEnd(body: string): number {
  return walkDict(body, () => false);
}

const REF = /^(\d+)[\0\t\n\f\r ]+(\d+)[\0\t\n\f\r ]+R$/;

export function parseRef(text: string): number | null {
  const m = REF.exec(text.trim());
  return m ? Number(m[1]) : null;
}

export function dictRef(body: string, key: string): number | null {
  const span = valueSpan(body, key);
  return span ? parseRef(span.text) : null;
}

export function dictInt(body: string, key: string): number | null {
  const span = valueSpan(body, key);
  if (!span || !/^[+-]?\d+$/.test(span.text)) return null;
  return Number(span.text);
}

export function dictName(body: string, key: string): string | null {
  const span = valueSpan(body, key);
  return span && span.text.startsWith('/') ? span.text : null;
}

/** The items of an array text "[ … ]" as value texts. */
export function arrayItems(text: string): string[] {
  const items: string[] = [];
  let i = skipSpace(text, 0);
  if (text.charCodeAt(i) !== 0x5b) return items;
  i += 1;
  while (i < text.length) {
    i = skipSpace(text, i);
    if (i >= text.length || text.charCodeAt(i) === 0x5d) break;
    const end = Math.max(i + 1, skipValue(text, i));
    items.push(text.slice(i, end));
    i = end;
  }
  return items;
}

/** Replaces (or adds) a top-level key's value in the first dictionary of an object body. */
export function setDictValue(body: string, key: string, value: string): string {
  const span = valueSpan(body, key);
  if (span) return body.slice(0, span.start) + value + body.slice(span.end);
  const open = firstDictStart(body);
  if (open < 0) throw new PdfStructureError('Object has no dictionary');
  return `${body.slice(0, open)} ${key} ${value}${body.slice(open)}`;
}

/** Removes a top-level key with its value from the first dictionary of an object body. */
export function removeDictKey(body: string, key: string): string {
  const span = valueSpan(body, key);
  if (!span) return body;
  const keyStart = body.lastIndexOf(key, span.start);
  return body.slice(0, keyStart) + body.slice(span.end);
}
