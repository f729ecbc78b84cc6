// Reads the words of a PDF for the text comparison: tokens in reading order with paragraph markers,
// where each token lies on its page, the page sizes and the paragraphs' texts.

export const PARAGRAPH_MARKER = '\uE000PARA';
export const isMarker = (token: string) => token.startsWith('\uE000');

/** A box as fractions of the page: left, top, width, height. */
export interface TokenBox {
  left: number;
  top: number;
  width: number;
  height: number;
}
export interface TokenMetadata {
  page: number;
  paragraph: number;
  bbox: TokenBox | null;
}
export interface PageSize {
  width: number;
  height: number;
}
export interface ParagraphText {
  page: number;
  paragraph: number;
  text: string;
}
export interface ExtractedDocument {
  tokens: string[];
  metadata: TokenMetadata[];
  pageSizes: PageSize[];
  paragraphs: ParagraphText[];
}

const TOKEN_PATTERN = /[A-Za-z0-9]+|[^\sA-Za-z0-9]/g;

export function normalizeText(text: string): string {
  return text
    .normalize('NFKC')
    .replace(/[\u00AD\u200B-\u200F\u202A-\u202E]/g, '')
    .replace(/[\u201C\u201D\u201E\u201F\u2033]/g, '"')
    .replace(/[\u2018\u2019\u201A\u201B\u2032]/g, "'")
    .replace(/[\u2013\u2014]/g, '-')
    .replace(/\u00A0/g, ' ')
    .replace(/\s+/g, ' ')
    .trim();
}

/** The token matches of one raw text: normalised text with the raw start and end (exclusive) index. */
export function tokenize(raw: string): { text: string; start: number; end: number }[] {
  const out: { text: string; start: number; end: number }[] = [];
  for (const match of raw.matchAll(TOKEN_PATTERN)) {
    // A run of ASCII letters and digits is its own normal form; the single other characters repeat a lot.
    const text = match[0].length > 1 || ASCII_WORD.test(match[0]) ? match[0] : normalizedCharacter(match[0]);
    if (text) out.push({ text, start: match.index, end: match.index + match[0].length });
  }
  return out;
}

const ASCII_WORD = /^[A-Za-z0-9]$/;
const normalizedCharacters = new Map<string, string>();
function normalizedCharacter(ch: string): string {
  let text = normalizedCharacters.get(ch);
  if (text === undefined) {
    text = normalizeText(ch);
    if (normalizedCharacters.size < 4096) normalizedCharacters.set(ch, text);
  }
  return text;
}

const NO_BLANK_BEFORE = new Set(['.', ',', '!', '?', ';', ':', ')', ']', '}']);

/** Appends a token to a running text: one blank between, none before closing punctuation or 's. */
export function joinToken(text: string, token: string): string {
  if (!text) return token;
  const glued = NO_BLANK_BEFORE.has(token[0]) || token[0] === "'" || token === "'s";
  return glued ? text + token : `${text} ${token}`;
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/** The share of a text box that the glyphs fill, from the font's ascent and descent. */
export function glyphShare(ascent: number | undefined, descent: number | undefined): number {
  const up = Number.isFinite(ascent) && ascent ? clamp(ascent, 0.7, 1.1) : 0.9;
  const down = Number.isFinite(descent) && descent !== undefined ? clamp(Math.abs(descent), 0, 0.5) : 0.2;
  return clamp(up + down, 0.75, 1);
}

function clampBox(box: TokenBox): TokenBox | null {
  const left = clamp(box.left, 0, 1);
  const top = clamp(box.top, 0, 1);
  const right = clamp(box.left + box.width, 0, 1);
  const bottom = clamp(box.top + box.height, 0, 1);
  if (right <= left || bottom <= top) return null;
  return { left, top, width: right - left, height: bottom - top };
}

/** Pads a highlight box so thin words stay visible; null when nothing is left inside the page. */
export function padBox(box: TokenBox): TokenBox | null {
  const padX = Math.max(box.width * 0.12, 0.0012);
  const padY = Math.max(box.height * 0.18, 0.0008);
  let left = box.left - padX;
  let width = box.width + 2 * padX;
  if (width < 0.004) {
    left -= (0.004 - width) / 2;
    width = 0.004;
  }
  return clampBox({ left, top: box.top - padY, width, height: box.height + 2 * padY });
}

/** What extraction needs of a text item (pdf.js' TextItem). */
export interface RawTextItem {
  str: string;
  transform: number[];
  width: number;
  height: number;
  fontName: string;
  hasEOL?: boolean;
  /**
   * Where each code unit of `str` lies on the page at scale 1 (y downwards), when the reader knows it: left, top,
   * right and bottom per unit, NaN for a unit without ink (a blank). Token boxes then cover their characters instead
   * of a share of the item's width.
   */
  boxes?: Float64Array;
}
export interface RawFontStyle {
  fontFamily?: string;
  ascent?: number;
  descent?: number;
}
export interface RawPage {
  width: number;
  height: number;
  items: RawTextItem[];
  styles: Record<string, RawFontStyle>;
  /** Maps a point of PDF space onto the page at scale 1, y downwards. */
  toViewport: (x: number, y: number) => [number, number];
}

export type MeasureText = (font: string, text: string) => number;

/** Widths of the pieces of text already measured in one font ("font\0text"); emptied when it grows large. */
export type WidthCache = Map<string, number>;
const WIDTH_CACHE_LIMIT = 50_000;

/**
 * Where an item's characters start along its width, in canvas units: `at(i)` is the advance of the text before
 * code unit i, for i at the `marks` (the token edges) and the end. The text is measured in the pieces between the
 * marks (words and the blanks between them), which repeat throughout a document, so most come from `cache`
 * instead of the canvas. A piece the canvas gives no width (a canvas that measures nothing, or characters without
 * advance) is spread over its characters with fixed advances.
 */
function advances(text: string, marks: number[], font: string, measure: MeasureText, cache: WidthCache): (i: number) => number {
  const fixed = (from: number, to: number) => {
    let sum = 0;
    for (const ch of text.slice(from, to)) sum += ch === ' ' ? 0.33 : 1;
    return sum;
  };
  const width = (piece: string) => {
    const key = `${font}\u0000${piece}`;
    let value = cache.get(key);
    if (value === undefined) {
      if (cache.size >= WIDTH_CACHE_LIMIT) cache.clear();
      value = measure(font, piece);
      cache.set(key, value);
    }
    return value;
  };
  const positions = new Map<number, number>([[0, 0]]);
  let before = 0;
  let at = 0;
  let measured = false;
  for (const i of [...marks, text.length].sort((a, b) => a - b)) {
    if (i <= before) continue;
    const piece = width(text.slice(before, i));
    if (piece > 0) measured = true;
    at += piece > 0 ? piece : fixed(before, i);
    positions.set(i, at);
    before = i;
  }
  if (!measured) return (i) => fixed(0, i);
  return (i) => positions.get(i) ?? fixed(0, i);
}

/** Builds the four products of one document from its pages' text items. */
export function extractFromPages(pages: RawPage[], measure: MeasureText): ExtractedDocument {
  const doc: ExtractedDocument = { tokens: [], metadata: [], pageSizes: [], paragraphs: [] };
  const widths: WidthCache = new Map();
  for (const page of pages) addPage(doc, page, measure, widths);
  return doc;
}

/** The box around the characters from `start` to `end` (exclusive) that have one (`boxes` as in `RawTextItem`). */
function unionOf(boxes: Float64Array, start: number, end: number): TokenBox | null {
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  for (let i = start * 4; i < end * 4; i += 4) {
    if (Number.isNaN(boxes[i])) continue;
    left = Math.min(left, boxes[i]);
    top = Math.min(top, boxes[i + 1]);
    right = Math.max(right, boxes[i + 2]);
    bottom = Math.max(bottom, boxes[i + 3]);
  }
  return right > left && bottom > top ? { left, top, width: right - left, height: bottom - top } : null;
}

/**
 * Appends the next page's tokens, boxes and paragraphs to `doc` (pages are added in order, one at a time; `widths`
 * is kept across a document's pages). `pageNumber` is the page's number in the whole document, for a reader that
 * starts in its middle.
 */
export function addPage(doc: ExtractedDocument, page: RawPage, measure: MeasureText, widths: WidthCache = new Map(), pageNumber = doc.pageSizes.length + 1): void {
  doc.pageSizes.push({ width: page.width, height: page.height });
  let paragraph = 1;
  let text = '';
  let previous: { x: number; y: number } | null = null;
  const breakParagraph = () => {
    if (!text) return;
    doc.paragraphs.push({ page: pageNumber, paragraph, text });
    doc.tokens.push(PARAGRAPH_MARKER);
    doc.metadata.push({ page: pageNumber, paragraph, bbox: null });
    paragraph++;
    text = '';
  };
  for (const item of page.items) {
    if (!item.str) {
      previous = null;
      if (item.hasEOL) breakParagraph();
      continue;
    }
    const [a, b, c, d, e, f] = item.transform;
    const size = Math.max(0.5, Math.hypot(a, b));
    const style = page.styles[item.fontName] ?? {};
    const font = `${size}px ${style.fontFamily || 'sans-serif'}`;
    const tokens = tokenize(item.str);
    const charBoxes = item.boxes;
    const cumulative = charBoxes ? () => 0 : advances(item.str, tokens.flatMap((t) => [t.start, t.end]), font, measure, widths);
    const total = cumulative(item.str.length) || 1;
    // Corners of the item: baseline start and end, and the top of the start.
    const dirLength = Math.hypot(a, b) || 1;
    const upLength = Math.hypot(c, d) || 1;
    const origin = page.toViewport(e, f);
    const end = page.toViewport(e + (a / dirLength) * item.width, f + (b / dirLength) * item.width);
    const top = page.toViewport(e + (c / upLength) * item.height, f + (d / upLength) * item.height);
    const base = [end[0] - origin[0], end[1] - origin[1]];
    const up = [top[0] - origin[0], top[1] - origin[1]];
    const degenerate = Math.hypot(base[0], base[1]) <= 1e-6 || Math.hypot(up[0], up[1]) <= 1e-6;
    const itemLeft = Math.min(origin[0], end[0], top[0]);
    const itemRight = Math.max(origin[0], end[0], top[0]);
    const itemTop = Math.min(origin[1], top[1]);
    const itemBottom = Math.max(origin[1], top[1]);
    // Paragraph break before an item far below the previous one.
    const h = Math.max(10, 0.9 * item.height);
    if (previous) {
      const dy = Math.abs(origin[1] - previous.y);
      const startsLeft = origin[0] < previous.x;
      if (dy > 1.8 * h && !(startsLeft && dy < 0.6 * h)) breakParagraph();
    }
    const share = glyphShare(style.ascent, style.descent);
    for (const token of tokens) {
      if (charBoxes) {
        // The characters' own boxes reach from the font's descent to its ascent already.
        const box = unionOf(charBoxes, token.start, token.end);
        const fraction = box && clampBox({ left: box.left / page.width, top: box.top / page.height, width: box.width / page.width, height: box.height / page.height });
        doc.tokens.push(token.text);
        doc.metadata.push({ page: pageNumber, paragraph, bbox: fraction ? padBox(fraction) : null });
        text = joinToken(text, token.text);
        continue;
      }
      const f0 = cumulative(token.start) / total;
      const f1 = cumulative(token.end) / total;
      let box: TokenBox;
      if (!degenerate) {
        // The token's four corners: its stretch of the baseline and the same raised to the top.
        const x0 = origin[0] + base[0] * f0;
        const x1 = origin[0] + base[0] * f1;
        const y0 = origin[1] + base[1] * f0;
        const y1 = origin[1] + base[1] * f1;
        const left = Math.min(x0, x1, x0 + up[0], x1 + up[0]);
        const top = Math.min(y0, y1, y0 + up[1], y1 + up[1]);
        box = { left, top, width: Math.max(x0, x1, x0 + up[0], x1 + up[0]) - left, height: Math.max(y0, y1, y0 + up[1], y1 + up[1]) - top };
      } else {
        const width = itemRight - itemLeft;
        box = { left: itemLeft + width * f0, top: itemTop, width: width * (f1 - f0), height: itemBottom - itemTop };
      }
      let fraction = clampBox({ left: box.left / page.width, top: box.top / page.height, width: box.width / page.width, height: box.height / page.height });
      if (fraction) {
        const kept = fraction.height * share;
        fraction = { ...fraction, top: fraction.top + (fraction.height - kept) / 2, height: kept };
      }
      const bbox = fraction ? padBox(fraction) : null;
      doc.tokens.push(token.text);
      doc.metadata.push({ page: pageNumber, paragraph, bbox });
      text = joinToken(text, token.text);
    }
    previous = { x: origin[0], y: origin[1] };
    if (item.hasEOL) breakParagraph();
  }
  breakParagraph();
}

let measuringContext: CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D | null | undefined;
let measuringFont = '';
/** Text width on a 2D canvas; 0 where the page has no canvas (the fallback advances apply). */
export const canvasMeasure: MeasureText = (font, text) => {
  if (measuringContext === undefined) {
    try {
      measuringContext =
        typeof OffscreenCanvas !== 'undefined'
          ? new OffscreenCanvas(1, 1).getContext('2d')
          : (document.createElement('canvas').getContext('2d') ?? null);
    } catch {
      measuringContext = null;
    }
  }
  if (!measuringContext) return 0;
  // Setting a font parses it, which costs more than most measurements: only when it changes.
  if (measuringFont !== font) {
    measuringContext.font = font;
    measuringFont = font;
  }
  return measuringContext.measureText(text).width;
};
