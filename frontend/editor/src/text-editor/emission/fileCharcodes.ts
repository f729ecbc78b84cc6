import { PdfFileStructure } from '../pdf/pdfFileStructure';
import { latin1 } from '../pdf/pdfBytes';

// Character codes of the document's own fonts, read from the fonts' ToUnicode maps in the file.
// The file is read once per editing session; each page's fonts are indexed on first request.

/** A font's characters with the codes that draw them. */
export type CodeMap = Map<string, number>;

function hexCodes(hex: string): number[] {
  const clean = hex.replace(/[^0-9a-fA-F]/g, '');
  const units: number[] = [];
  for (let k = 0; k + 4 <= clean.length; k += 4) units.push(parseInt(clean.slice(k, k + 4), 16));
  return units;
}

/** One destination string of a ToUnicode entry (UTF-16BE), or null for more than one character. */
function destination(hex: string, step = 0): string | null {
  const units = hexCodes(hex);
  if (!units.length) return null;
  units[units.length - 1] += step;
  const text = String.fromCharCode(...units);
  return [...text].length === 1 ? text : null;
}

/** Inverts a ToUnicode CMap: each character to the first code that maps to it. */
export function invertToUnicode(cmap: string): CodeMap {
  const map: CodeMap = new Map();
  const put = (ch: string | null, code: number) => {
    if (ch && !map.has(ch)) map.set(ch, code);
  };
  for (const block of cmap.matchAll(/beginbfchar([\s\S]*?)endbfchar/g)) {
    for (const entry of block[1].matchAll(/<([0-9a-fA-F\s]+)>\s*<([0-9a-fA-F\s]+)>/g)) {
      put(destination(entry[2]), parseInt(entry[1].replace(/\s/g, ''), 16));
    }
  }
  for (const block of cmap.matchAll(/beginbfrange([\s\S]*?)endbfrange/g)) {
    for (const entry of block[1].matchAll(/<([0-9a-fA-F\s]+)>\s*<([0-9a-fA-F\s]+)>\s*(<[0-9a-fA-F\s]+>|\[[^\]]*\])/g)) {
      const lo = parseInt(entry[1].replace(/\s/g, ''), 16);
      const hi = Math.min(parseInt(entry[2].replace(/\s/g, ''), 16), lo + 0xffff);
      const target = entry[3];
      if (target.startsWith('[')) {
        [...target.matchAll(/<([0-9a-fA-F\s]+)>/g)].forEach((d, k) => {
          if (lo + k <= hi) put(destination(d[1]), lo + k);
        });
      } else {
        for (let code = lo; code <= hi; code += 1) put(destination(target.slice(1, -1), code - lo), code);
      }
    }
  }
  return map;
}

// The engine names fonts without their subset prefix ("ABCDEF+").
export const bareFontName = (name: string) => name.replace(/^\/?([A-Z]{6}\+)?/, '');
const bare = bareFontName;

/** A font dictionary's base font name carrying a subset prefix. */
const SUBSET_BASE_FONT = /\/BaseFont\s*\/([A-Z]{6}\+[^\s/<>[\]()%]+)/g;

/** Looks up codes in the fonts of one opened file. */
export class FileCharcodes {
  private structure: Promise<PdfFileStructure | null> | null = null;
  private readonly fonts = new Map<string, Promise<CodeMap | null>>();

  constructor(private readonly bytes: Uint8Array) {}

  private file(): Promise<PdfFileStructure | null> {
    this.structure ??= this.bytes.length ? PdfFileStructure.parse(this.bytes).catch(() => null) : Promise.resolve(null);
    return this.structure;
  }

  /** The codes of the font named `baseFont` among a page's fonts, or null when it has no readable map. */
  codes(pageIndex: number, baseFont: string): Promise<CodeMap | null> {
    const key = `${pageIndex}:${baseFont}`;
    let found = this.fonts.get(key);
    if (!found) {
      found = this.read(pageIndex, baseFont).catch(() => null);
      this.fonts.set(key, found);
    }
    return found;
  }

  /** The font dictionaries of a page's resources with their base font names as the file writes them. */
  private async pageFonts(pageIndex: number): Promise<{ file: PdfFileStructure; fonts: { body: string; baseFont: string }[] } | null> {
    const file = await this.file();
    const pageNum = file?.pageNumberAt(pageIndex);
    if (!file || pageNum == null) return null;
    const resources = file.pageInherited(pageNum, '/Resources');
    const dict = resources ? file.resolve(resources, '/Font') : null;
    if (!dict) return null;
    const fonts: { body: string; baseFont: string }[] = [];
    for (const ref of dict.matchAll(/\/[^\s/<>[\]()]+\s+(\d+)\s+\d+\s+R/g)) {
      const body = file.objectBody(Number(ref[1]));
      if (body) fonts.push({ body, baseFont: file.dictName(body, '/BaseFont') ?? '' });
    }
    return { file, fonts };
  }

  /**
   * The names (without prefix) of every font the file names with a subset prefix. Fonts kept in object
   * streams need the file read; otherwise the names are found in its bytes as they are.
   */
  async subsetFontNames(): Promise<Set<string>> {
    const names = new Set<string>();
    const take = (text: string) => {
      for (const m of text.matchAll(SUBSET_BASE_FONT)) names.add(bare(m[1]));
    };
    const src = latin1(this.bytes);
    take(src);
    if (!src.includes('/ObjStm')) return names;
    const file = await this.file();
    for (const entry of file?.objects.values() ?? []) if ('body' in entry) take(entry.body);
    return names;
  }

  private async read(pageIndex: number, baseFont: string): Promise<CodeMap | null> {
    const found = await this.pageFonts(pageIndex);
    if (!found) return null;
    const { file } = found;
    for (const { body, baseFont: name } of found.fonts) {
      if (bare(name) !== bare(baseFont)) continue;
      const toUnicode = file.dictRef(body, '/ToUnicode');
      const data = toUnicode === null ? null : await file.streamData(toUnicode);
      if (data) return invertToUnicode(latin1(data));
    }
    return null;
  }
}
