// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { extractFromPages, glyphShare, joinToken, normalizeText, padBox, PARAGRAPH_MARKER, tokenize, type RawPage, type RawTextItem } from './textExtraction';

describe('tokens and texts', () => {
  it.each([
    ['don\u2019t', ['don', "'", 't']],
    ['café 42x', ['caf', 'é', '42x']],
    ['a\u00ADb  c', ['a', 'b', 'c']],
    ['\u201CHi\u201D \u2014 ok', ['"', 'Hi', '"', '-', 'ok']],
    ['\uFB01ne', ['fi', 'ne']],
    ['   ', []],
  ])('%j gives %j', (raw, expected) => {
    expect(tokenize(raw).map((t) => t.text)).toEqual(expected);
  });

  it('normalises quotes, dashes, spaces and invisible characters', () => {
    expect(normalizeText(' \u2018a\u2019\u00A0\u2013\u200Bb\u202A  c ')).toBe("'a' -b c");
  });

  it.each([
    ['', 'Hello', 'Hello'],
    ['Hello', 'world', 'Hello world'],
    ['end', '.', 'end.'],
    ['it', "'s", "it's"],
    ['(a', ')', '(a)'],
    ['say', "'", "say'"],
    ['a', '-', 'a -'],
  ])('%j + %j = %j', (text, token, expected) => {
    expect(joinToken(text, token)).toBe(expected);
  });
});

describe('boxes', () => {
  it.each([
    [undefined, undefined, 1],
    [0.5, -0.1, 0.8],
    [0.8, 0, 0.8],
    [0.6, -0.05, 0.75],
    [1.5, -0.9, 1],
  ])('glyph share for ascent %s, descent %s is %s', (ascent, descent, expected) => {
    expect(glyphShare(ascent, descent)).toBeCloseTo(expected);
  });

  it('pads a word, widens a hairline and clips at the page edge', () => {
    const word = padBox({ left: 0.5, top: 0.5, width: 0.1, height: 0.02 })!;
    expect(word.left).toBeCloseTo(0.488);
    expect(word.width).toBeCloseTo(0.124);
    expect(word.top).toBeCloseTo(0.4964);
    const hairline = padBox({ left: 0.5, top: 0.5, width: 0, height: 0.01 })!;
    expect(hairline.width).toBeCloseTo(0.004);
    expect(hairline.left + hairline.width / 2).toBeCloseTo(0.5);
    const edge = padBox({ left: 0, top: 0.99, width: 0.1, height: 0.01 })!;
    expect(edge.left).toBe(0);
    expect(edge.top + edge.height).toBe(1);
  });
});

// A 200 × 100 page; PDF y grows upwards, so viewport y is 100 − y.
const page = (items: Partial<RawTextItem>[]): RawPage => ({
  width: 200,
  height: 100,
  styles: { F1: { fontFamily: 'serif', ascent: 0.8, descent: -0.2 } },
  toViewport: (x, y) => [x, 100 - y],
  items: items.map((item) => ({ str: '', transform: [10, 0, 0, 10, 0, 0], width: 0, height: 10, fontName: 'F1', ...item })),
});
// Every character is 5 units wide, so a token's box follows from its character positions.
const fixedWidth = (_font: string, text: string) => [...text].length * 5;

describe('extraction', () => {
  it('places each token on the page and splits paragraphs at line ends', () => {
    const doc = extractFromPages(
      [page([{ str: 'Hello world', transform: [10, 0, 0, 10, 20, 80], width: 110, hasEOL: true }, { str: 'Next', transform: [10, 0, 0, 10, 20, 60], width: 40 }])],
      fixedWidth,
    );
    expect(doc.tokens).toEqual(['Hello', 'world', PARAGRAPH_MARKER, 'Next', PARAGRAPH_MARKER]);
    expect(doc.metadata.map((m) => [m.page, m.paragraph])).toEqual([[1, 1], [1, 1], [1, 1], [1, 2], [1, 2]]);
    expect(doc.paragraphs).toEqual([
      { page: 1, paragraph: 1, text: 'Hello world' },
      { page: 1, paragraph: 2, text: 'Next' },
    ]);
    expect(doc.pageSizes).toEqual([{ width: 200, height: 100 }]);
    // "world" covers characters 6..11 of 11, i.e. x 80..130 before padding, on the line from y 10 to 20.
    const world = doc.metadata[1].bbox!;
    const rawLeft = 80 / 200;
    const rawWidth = 50 / 200;
    expect(world.left).toBeCloseTo(rawLeft - rawWidth * 0.12);
    expect(world.width).toBeCloseTo(rawWidth * 1.24);
    expect(world.top + world.height / 2).toBeCloseTo(0.15);
    expect(doc.metadata[2].bbox).toBeNull();
  });

  it('gives an empty page no tokens and no marker, and numbers pages from 1', () => {
    const doc = extractFromPages([page([]), page([{ str: 'x', transform: [10, 0, 0, 10, 0, 50], width: 5 }])], fixedWidth);
    expect(doc.tokens).toEqual(['x', PARAGRAPH_MARKER]);
    expect(doc.metadata[0]).toMatchObject({ page: 2, paragraph: 1 });
    expect(doc.pageSizes).toHaveLength(2);
  });

  it('starts a new paragraph for an item far below the previous one', () => {
    const doc = extractFromPages(
      [page([{ str: 'top', transform: [10, 0, 0, 10, 20, 90], width: 30 }, { str: 'far', transform: [10, 0, 0, 10, 20, 40], width: 30 }])],
      fixedWidth,
    );
    expect(doc.paragraphs.map((p) => p.text)).toEqual(['top', 'far']);
  });

  it('falls back to fixed advances where the canvas measures nothing', () => {
    const doc = extractFromPages([page([{ str: 'ab cd', transform: [10, 0, 0, 10, 0, 50], width: 100 }])], () => 0);
    // Advances 1, 1, 0.33, 1, 1: "cd" starts at 2.33 of 4.33.
    const cd = doc.metadata[1].bbox!;
    const start = (2.33 / 4.33) * 100;
    const width = 100 - start;
    expect(cd.left * 200).toBeCloseTo(start - width * 0.12, 1);
  });
});
