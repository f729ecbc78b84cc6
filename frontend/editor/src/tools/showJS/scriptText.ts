// The script view's text model: tokens for the highlighter, brace fold regions and search matches.

export type TokenType = 'com' | 'str' | 'num' | 'kw' | 'plain';
export interface Token {
  type: TokenType;
  text: string;
}
export interface FoldRegion {
  start: number;
  end: number;
}
export interface Match {
  line: number;
  start: number;
  end: number;
}

export const KEYWORDS = new Set(
  'break case catch class const continue debugger default delete do else export extends finally for function if import in instanceof let new return super switch this throw try typeof var void while with yield await of'.split(
    ' ',
  ),
);

const isDigit = (c: string) => c >= '0' && c <= '9';
const isWordStart = (c: string) => /[A-Za-z_$]/.test(c);
const isWordPart = (c: string) => /[A-Za-z0-9_$]/.test(c);
const isNumberPart = (c: string) => /[0-9._xobA-Fa-f]/.test(c);
const isQuote = (c: string) => c === '"' || c === "'" || c === '`';

type Mode = { kind: 'code' } | { kind: 'line' } | { kind: 'block' } | { kind: 'string'; quote: string };

/**
 * One pass over the text in the comment and string rules of the highlighter. `emit` receives each run of characters
 * with its kind; line feeds are reported on their own ("\n" runs) and end line comments.
 */
function scan(text: string, emit: (type: TokenType, run: string) => void) {
  let mode: Mode = { kind: 'code' };
  let i = 0;
  while (i < text.length) {
    const c = text[i];
    if (c === '\n') {
      if (mode.kind === 'line') mode = { kind: 'code' };
      emit('plain', '\n');
      i += 1;
      continue;
    }
    if (mode.kind === 'line') {
      emit('com', c);
      i += 1;
    } else if (mode.kind === 'block') {
      if (c === '*' && text[i + 1] === '/') {
        emit('com', '*/');
        mode = { kind: 'code' };
        i += 2;
      } else {
        emit('com', c);
        i += 1;
      }
    } else if (mode.kind === 'string') {
      if (c === '\\' && i + 1 < text.length && text[i + 1] !== '\n') {
        emit('str', c + text[i + 1]);
        i += 2;
      } else {
        emit('str', c);
        if (c === mode.quote) mode = { kind: 'code' };
        i += 1;
      }
    } else if (c === '/' && text[i + 1] === '/') {
      emit('com', '//');
      mode = { kind: 'line' };
      i += 2;
    } else if (c === '/' && text[i + 1] === '*') {
      emit('com', '/*');
      mode = { kind: 'block' };
      i += 2;
    } else if (isQuote(c)) {
      emit('str', c);
      mode = { kind: 'string', quote: c };
      i += 1;
    } else if (isDigit(c)) {
      let j = i + 1;
      while (j < text.length && isNumberPart(text[j])) j += 1;
      emit('num', text.slice(i, j));
      i = j;
    } else if (isWordStart(c)) {
      let j = i + 1;
      while (j < text.length && isWordPart(text[j])) j += 1;
      const word = text.slice(i, j);
      emit(KEYWORDS.has(word) ? 'kw' : 'plain', word);
      i = j;
    } else {
      emit('plain', c);
      i += 1;
    }
  }
}

/** The text as lines of tokens; neighbouring characters of one kind join into one token. */
export function tokenizeScript(text: string): Token[][] {
  const lines: Token[][] = [[]];
  scan(text, (type, run) => {
    if (run === '\n') {
      lines.push([]);
      return;
    }
    const line = lines[lines.length - 1];
    const last = line[line.length - 1];
    // Words and numbers stay whole tokens; single characters of one kind join up.
    if (last && last.type === type && (type === 'com' || type === 'str' || (type === 'plain' && !isWordStart(run[0]) && !isWordStart(last.text[0]))))
      last.text += run;
    else line.push({ type, text: run });
  });
  return lines;
}

/** Brace pairs outside strings and comments that span lines, by 0-based line. */
export function findFoldRegions(text: string): FoldRegion[] {
  const open: number[] = [];
  const regions: FoldRegion[] = [];
  let line = 0;
  scan(text, (type, run) => {
    if (run === '\n') {
      line += 1;
      return;
    }
    if (type !== 'plain') return;
    if (run === '{') open.push(line);
    else if (run === '}') {
      const start = open.pop();
      if (start !== undefined && line > start) regions.push({ start, end: line });
    }
  });
  return regions.sort((a, b) => a.start - b.start || b.end - a.end);
}

/** Case-insensitive matches of `query` in each line's full text; each search starts one past the previous start. */
export function findMatches(lines: Token[][], query: string): Match[] {
  const q = query.toLowerCase();
  if (!q) return [];
  const out: Match[] = [];
  lines.forEach((tokens, index) => {
    const full = tokens.map((t) => t.text).join('').toLowerCase();
    let from = 0;
    for (;;) {
      const at = full.indexOf(q, from);
      if (at < 0) break;
      out.push({ line: index, start: at, end: at + q.length });
      from = at + 1;
    }
  });
  return out;
}

/** The report file's name: the input's name without its last extension, plus ".js"; "extracted.js" when empty. */
export function scriptFileName(inputName: string): string {
  const dot = inputName.lastIndexOf('.');
  const base = dot > 0 ? inputName.slice(0, dot) : dot === 0 ? '' : inputName;
  return base ? `${base}.js` : 'extracted.js';
}
