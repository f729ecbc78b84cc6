import { heapView } from '../model/engineObjects';
import type { EditorDocument } from '../model/editorDocument';
import { fallbackFontCovers, fallbackFontHandle, standardFontWrites, standardFontWritesAll } from '../model/fallbackFont';
import type { EditorPage, Matrix, Rgba, TagMark } from '../model/types';
import type { PageEdit } from '../commands/pageEdit';
import { emitCharcodeEvent, getActiveCharcodeStrategy, type CharcodeStrategy } from './charcodeEvents';
import { FileCharcodes, type CodeMap } from './fileCharcodes';
import { parseSfntCmap } from './sfntCmap';
import { deviceFontHandle } from './deviceFonts';

// Writes new text on a page, in the document's own font when its codes for the characters can be
// found and the engine shows that glyphs were drawn, else in a font that can write it. Each piece
// is checked after it is made; nothing here fails an edit: the last resort is a standard font.

export const STANDARD_FONTS = [
  'Helvetica', 'Helvetica-Bold', 'Helvetica-Oblique', 'Helvetica-BoldOblique',
  'Times-Roman', 'Times-Bold', 'Times-Italic', 'Times-BoldItalic',
  'Courier', 'Courier-Bold', 'Courier-Oblique', 'Courier-BoldOblique', 'Symbol', 'ZapfDingbats',
];

/** The standard font closest to a font's name (a standard name stays itself). */
/** Standard fonts of symbols rather than letters. */
const SYMBOL_FONTS = ['Symbol', 'ZapfDingbats'];

export function standardFontFor(name: string): string {
  if (STANDARD_FONTS.includes(name)) return name;
  const bold = /bold|black|heavy|semibold|demi/i.test(name);
  const italic = /italic|oblique/i.test(name);
  if (/mono|courier|consol|menlo|code/i.test(name)) {
    return `Courier${bold && italic ? '-BoldOblique' : bold ? '-Bold' : italic ? '-Oblique' : ''}`;
  }
  if (/serif|times|georgia|garamond|book|roman|minion|cambria|palatino/i.test(name) && !/sans/i.test(name)) {
    return bold && italic ? 'Times-BoldItalic' : bold ? 'Times-Bold' : italic ? 'Times-Italic' : 'Times-Roman';
  }
  return `Helvetica${bold && italic ? '-BoldOblique' : bold ? '-Bold' : italic ? '-Oblique' : ''}`;
}

/** What one editing session knows about the document's fonts; dropped with the document. */
class FontKnowledge {
  readonly file: FileCharcodes;
  readonly backend = new Map<number, CodeMap | null>();
  readonly pending = new Map<number, Promise<void>>();
  readonly prewarmed = new Set<number>();
  readonly cmaps = new Map<number, Map<number, number> | null>();
  readonly hasProgram = new Map<number, boolean>();
  readonly baseNames = new Map<number, string>();
  readonly pageCodes = new Map<number, Map<number, Map<string, number>>>();

  constructor(readonly doc: EditorDocument) {
    this.file = doc.fileFonts;
  }
}

const sessions = new WeakMap<EditorDocument, FontKnowledge>();

function knowledge(doc: EditorDocument): FontKnowledge {
  let k = sessions.get(doc);
  if (!k) {
    k = new FontKnowledge(doc);
    sessions.set(doc, k);
  }
  return k;
}

function baseName(doc: EditorDocument, fontPtr: number): string {
  const k = knowledge(doc);
  let name = k.baseNames.get(fontPtr);
  if (name === undefined) {
    const m = doc.module;
    const len = m.FPDFFont_GetBaseFontName(fontPtr, 0, 0);
    const p = doc.objects.scratch.get('fontname', Math.max(len, 1));
    m.FPDFFont_GetBaseFontName(fontPtr, p, len);
    const bytes = new Uint8Array(heapView(m).buffer, p, Math.max(0, len - 1));
    name = String.fromCharCode(...bytes);
    k.baseNames.set(fontPtr, name);
  }
  return name;
}

/** The font carries a program of its own (so it can draw glyphs). */
export function fontIsReusable(doc: EditorDocument, fontPtr: number): boolean {
  const k = knowledge(doc);
  let has = k.hasProgram.get(fontPtr);
  if (has === undefined) {
    const out = doc.objects.scratch.get('fontlen', 4);
    has = doc.module.FPDFFont_GetFontData(fontPtr, 0, 0, out) && heapView(doc.module).getUint32(out, true) > 0;
    k.hasProgram.set(fontPtr, has);
  }
  return has;
}

/**
 * Whether the font has a glyph for each visible character: the file's own map of the font when it
 * was read, else a width for the code the engine chooses (a missing glyph has none).
 */
function fontHasGlyphs(doc: EditorDocument, font: number, text: string): boolean {
  const chars = [...text].filter((ch) => !/\s/.test(ch));
  const codes = knowledge(doc).backend.get(font);
  if (codes) return chars.every((ch) => codes.has(ch));
  const m = doc.module;
  const p = doc.objects.scratch.get('float', 4);
  return chars.every((ch) => {
    const cp = ch.codePointAt(0) ?? 0;
    return cp <= 0xffff && m.FPDFFont_GetGlyphWidth(font, cp, 12, p) && heapView(m).getFloat32(p, true) > 0;
  });
}

/** Sets a text object's character codes directly; false when the engine refuses. */
export function setCharcodesOn(doc: EditorDocument, obj: number, codes: readonly number[]): boolean {
  if (!codes.length) return false;
  const p = doc.objects.scratch.get('charcodes', codes.length * 4);
  const v = heapView(doc.module);
  codes.forEach((c, k) => v.setUint32(p + k * 4, c, true));
  return doc.module.FPDFText_SetCharcodes(obj, p, codes.length);
}

interface Resolution {
  charcodes: number[];
  coverage: number;
  missing: string[];
  note: string;
}

function fromMap(text: string, lookup: (ch: string) => number | undefined, note: string): Resolution {
  const chars = [...text];
  const charcodes: number[] = [];
  const missing: string[] = [];
  for (const ch of chars) {
    const code = lookup(ch);
    if (code === undefined) missing.push(ch);
    else charcodes.push(code);
  }
  return { charcodes, coverage: charcodes.length, missing, note };
}

function cmapResolve(doc: EditorDocument, fontPtr: number, text: string): Resolution {
  const k = knowledge(doc);
  if (!k.cmaps.has(fontPtr)) {
    const data = doc.objects.fontData(fontPtr, 8 * 1024 * 1024);
    k.cmaps.set(fontPtr, data ? parseSfntCmap(data) : null);
  }
  const cmap = k.cmaps.get(fontPtr);
  if (!cmap) return { charcodes: [], coverage: 0, missing: [...text], note: 'cmap unavailable for this font' };
  return fromMap(text, (ch) => cmap.get(ch.codePointAt(0) ?? -1), 'cmap');
}

/** The page's characters per font, numbered 1, 2, 3… in order of first appearance. */
function contentStreamResolve(doc: EditorDocument, page: EditorPage, fontPtr: number, text: string): Resolution {
  const k = knowledge(doc);
  let perFont = k.pageCodes.get(page.index);
  if (!perFont) {
    perFont = new Map();
    const m = doc.module;
    const tp = m.FPDFText_LoadPage(page.pagePtr);
    if (tp) {
      for (let i = 0; i < m.FPDFText_CountChars(tp); i += 1) {
        const obj = m.FPDFText_GetTextObject(tp, i);
        const font = obj ? m.FPDFTextObj_GetFont(obj) : 0;
        const ch = String.fromCodePoint(m.FPDFText_GetUnicode(tp, i));
        if (!font || /\s/.test(ch)) continue;
        const codes = perFont.get(font) ?? new Map<string, number>();
        perFont.set(font, codes);
        if (!codes.has(ch)) codes.set(ch, codes.size + 1);
      }
      m.FPDFText_ClosePage(tp);
    }
    k.pageCodes.set(page.index, perFont);
  }
  const codes = perFont.get(fontPtr);
  return fromMap(text, (ch) => codes?.get(ch), 'content-stream');
}

/** Loads the codes of a font as the file maps them; later lookups read them at once. */
function fetchFontCodes(doc: EditorDocument, pageIndex: number, fontPtr: number): Promise<void> {
  const k = knowledge(doc);
  if (k.backend.has(fontPtr)) return Promise.resolve();
  let pending = k.pending.get(fontPtr);
  if (!pending) {
    pending = k.file
      .codes(pageIndex, baseName(doc, fontPtr))
      .then((codes) => {
        k.backend.set(fontPtr, codes);
      })
      .catch((error: unknown) => {
        console.debug('[charcode] backend prefetch threw:', error);
        k.backend.set(fontPtr, null);
      })
      .finally(() => k.pending.delete(fontPtr));
    k.pending.set(fontPtr, pending);
  }
  return pending;
}

/** The characters a font of the page can write with their codes, as the file maps them (null when it has no map). */
export async function fontCodesFor(doc: EditorDocument, pageIndex: number, fontPtr: number): Promise<CodeMap | null> {
  await fetchFontCodes(doc, pageIndex, fontPtr);
  return knowledge(doc).backend.get(fontPtr) ?? null;
}

function backendResolve(doc: EditorDocument, page: EditorPage, fontPtr: number, text: string): Resolution {
  const k = knowledge(doc);
  const chars = [...text].filter((ch) => !/\s/.test(ch));
  if (!k.backend.has(fontPtr)) {
    void fetchFontCodes(doc, page.index, fontPtr);
    return {
      charcodes: [],
      coverage: 0,
      missing: chars,
      note: `backend cache miss for "${chars.join('')}" - prefetch kicked off in background, retry the keystroke in a moment`,
    };
  }
  const codes = k.backend.get(fontPtr);
  const r = fromMap(text, (ch) => codes?.get(ch), '');
  return { ...r, note: `backend cache served ${r.coverage} of ${[...text].length} char(s)` };
}

/** Reads the codes of every font drawn on a page, once per page, so that typing finds them at once. */
export async function prewarmBackendCacheForPage(doc: EditorDocument, page: EditorPage): Promise<void> {
  const k = knowledge(doc);
  if (k.prewarmed.has(page.index)) {
    console.debug(`[charcode] backend prewarm pageIdx=${page.index} probes=0 (already-prewarmed)`);
    return;
  }
  console.debug(`[charcode] backend prewarm-start pageIdx=${page.index}`);
  const fonts = new Set<number>();
  for (const run of page.runs) {
    const ptr = /^pdf:(\d+):/.exec(run.fontId)?.[1];
    if (ptr) fonts.add(Number(ptr));
  }
  await Promise.all([...fonts].map((f) => fetchFontCodes(doc, page.index, f)));
  const ok = [...fonts].filter((f) => k.backend.get(f)?.size).length;
  if (ok) k.prewarmed.add(page.index);
  console.debug(`[charcode] backend prewarm pageIdx=${page.index} probes=${fonts.size} succeeded=${ok}`);
}

function resolve(strategy: CharcodeStrategy, doc: EditorDocument, page: EditorPage, fontPtr: number, text: string, subset: boolean): Resolution | null {
  const chars = [...text];
  let r: Resolution | null = null;
  if (strategy === 'cmap') r = cmapResolve(doc, fontPtr, text);
  else if (strategy === 'backend') r = backendResolve(doc, page, fontPtr, text);
  else if (strategy === 'content-stream' && subset && chars.length === 1) r = contentStreamResolve(doc, page, fontPtr, text);
  else if (strategy === 'content-stream') {
    return { charcodes: [], coverage: 0, missing: chars, note: 'content-stream active but ungated (not subset+single-cp) - using SetText' };
  }
  if (r && r.coverage === chars.length) return r;
  if (subset && chars.length === 1 && strategy !== 'content-stream') {
    const cs = contentStreamResolve(doc, page, fontPtr, text);
    if (cs.coverage === 1) return cs;
  }
  return r;
}

export interface EmitParams {
  edit: PageEdit;
  text: string;
  /** The baseline start in page space. */
  x: number;
  y: number;
  fontSize: number;
  fill: Rgba;
  /** The run's own font (0 for none). */
  originalFontPtr: number;
  originalFontSubset: boolean;
  /** The family new text falls back to ("Helvetica" when not given). */
  fallbackFamily?: string;
  charSpacingPt?: number;
  /** Cosine and sine of the text's turn. */
  rotation?: { cos: number; sin: number };
  tagMarks?: TagMark[];
  /** Receives the texts actually written, one per object. */
  written?: string[];
}

export interface EmittedPiece {
  ptr: number;
  text: string;
  /** Character offset of the piece in the emitted text. */
  start: number;
}

interface Context extends Required<Omit<EmitParams, 'written' | 'tagMarks'>> {
  doc: EditorDocument;
  page: EditorPage;
  strategy: CharcodeStrategy;
  size: number;
}

function place(ctx: Context, ptr: number, dx: number): void {
  const { cos, sin } = ctx.rotation;
  const matrix: Matrix = { a: cos, b: sin, c: -sin, d: cos, e: ctx.x + dx * cos, f: ctx.y + dx * sin };
  ctx.doc.objects.setMatrix(ptr, matrix);
}

/** Width of an object drawn unturned at the origin (0 when it has no bounds). */
function drawnWidth(ctx: Context, ptr: number): number {
  ctx.doc.objects.setMatrix(ptr, { a: 1, b: 0, c: 0, d: 1, e: 0, f: 0 });
  const b = ctx.doc.objects.bounds(ptr);
  return b ? b.x + b.width : 0;
}

/**
 * Whether an object already on the page draws `text`: standard fonts write their own character set;
 * for other fonts the engine must read the text back.
 */
export function drawsText(edit: PageEdit, ptr: number, text: string): boolean {
  const m = edit.doc.module;
  const font = m.FPDFTextObj_GetFont(ptr);
  if (!font || !fontIsReusable(edit.doc, font)) return true;
  if (getActiveCharcodeStrategy() === 'helvetica' || !fontHasGlyphs(edit.doc, font, text)) return false;
  const tp = m.FPDFText_LoadPage(edit.page.pagePtr);
  if (!tp) return true;
  const read = edit.doc.objects.text(ptr, tp);
  m.FPDFText_ClosePage(tp);
  return read.replace(/\s/g, '') === text.replace(/\s/g, '');
}

/** Whether the engine reads the object's text back as `text` (white space aside) once it is on the page. */
function readsBack(ctx: Context, ptr: number, text: string): boolean {
  const m = ctx.doc.module;
  m.FPDFPage_InsertObject(ctx.page.pagePtr, ptr);
  const tp = m.FPDFText_LoadPage(ctx.page.pagePtr);
  let read = '';
  if (tp) {
    read = ctx.doc.objects.text(ptr, tp);
    m.FPDFText_ClosePage(tp);
  }
  m.FPDFPage_RemoveObject(ctx.page.pagePtr, ptr);
  const bare = (s: string) => s.replace(/\s/g, '');
  return bare(read) === bare(text);
}

/** One word in the original font; answers its width, or null when it could not be drawn there. */
function tryOriginal(ctx: Context, word: string, dx: number, out: EmittedPiece[], start: number): number | null {
  const m = ctx.doc.module;
  const font = ctx.originalFontPtr;
  const ptr = m.FPDFPageObj_CreateTextObj(ctx.doc.docPtr, font, ctx.size);
  if (!ptr) return null;
  const r = resolve(ctx.strategy, ctx.doc, ctx.page, font, word, ctx.originalFontSubset);
  const chars = [...word];
  let ok: boolean;
  const event = { strategy: ctx.strategy, text: word, fontPtr: font, resolved: r?.coverage ?? 0, missing: r?.missing ?? chars, note: r?.note ?? '' };
  if (r && r.coverage === chars.length) {
    ok = setCharcodesOn(ctx.doc, ptr, r.charcodes);
    emitCharcodeEvent({ ...event, outcome: ok ? 'charcodes-ok' : 'charcodes-call-failed' });
  } else {
    ok = fontHasGlyphs(ctx.doc, font, word) && ctx.doc.objects.setText(ptr, word);
    emitCharcodeEvent({ ...event, outcome: r ? 'partial-coverage-fallback' : 'no-strategy' });
  }
  const visible = chars.filter((ch) => !/\s/.test(ch)).length;
  const width = ok ? drawnWidth(ctx, ptr) : 0;
  // Codes that are glyph ids or numbers of first use are a guess: the drawn width must match the font's widths.
  const guessed = !!r && r.coverage === chars.length && (r.note === 'cmap' || r.note === 'content-stream');
  if (!ok || width < visible * ctx.size * 0.15 || (guessed && !widthMatches(ctx, word, width)) || !readsBack(ctx, ptr, word)) {
    m.FPDFPageObj_Destroy(ptr);
    return null;
  }
  finish(ctx, ptr, dx, word, out, start);
  return width;
}

/** Whether a drawn width lies within 0.6 to 1.7 times the sum of the font's widths of the characters. */
function widthMatches(ctx: Context, text: string, drawn: number): boolean {
  const m = ctx.doc.module;
  const p = ctx.doc.objects.scratch.get('float', 4);
  let expected = 0;
  for (const ch of text) {
    const cp = ch.codePointAt(0) ?? 0;
    if (cp <= 0xffff && m.FPDFFont_GetGlyphWidth(ctx.originalFontPtr, cp, ctx.size, p)) expected += heapView(m).getFloat32(p, true);
  }
  return widthRatioAccepted(drawn, expected);
}

/** A drawn width against the expected one: accepted between 0.6 and 1.7 times (never without an expectation). */
export function widthRatioAccepted(drawn: number, expected: number): boolean {
  if (!(expected > 0)) return false;
  const ratio = drawn / expected;
  return ratio >= 0.6 && ratio <= 1.7;
}

function finish(ctx: Context, ptr: number, dx: number, text: string, out: EmittedPiece[], start: number): void {
  place(ctx, ptr, dx);
  const m = ctx.doc.module;
  m.FPDFPageObj_SetFillColor(ptr, ctx.fill.r, ctx.fill.g, ctx.fill.b, ctx.fill.a);
  ctx.edit.insert(ptr);
  out.push({ ptr, text, start });
}

/** Text in a font loaded into the document; answers its width, or null when it drew too little. */
function emitInLoadedFont(ctx: Context, handle: number, text: string, dx: number, out: EmittedPiece[], start: number): number | null {
  const m = ctx.doc.module;
  const ptr = handle ? m.FPDFPageObj_CreateTextObj(ctx.doc.docPtr, handle, ctx.size) : 0;
  if (ptr && ctx.doc.objects.setText(ptr, text)) {
    const width = drawnWidth(ctx, ptr);
    if (width >= [...text].length * ctx.size * 0.05) {
      finish(ctx, ptr, dx, text, out, start);
      return width;
    }
  }
  if (ptr) m.FPDFPageObj_Destroy(ptr);
  return null;
}

/** Text in a font that can write it: a chosen device font, the Unicode fallback font, else a standard font. */
function emitFallback(ctx: Context, text: string, dx: number, out: EmittedPiece[], start: number): number {
  const m = ctx.doc.module;
  const chars = [...text];
  const visible = chars.filter((ch) => !/\s/.test(ch));
  if (!STANDARD_FONTS.includes(ctx.fallbackFamily)) {
    const device = deviceFontHandle(ctx.doc, ctx.fallbackFamily, visible);
    const width = device ? emitInLoadedFont(ctx, device, text, dx, out, start) : null;
    if (width !== null) return width;
  }
  if (!standardFontWritesAll(text) && fallbackFontCovers(visible)) {
    const width = emitInLoadedFont(ctx, fallbackFontHandle(ctx.doc), text, dx, out, start);
    if (width !== null) return width;
  }
  // New text in a standard font is written with the WinAnsi encoding, which addresses none of the symbol fonts' glyphs
  // (the letter E would draw nothing in Symbol): text whose run is in a symbol font is written in Helvetica.
  const standard = standardFontFor(ctx.fallbackFamily);
  const fontName = SYMBOL_FONTS.includes(standard) ? 'Helvetica' : standard;
  const dropped = chars.filter((ch) => !standardFontWrites(ch) && ch !== '\u00a0');
  for (const ch of dropped) ctx.doc.droppedChars.add(ch);
  const written = chars
    .filter((ch) => standardFontWrites(ch) || ch === '\u00a0')
    .map((ch) => (ch === '\u00a0' ? ' ' : ch))
    .join('');
  if (!written) return 0;
  const ptr = m.FPDFPageObj_NewTextObj(ctx.doc.docPtr, fontName, ctx.size);
  if (!ptr) throw new Error(`The engine could not make text in ${fontName}`);
  if (!ctx.doc.objects.setText(ptr, written)) {
    m.FPDFPageObj_Destroy(ptr);
    throw new Error('The engine refused the text');
  }
  const width = drawnWidth(ctx, ptr);
  finish(ctx, ptr, dx, written, out, start);
  return width;
}

/** A word the original font could not write whole: runs of characters it can write stay in it. */
function emitWordInPieces(ctx: Context, word: string, dx: number, out: EmittedPiece[], start: number): number {
  const chars = [...word];
  let x = dx;
  let at = start;
  let k = 0;
  while (k < chars.length) {
    // The longest stretch from k the original font writes, else one character in the fallback.
    let written: number | null = null;
    let len = chars.length - k;
    for (; len >= 1; len -= 1) {
      const piece = chars.slice(k, k + len).join('');
      written = tryOriginal(ctx, piece, x, out, at);
      if (written !== null) break;
    }
    if (written === null) {
      // The characters the font lacks from here go to the fallback together.
      len = 1;
      while (k + len < chars.length && !fontHasGlyphs(ctx.doc, ctx.originalFontPtr, chars[k + len])) len += 1;
      written = emitFallback(ctx, chars.slice(k, k + len).join(''), x, out, at);
    }
    const piece = chars.slice(k, k + len).join('');
    // Tight spacing never takes the next piece back over more than half of this one (text written in another font
    // is narrower than the run's own), so the characters stay in their order.
    x += Math.max(written + ctx.charSpacingPt * len, written / 2);
    at += piece.length;
    k += len;
  }
  return x - dx;
}

function spaceWidth(ctx: Context, ws: string): number {
  const m = ctx.doc.module;
  const p = ctx.doc.objects.scratch.get('float', 4);
  const font = ctx.originalFontPtr;
  const per = font && m.FPDFFont_GetGlyphWidth(font, 32, ctx.size, p) ? heapView(m).getFloat32(p, true) : 0;
  return [...ws].length * ((per > 0 ? per : ctx.size * 0.278) + ctx.charSpacingPt);
}

/**
 * Writes `text` with its baseline starting at (x, y) and answers the objects made, in order. The
 * original font is kept where its codes are found and glyphs appear; other text falls back.
 */
export function emitText(params: EmitParams): EmittedPiece[] {
  const { edit } = params;
  const ctx: Context = {
    edit,
    doc: edit.doc,
    page: edit.page,
    text: params.text,
    x: params.x,
    y: params.y,
    fontSize: params.fontSize,
    size: Math.max(4, params.fontSize),
    fill: params.fill,
    originalFontPtr: params.originalFontPtr,
    originalFontSubset: params.originalFontSubset,
    fallbackFamily: params.fallbackFamily ?? 'Helvetica',
    charSpacingPt: params.charSpacingPt ?? 0,
    rotation: params.rotation ?? { cos: 1, sin: 0 },
    strategy: getActiveCharcodeStrategy(),
  };
  const out: EmittedPiece[] = [];
  const text = params.text;
  const font = ctx.originalFontPtr;
  const usable = font !== 0 && ctx.strategy !== 'helvetica' && fontIsReusable(ctx.doc, font);
  if (!usable) {
    const note = !font ? 'no source font available (Helvetica fresh emit)' : 'source font cannot author glyphs (Type 3 / no font program) - substituting';
    if (font && ctx.strategy !== 'helvetica') {
      emitCharcodeEvent({ strategy: ctx.strategy, text, fontPtr: font, resolved: 0, missing: [...text], note, outcome: 'no-font' });
    }
    emitFallback(ctx, text, 0, out, 0);
  } else if (ctx.charSpacingPt > 0.05 && [...text].length > 1) {
    emitWordInPieces(ctx, text, 0, out, 0);
  } else if (tryOriginal(ctx, text, 0, out, 0) === null) {
    // Word by word; gaps advance by the width of their white space.
    let x = 0;
    let offset = 0;
    for (const part of text.match(/\s+|\S+/g) ?? []) {
      if (/^\s+$/.test(part)) x += spaceWidth(ctx, part);
      else {
        const estimate = [...part].length * ctx.size * 0.5;
        const drawn = emitWordInPieces(ctx, part, x, out, offset);
        x += drawn >= estimate * 0.35 ? drawn : estimate;
      }
      offset += part.length;
    }
  }
  if (params.tagMarks?.length) tagObjects(ctx, out, params.tagMarks);
  params.written?.push(...out.map((p) => p.text));
  return out;
}

/** Gives new objects the run's marked-content id, when they carry no marks yet. */
function tagObjects(ctx: Context, pieces: EmittedPiece[], marks: TagMark[]): void {
  const m = ctx.doc.module;
  const mark = marks.find((t) => t.mcid !== null);
  if (!mark) return;
  for (const { ptr } of pieces) {
    if (m.FPDFPageObj_CountMarks(ptr) > 0) continue;
    const handle = m.FPDFPageObj_AddMark(ptr, mark.name);
    if (handle) m.FPDFPageObjMark_SetIntParam(ctx.doc.docPtr, ptr, handle, 'MCID', mark.mcid ?? 0);
  }
}
