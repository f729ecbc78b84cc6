import { FontCharset } from '@embedpdf/models';

// The fonts the PDF engine is given for text whose font the file does not embed. The engine carries its own
// substitutes for the standard families (Helvetica, Times, Courier with their bold and italic faces, Symbol, Dingbats)
// with the widths those families have, and picks them itself for Western (ANSI) text whenever no font is offered. So
// no font is offered for that character set, and there is no catch-all font: a file of other widths there makes lines
// run long, words overprint and serif, monospace and bold faces come out plain. Files are offered only for the
// character sets whose letters the engine has no glyphs for.

export const FONT_FILES = {
  /** Latin with Cyrillic, Greek and the Vietnamese and Central European letters. */
  default: 'NotoSans-Regular.ttf',
  arabic: 'NotoSansArabic-Regular.ttf',
  hebrew: 'NotoSansHebrew-Regular.ttf',
  thai: 'NotoSansThai-Regular.ttf',
  japanese: 'NotoSansJP-Regular.ttf',
  korean: 'NotoSansKR-Regular.ttf',
  simplifiedChinese: 'NotoSansSC-Regular.ttf',
  traditionalChinese: 'NotoSansTC-Regular.ttf',
} as const;

/** The engine's fallback font table, by character set; the files are fetched from "<baseUrl>/<file>". */
export function fallbackFontConfig(baseUrl: string) {
  const f = FONT_FILES;
  return {
    baseUrl: baseUrl.replace(/\/+$/, ''),
    fonts: {
      [FontCharset.DEFAULT]: f.default,
      [FontCharset.CYRILLIC]: f.default,
      [FontCharset.GREEK]: f.default,
      [FontCharset.VIETNAMESE]: f.default,
      [FontCharset.EASTERNEUROPEAN]: f.default,
      [FontCharset.ARABIC]: f.arabic,
      [FontCharset.HEBREW]: f.hebrew,
      [FontCharset.THAI]: f.thai,
      [FontCharset.SHIFTJIS]: f.japanese,
      [FontCharset.HANGEUL]: f.korean,
      [FontCharset.GB2312]: f.simplifiedChinese,
      [FontCharset.CHINESEBIG5]: f.traditionalChinese,
    } as Partial<Record<FontCharset, string>>,
  };
}
