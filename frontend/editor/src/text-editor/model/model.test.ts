import { StandardFonts } from 'pdf-lib';
import { afterEach, describe, expect, it } from 'vitest';
import { useEngineBinaryServer } from '../../documents/engine/testing/engineBinaryServer';
import { contentArrayPdf, fontPagePdf, textPiecesPdf, type TextPiece } from '../testing/editorFixtures';
import { EditorDocument } from './editorDocument';
import { joinSpaces } from './grouping';
import { PageTransform } from './pageTransform';
import { isWebFont, matchCharacters, populate, rulesAndFills } from './populate';
import { formPdf } from '../../documents/engine/testing/fixturePdfs';
import type { GroupingMode } from './types';

// Page reading runs the real engine on PDFs made in the test.

useEngineBinaryServer();
const open: EditorDocument[] = [];
afterEach(() => open.splice(0).forEach((d) => d.dispose()));

async function readPage(pieces: TextPiece[], mode: GroupingMode = 'auto', size?: [number, number]) {
  const doc = await EditorDocument.open(await textPiecesPdf(pieces, size));
  open.push(doc);
  const page = doc.page(0);
  populate(doc, page, mode);
  return page;
}

// Courier: every glyph is 0.6 × the size wide, so word positions are exact.
const line = (words: string[], gaps: number[], y = 300, extra: Partial<TextPiece> = {}): TextPiece[] => {
  let x = 20;
  return words.map((text, k) => {
    const piece = { text, x, y, font: StandardFonts.Courier, ...extra };
    x += text.length * 0.6 * (extra.size ?? 12) + (gaps[k] ?? 0);
    return piece;
  });
};

describe('page reading and grouping', () => {
  it.each([
    ['word gaps give single spaces', line(['one', 'two', 'three'], [3, 3]), ['one two three']],
    ['a wide gap among word gaps gives several spaces', line(['a', 'b', 'c', 'd', 'e'], [3, 3, 3, 8]), [expect.stringMatching(/^a b c d {2,}e$/)]],
    ['text far apart on one baseline stays separate', line(['left', 'right'], [200]), ['left', 'right']],
    [
      'three lines of one style make one paragraph',
      [...line(['first', 'line'], [3], 300), ...line(['second', 'line'], [3], 286), ...line(['third'], [], 272)],
      ['first line\nsecond line\nthird'],
    ],
    [
      'lines of another colour or size are not joined',
      [...line(['black'], [], 300), ...line(['red'], [], 286, { color: [1, 0, 0] }), ...line(['big'], [], 266, { size: 18 })],
      ['black', 'red', 'big'],
    ],
    [
      'two columns at the same heights give a paragraph per column',
      [0, 1, 2].flatMap((k) => [
        { text: `left ${k}`, x: 20, y: 300 - k * 14, font: StandardFonts.Courier },
        { text: `right ${k}`, x: 220, y: 300 - k * 14, font: StandardFonts.Courier },
      ]),
      ['left 0\nleft 1\nleft 2', 'right 0\nright 1\nright 2'],
    ],
  ])('%s', async (_label, pieces, texts) => {
    const page = await readPage(pieces);
    expect(page.runs.map((r) => r.text)).toEqual(texts);
  });

  it('keeps line mode to lines, records what a line was merged from and measures its characters', async () => {
    const pieces = [...line(['alpha', 'beta'], [3], 300), ...line(['gamma'], [], 286)];
    const page = await readPage(pieces, 'line');
    expect(page.runs.map((r) => r.text)).toEqual(['alpha beta', 'gamma']);
    const [first] = page.runs;
    expect(first.id).toBe('p0-t0');
    expect(first.mergedFromTexts).toEqual(['alpha', 'beta']);
    expect(first.mergedFromCharStarts).toEqual([0, 6]);
    expect(first.fontSize).toBeCloseTo(12, 3);
    expect(first.fontId).toMatch(/^pdf:\d+:Courier$/);
    expect(first.charStartsX).toHaveLength('alpha beta'.length);
    // Starts grow left to right and the second word starts at its object's left edge.
    expect([...first.charStartsX!].sort((a, b) => a - b)).toEqual(first.charStartsX);
    expect(first.charStartsX![6]).toBeCloseTo(first.mergedFromBounds![1].x, 0);
  });

  it('merges a page of several content streams on open, keeping the file as a prefix', async () => {
    const input = await contentArrayPdf(false);
    const doc = await EditorDocument.open(input);
    open.push(doc);
    expect(Buffer.from(doc.openedBytes.subarray(0, input.length)).equals(Buffer.from(input))).toBe(true);
    expect(doc.openedBytes.length).toBeGreaterThan(input.length);
    const page = doc.page(0);
    populate(doc, page, 'line');
    expect(page.runs.map((r) => r.text)).toEqual(['Alpha', 'Beta', 'Gamma']);
    expect(() => doc.page(5)).toThrow('EditorDocument: failed to load page 5');
  });
});

describe('character spacing', () => {
  /**
   * "Arial Italic" at 20 pt with the given Tc, in a two-byte font the file does not embed (every glyph 0.4 em wide);
   * `kerns` (thousandths of an em) move each character after the first as well.
   */
  const spacedPdf = (tc: number, kerns: number[] = []) => {
    const codes = [...'Arial Italic'].map((ch) => `<${ch.charCodeAt(0).toString(16).padStart(4, '0')}>`);
    const shown = codes.map((code, k) => (k ? `${kerns[k - 1] ?? 0} ${code}` : code)).join(' ');
    const content = `BT /F1 20 Tf ${tc} Tc 40 100 Td [${shown}] TJ ET`;
    return fontPagePdf(content, [400, 200], [
      '<< /Type /Font /Subtype /Type0 /BaseFont /Arial-ItalicMT,Italic /Encoding /Identity-H /ToUnicode /Identity-H /DescendantFonts [6 0 R] >>',
      '<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Arial-ItalicMT,Italic /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 400 /CIDToGIDMap /Identity /FontDescriptor 7 0 R >>',
      '<< /Type /FontDescriptor /FontName /Arial-ItalicMT,Italic /Flags 96 /FontBBox [-517 -325 1359 998] /ItalicAngle -15 /Ascent 905 /Descent -212 /CapHeight 716 /StemV 80 >>',
    ]);
  };

  it.each([
    ['none', 0, 0],
    ['a widened line', 2, 2],
    ['a tightened line', -1, -1],
    ['characters drawn over each other', -6, 0],
    ['characters pulled a sixth of an em into each other', -3.6, 0],
    // The characters disagree (the widths the font gives are not those the line was set with): no spacing.
    ['positions the widths do not explain', 0, 0, [250, 50, 200, -50, 100, 0, 300, -50, 150, 50, 250]],
  ])('is measured from the font widths, not the drawn boxes, for %s', async (_label, tc, expected, kerns?: number[]) => {
    const doc = await EditorDocument.open(spacedPdf(tc, kerns));
    open.push(doc);
    const page = doc.page(0);
    populate(doc, page, 'line');
    expect(page.runs.map((r) => r.text)).toEqual(['Arial Italic']);
    expect(page.runs[0].charSpacingPt).toBeCloseTo(expected, 1);
  });
});

describe('document resources', () => {
  it('shows form fields as read-only boxes and opens the form environment once per page', async () => {
    const doc = await EditorDocument.open(await formPdf());
    open.push(doc);
    const page = doc.page(0);
    populate(doc, page, 'auto');
    expect(page.annotations.length).toBeGreaterThan(0);
    expect(page.annotations.every((a) => a.kind === 'widget' && a.id.startsWith('p0-annot-'))).toBe(true);
    const env = doc.formEnvironment();
    expect(env).toBeGreaterThan(0);
    doc.notifyFormPageLoaded(page);
    doc.notifyFormPageLoaded(page);
    expect(doc.formEnvironment()).toBe(env);
    expect([...doc.formLoadedPages]).toEqual([0]);
  });

  it.each([
    ['TrueType', [0, 1, 0, 0], true],
    ['OpenType', [...'OTTO'].map((c) => c.charCodeAt(0)), true],
    ['WOFF2', [...'wOF2'].map((c) => c.charCodeAt(0)), true],
    ['Type 1', [...'%!PS'].map((c) => c.charCodeAt(0)), false],
    ['too short', [0, 1], false],
  ])('takes a %s font program for the browser: %s', (_label, head, expected) => {
    expect(isWebFont(new Uint8Array(head))).toBe(expected);
  });
});

describe('measurement rules', () => {
  it.each([
    [['a', 'b'], [0.25], 'a b'],
    [['a', 'b'], [0.1], 'ab'],
    [['a ', 'b'], [0.3], 'a b'],
    [['a', 'b', 'c', 'd'], [0.3, 0.3, 1.2], 'a b c    d'],
  ])('joins %j with gap ratios %j as %j', (texts, ratios, joined) => {
    expect(joinSpaces(texts, ratios)).toBe(joined);
  });

  it('matches characters in order, skipping up to two engine characters, and needs 60 %', () => {
    const chars = [...'abxcd'].map((c, k) => ({ code: c.charCodeAt(0), left: k * 10, right: k * 10 + 8 }));
    expect(matchCharacters('ab cd', chars)?.starts).toEqual([0, 10, 18, 30, 40]);
    expect(matchCharacters('zzzab', chars)).toBeNull();
  });

  it('finds rules and fills in paths', () => {
    const black = { r: 0, g: 0, b: 0, a: 255 };
    const stroke = { fillMode: 0, stroke: true };
    const rect = (x: number, y: number, w: number, h: number) => ({ x, y, width: w, height: h });
    expect(rulesAndFills([[[0, 10], [100, 10]]], rect(0, 9, 100, 2), stroke, 1, 7, black).rules).toEqual([
      { x: 0, y: 9.5, width: 100, height: 1, ptr: 7, thickness: 1, color: black },
    ]);
    expect(rulesAndFills([[[0, 0], [4, 0]]], rect(0, 0, 4, 1), stroke, 1, 7, black).rules).toEqual([]);
    const filled = { fillMode: 1, stroke: false };
    expect(rulesAndFills([], rect(0, 0, 50, 40), filled, 0, 8, black).fills).toHaveLength(1);
    expect(rulesAndFills([], rect(0, 0, 50, 2), filled, 0, 8, black).rules).toHaveLength(1);
  });

  it.each([
    [0, [10, 20], [0, 0]],
    [1, [10, 20], [0, 100]],
    [2, [10, 20], [100, 180]],
    [3, [10, 20], [180, 0]],
  ])('turns a page box by %i quarter turns and back', (turns, [x, y], expected) => {
    const t = new PageTransform({ left: 10, bottom: 20, right: 110, top: 200 }, turns);
    expect(t.apply(x, y).map((v) => v + 0)).toEqual(expected);
    const [dx, dy] = t.apply(50, 60);
    expect(t.invert(dx, dy)).toEqual([50, 60]);
    expect([t.displayWidth, t.displayHeight]).toEqual(turns % 2 ? [180, 100] : [100, 180]);
  });
});
