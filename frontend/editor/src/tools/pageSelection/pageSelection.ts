// Page-selection expressions such as "1-20 & odd & !5-7" or "4n+1", resolved over pages 1..N.
//
//   disjunction := conjunction { ("," | "|" | "or") conjunction }
//   conjunction := unary { ("&" | "and") unary }
//   unary       := ("!" | "not") unary | primary
//   primary     := "(" disjunction ")" | "even" | "odd" | "all" | progression | number [ "-" number ]
//   progression := number [ "*" ] ("n" | "N") [ ("+" | "-") number ]

export const PAGE_SELECTION_ERRORS = Object.freeze({
  trailing: 'Unexpected trailing input',
  closeParen: 'Expected )',
  number: 'Expected number',
  primary: 'Expected primary',
});

export class PageSelectionError extends Error {
  constructor(message: string, readonly position: number) {
    super(message);
    this.name = 'PageSelectionError';
  }
}

/** Deeper nesting than this is not a page selection anyone types; it fails instead of exhausting the stack. */
const MAX_NESTING = 256;

type PageSet = Set<number>;

export class PageSelectionParser {
  private pos = 0;
  private depth = 0;
  private readonly maxPages: number;

  constructor(
    private readonly text: string,
    maxPages: number,
  ) {
    this.maxPages = Number.isFinite(maxPages) ? Math.max(0, Math.floor(maxPages)) : 0;
  }

  /** The selected pages; throws a `PageSelectionError` when the text is not an expression. */
  parse(): PageSet {
    this.pos = 0;
    this.depth = 0;
    const result = this.disjunction();
    this.skipSpace();
    if (this.pos < this.text.length) this.fail(PAGE_SELECTION_ERRORS.trailing);
    return result;
  }

  private fail(message: string): never {
    throw new PageSelectionError(message, this.pos);
  }

  private skipSpace(): void {
    while (this.pos < this.text.length && /\s/.test(this.text[this.pos])) this.pos += 1;
  }

  /** The letter run at the current position (lower-cased), without consuming it. */
  private peekWord(): string {
    this.skipSpace();
    let end = this.pos;
    while (end < this.text.length && /[A-Za-z]/.test(this.text[end])) end += 1;
    return this.text.slice(this.pos, end).toLowerCase();
  }

  /** Consumes `symbol` or the whole word `word` when one of them comes next. */
  private accept(symbols: string[], word?: string): boolean {
    this.skipSpace();
    const ch = this.text[this.pos];
    if (ch !== undefined && symbols.includes(ch)) {
      this.pos += 1;
      return true;
    }
    if (word && this.peekWord() === word) {
      this.pos += word.length;
      return true;
    }
    return false;
  }

  private readNumber(): number | null {
    this.skipSpace();
    const start = this.pos;
    while (this.pos < this.text.length && this.text[this.pos] >= '0' && this.text[this.pos] <= '9') this.pos += 1;
    if (this.pos === start) return null;
    return Number(this.text.slice(start, this.pos));
  }

  private expectNumber(): number {
    const value = this.readNumber();
    if (value === null) this.fail(PAGE_SELECTION_ERRORS.number);
    return value;
  }

  private disjunction(): PageSet {
    let result = this.conjunction();
    while (this.accept([',', '|'], 'or')) {
      const right = this.conjunction();
      for (const page of right) result.add(page);
    }
    return result;
  }

  private conjunction(): PageSet {
    let result = this.unary();
    while (this.accept(['&'], 'and')) {
      const right = this.unary();
      result = new Set([...result].filter((page) => right.has(page)));
    }
    return result;
  }

  private unary(): PageSet {
    if (this.accept(['!'], 'not')) {
      const inner = this.nested(() => this.unary());
      const complement: PageSet = new Set();
      for (let page = 1; page <= this.maxPages; page += 1) if (!inner.has(page)) complement.add(page);
      return complement;
    }
    return this.primary();
  }

  private nested<T>(run: () => T): T {
    this.depth += 1;
    if (this.depth > MAX_NESTING) this.fail(PAGE_SELECTION_ERRORS.primary);
    try {
      return run();
    } finally {
      this.depth -= 1;
    }
  }

  private primary(): PageSet {
    this.skipSpace();
    if (this.accept(['('])) {
      const inner = this.nested(() => this.disjunction());
      if (!this.accept([')'])) this.fail(PAGE_SELECTION_ERRORS.closeParen);
      return inner;
    }
    const word = this.peekWord();
    if (word === 'even' || word === 'odd' || word === 'all') {
      this.pos += word.length;
      if (word === 'all') return this.range(1, this.maxPages);
      return this.progression(2, word === 'even' ? 0 : -1);
    }
    const first = this.readNumber();
    if (first === null) this.fail(PAGE_SELECTION_ERRORS.primary);
    const afterNumber = this.pos;
    this.accept(['*']);
    if (this.peekWord() === 'n') {
      this.pos += 1;
      let offset = 0;
      if (this.accept(['+'])) offset = this.expectNumber();
      else if (this.accept(['-'])) offset = -this.expectNumber();
      return this.progression(first, offset);
    }
    this.pos = afterNumber;
    if (this.accept(['-'])) return this.range(first, this.expectNumber());
    return first >= 1 && first <= this.maxPages ? new Set([first]) : new Set();
  }

  private range(a: number, b: number): PageSet {
    let low = Math.min(a, b);
    let high = Math.max(a, b);
    low = Math.max(low, 1);
    high = Math.min(high, this.maxPages);
    const pages: PageSet = new Set();
    for (let page = low; page <= high; page += 1) pages.add(page);
    return pages;
  }

  /** k*s + c for s = 0, 1, 2 ...: values below 1 skipped, stopping above the last page. */
  private progression(k: number, c: number): PageSet {
    const pages: PageSet = new Set();
    if (!(k >= 1)) return pages;
    const firstStep = Math.max(0, Math.ceil((1 - c) / k));
    for (let s = firstStep; ; s += 1) {
      const value = k * s + c;
      if (value > this.maxPages || !Number.isFinite(value)) break;
      if (value >= 1) pages.add(value);
    }
    return pages;
  }
}

function normalisePageCount(pageCount: number): number {
  return Number.isFinite(pageCount) ? Math.max(0, Math.floor(pageCount)) : 0;
}

const FALLBACK_RANGE = /^(\d+)\s*-\s*(\d+)$/;
const FALLBACK_NUMBER = /^\d+$/;

/** Reads the text as a plain comma-separated list of pages and ranges; anything else is ignored. */
export function resolveCommaFallback(text: string, pageCount: number): number[] {
  const max = normalisePageCount(pageCount);
  const pages = new Set<number>();
  for (const part of text.split(',').map((p) => p.trim()).filter(Boolean)) {
    const range = FALLBACK_RANGE.exec(part);
    if (range) {
      const a = Number(range[1]);
      const b = Number(range[2]);
      for (let page = Math.max(1, Math.min(a, b)); page <= Math.min(max, Math.max(a, b)); page += 1) pages.add(page);
    } else if (FALLBACK_NUMBER.test(part)) {
      const page = Number(part);
      if (page >= 1 && page <= max) pages.add(page);
    }
  }
  return [...pages].sort((a, b) => a - b);
}

export interface PageSelectionResolution {
  pages: number[];
  warning?: string;
}

/** Pages of an expression, with a warning when it did not parse and was read as a plain list. */
export function resolvePageSelectionWithWarning(text: string, pageCount: number): PageSelectionResolution {
  const max = normalisePageCount(pageCount);
  const source = typeof text === 'string' ? text : '';
  if (max === 0 || source.trim() === '') return { pages: [] };
  try {
    const pages = new PageSelectionParser(source, max).parse();
    return { pages: [...pages].sort((a, b) => a - b) };
  } catch {
    const offending = source
      .split(',')
      .map((part) => part.trim())
      .find((part) => part !== '' && !FALLBACK_NUMBER.test(part) && !FALLBACK_RANGE.test(part));
    const where = offending === undefined ? '' : ` at: '${offending}'`;
    return {
      pages: resolveCommaFallback(source, max),
      warning: `Malformed expression${where}. Falling back to CSV interpretation.`,
    };
  }
}

/** The ascending pages of an expression (the plain-list reading when it does not parse). */
export function resolvePageSelection(text: string, pageCount: number): number[] {
  return resolvePageSelectionWithWarning(text, pageCount).pages;
}

const SERVER_NUMBER = '[1-9]\\d*';
const SERVER_PART_PATTERNS = [
  /^all$/i,
  new RegExp(`^${SERVER_NUMBER}$`),
  new RegExp(`^${SERVER_NUMBER}-(${SERVER_NUMBER})?$`),
];
const SERVER_EXPRESSION = /^[\dn+\-*/()]+$/;

/** The check of page lists that the server resolves itself (page removal, crop). */
export function isValidServerPageList(text: string | null | undefined): boolean {
  if (typeof text !== 'string' || text.trim() === '') return false;
  const compact = text.replace(/\s*,\s*/g, ',').replace(/\s+/g, '');
  return compact.split(',').every((part) => {
    if (part === '') return false;
    if (SERVER_PART_PATTERNS.some((pattern) => pattern.test(part))) return true;
    return part.includes('n') && SERVER_EXPRESSION.test(part);
  });
}
