// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  backgroundRange,
  clearBackground,
  findInkBoundsIn,
  fitSignatureBox,
  initialsOf,
  quarterTurnSize,
  recolour,
  scaleFactor,
  svgRasterSize,
  trimBox,
  type Pixels,
} from './pixels';

type RGBA = [number, number, number, number];
const WHITE: RGBA = [255, 255, 255, 255];
const INK: RGBA = [20, 20, 20, 255];
const CLEAR: RGBA = [0, 0, 0, 0];

/** A small image from rows of characters: "#" ink, "." white paper, " " transparent, "~" faint (alpha 8). */
function image(rows: string[]): Pixels {
  const height = rows.length;
  const width = rows[0].length;
  const data = new Uint8ClampedArray(width * height * 4);
  rows.forEach((row, y) =>
    [...row].forEach((c, x) => {
      const px: RGBA = c === '#' ? INK : c === '.' ? WHITE : c === '~' ? [0, 0, 0, 8] : CLEAR;
      data.set(px, (y * width + x) * 4);
    }),
  );
  return { data, width, height };
}

describe('ink bounds and trimming', () => {
  it.each([
    ['ink on transparency', ['     ', '  #  ', ' ### ', '     '], {}, { top: 1, bottom: 2, left: 1, right: 3 }],
    ['faint pixels (alpha 8) are not ink', ['~~~~~', '  #  ', '~~~~~'], {}, { top: 1, bottom: 1, left: 2, right: 2 }],
    ['white paper is ink unless it counts as paper', ['.....', '..#..', '.....'], {}, { top: 0, bottom: 2, left: 0, right: 4 }],
    ['pale paper counts as empty when asked', ['.....', '..#..', '.....'], { treatPaperAsEmpty: true }, { top: 1, bottom: 1, left: 2, right: 2 }],
    ['rows and columns below the minimum are empty', ['#    ', '     ', ' ### ', ' ### ', ' ### '], { minInkPerLine: 3 }, { top: 2, bottom: 4, left: 1, right: 3 }],
    ['no ink at all', ['.....', '.....'], { treatPaperAsEmpty: true }, null],
  ])('%s', (_name, rows, options, expected) => {
    expect(findInkBoundsIn(image(rows), options)).toEqual(expected);
  });

  it('a trim keeps the padding around the ink and stays inside the image', () => {
    const p = image(['      ', ' #    ', '      ', '      ']);
    expect(trimBox(p, { padding: 2 })).toEqual({ x: 0, y: 0, width: 4, height: 4 });
    expect(trimBox(image(['   ']), { padding: 2 })).toBeNull();
  });
});

/** A 12 × 12 white sheet with one ink pixel at (6, 6). */
const sheet = () => image(Array.from({ length: 12 }, (_, y) => (y === 6 ? '......#.....' : '............')));

describe('background removal and recolouring', () => {
  it('the corner colour gives the range, clipped to 0..255', () => {
    // The corner squares (5 × 5) of a 12 × 12 sheet hold only paper.
    const p = sheet();
    expect(backgroundRange(p, { autoDetectCorner: true, tolerance: 15 })).toEqual({ lower: [240, 240, 240], upper: [255, 255, 255] });
    expect(backgroundRange(p, {})).toEqual({ lower: [200, 200, 200], upper: [255, 255, 255] });
  });

  it('pixels in the range become transparent, ink stays; recolouring keeps each alpha', () => {
    const p = sheet();
    clearBackground(p, backgroundRange(p, { autoDetectCorner: true, tolerance: 15 }));
    expect(findInkBoundsIn(p)).toEqual({ top: 6, bottom: 6, left: 6, right: 6 });
    recolour(p, [29, 78, 216]);
    const centre = (6 * 12 + 6) * 4;
    expect([...p.data.slice(centre, centre + 4)]).toEqual([29, 78, 216, 255]);
    expect(p.data[3]).toBe(0);
  });

  it('an all-white upload leaves no ink once its background is gone', () => {
    const p = image(['....', '....']);
    clearBackground(p, backgroundRange(p, { autoDetectCorner: true, tolerance: 15 }));
    expect(findInkBoundsIn(p)).toBeNull();
  });
});

describe('sizes', () => {
  it.each([
    [300, 100, -1, { turns: 3, width: 100, height: 300 }],
    [300, 100, 2, { turns: 2, width: 300, height: 100 }],
    [300, 100, 5, { turns: 1, width: 100, height: 300 }],
  ])('%i × %i turned %i quarters', (w, h, n, expected) => expect(quarterTurnSize(w, h, n)).toEqual(expected));

  it.each([
    [360, 60, { width: 180, height: 30 }],
    [90, 90, { width: 60, height: 60 }],
    [0, 0, { width: 60, height: 60 }],
  ])('fitSignatureBox(%i, %i)', (w, h, expected) => expect(fitSignatureBox(w, h)).toEqual(expected));

  it('uploads are only ever scaled down', () => {
    expect(scaleFactor(2400, 600, 1200)).toBe(0.5);
    expect(scaleFactor(800, 600, 1200)).toBe(1);
  });

  it.each([
    ['<svg viewBox="0 0 4000 1000"></svg>', { width: 2048, height: 512 }],
    ['<svg width="300" height="120" viewBox="0 0 10 10"></svg>', { width: 300, height: 120 }],
    ['<svg width="0" height="50"></svg>', { width: 800, height: 600 }],
  ])('an SVG %s is drawn at its size', (svg, expected) => expect(svgRasterSize(svg)).toEqual(expected));
});

describe('initials', () => {
  it.each([
    ['  ada   king  lovelace ', 'AL'],
    ['Ada', 'A'],
    ['', ''],
  ])('%j → %j', (name, expected) => expect(initialsOf(name)).toBe(expected));
});
