import type { EditorDocument } from '../model/editorDocument';
import type { RunSnapshot } from '../model/types';
import { STANDARD_FONTS, fontCodesFor } from '../emission/emitText';
import { parseSfntCmap } from '../emission/sfntCmap';

// The document's fonts as the Document tab lists them: how each is held in the file, on which
// pages it is used and which letters and digits it cannot write.

export type FontStatus = 'standard' | 'subset' | 'embedded';

const STANDARD_FAMILY = /^(helvetica|arial|times|timesroman|timesnewroman|courier|couriernew)(bold|italic|oblique|regular|roman|mt|ps)*$/;
const SPECIAL_CUT = /black|rounded|narrow|condensed|light|thin|hairline|semibold|demibold|demi|medium|heavy|ultra|display|neue/;

/**
 * Whether a font name stands for one of the standard fonts: one of them by name, or a plain
 * Helvetica/Arial, Times or Courier name with only weight and slant words after it.
 */
export function isStandardFontName(name: string): boolean {
  const bare = name.replace(/^\/?[A-Z]{6}\+/, '');
  if (STANDARD_FONTS.includes(bare)) return true;
  const flat = bare.toLowerCase().replace(/[^a-z]/g, '');
  return STANDARD_FAMILY.test(flat) && !SPECIAL_CUT.test(flat);
}

/** Letters and digits every font is checked for. */
export const CHECKED_GLYPHS = [...'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789'];

/** One font as used on one page; `missing` is null when its characters could not be read. */
export interface FontUse {
  name: string;
  status: FontStatus;
  page: number;
  missing: readonly string[] | null;
}

export interface FontEntry {
  name: string;
  status: FontStatus;
  /** Page numbers, from 1, ascending. */
  pages: number[];
  missing: string[] | null;
}

/** One entry per font name and status, sorted by name; a font lacks a character when any of its uses lacks it. */
export function fontsList(uses: readonly FontUse[]): FontEntry[] {
  const byKey = new Map<string, { entry: FontEntry; known: boolean; lacks: Set<string> }>();
  for (const use of uses) {
    const key = `${use.name}\u0000${use.status}`;
    const acc = byKey.get(key) ?? { entry: { name: use.name, status: use.status, pages: [], missing: null }, known: false, lacks: new Set<string>() };
    byKey.set(key, acc);
    if (!acc.entry.pages.includes(use.page)) acc.entry.pages.push(use.page);
    if (use.missing === null) continue;
    acc.known = true;
    for (const ch of use.missing) acc.lacks.add(ch);
  }
  const entries = [...byKey.values()].map(({ entry, known, lacks }) => ({
    ...entry,
    pages: [...entry.pages].sort((a, b) => a - b),
    missing: known ? CHECKED_GLYPHS.filter((ch) => lacks.has(ch)) : null,
  }));
  const order = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);
  return entries.sort((a, b) => order(a.name, b.name) || order(a.status, b.status));
}

export type FontsSummary = { kind: 'all' } | { kind: 'embedded' } | { kind: 'gaps'; count: number };

/** Fonts with gaps first; else "embedded" when some font's characters could not be read; else every glyph is there. */
export function fontsSummary(entries: readonly FontEntry[]): FontsSummary {
  const gaps = entries.filter((e) => e.missing?.length).length;
  if (gaps) return { kind: 'gaps', count: gaps };
  return entries.some((e) => e.missing === null) ? { kind: 'embedded' } : { kind: 'all' };
}

export function fontStatus(run: Pick<RunSnapshot, 'fontId' | 'fontName' | 'fontSubset'>): FontStatus {
  if (run.fontId.startsWith('base14:') || isStandardFontName(run.fontName)) return 'standard';
  return run.fontSubset ? 'subset' : 'embedded';
}

const fontPtrOf = (fontId: string): number | null => {
  const m = /^pdf:(\d+):/.exec(fontId);
  return m ? Number(m[1]) : null;
};

const coverage = new WeakMap<EditorDocument, Map<string, Promise<string[] | null>>>();

/**
 * The checked letters and digits a run's font cannot write: read from the file's character map of the
 * font, else from the font program's own map; null when neither can be read. Standard fonts lack none.
 */
export function missingGlyphs(doc: EditorDocument, run: Pick<RunSnapshot, 'fontId' | 'fontName' | 'fontSubset' | 'pageIndex'>): Promise<string[] | null> {
  if (fontStatus(run) === 'standard') return Promise.resolve([]);
  const ptr = fontPtrOf(run.fontId);
  if (ptr === null) return Promise.resolve(null);
  let perDoc = coverage.get(doc);
  if (!perDoc) {
    perDoc = new Map();
    coverage.set(doc, perDoc);
  }
  const key = `${run.pageIndex}:${ptr}`;
  let found = perDoc.get(key);
  if (!found) {
    found = (async () => {
      const codes = await fontCodesFor(doc, run.pageIndex, ptr);
      if (codes?.size) return CHECKED_GLYPHS.filter((ch) => !codes.has(ch));
      if (doc.isDisposed) return null;
      const program = doc.objects.fontData(ptr, 8 * 1024 * 1024);
      const cmap = program ? parseSfntCmap(program) : null;
      return cmap?.size ? CHECKED_GLYPHS.filter((ch) => !cmap.has(ch.codePointAt(0)!)) : null;
    })().catch(() => null);
    perDoc.set(key, found);
  }
  return found;
}

/** Every font use of the given runs, with the characters each lacks. */
export async function fontUses(doc: EditorDocument, runs: readonly RunSnapshot[]): Promise<FontUse[]> {
  const seen = new Map<string, RunSnapshot>();
  for (const run of runs) seen.set(`${run.pageIndex}:${run.fontId}`, run);
  return Promise.all(
    [...seen.values()].map(async (run) => {
      const status = fontStatus(run);
      return { name: run.fontName || run.fontId, status, page: run.pageIndex + 1, missing: await missingGlyphs(doc, run) };
    }),
  );
}
