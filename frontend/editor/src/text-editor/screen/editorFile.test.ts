// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { bitmapScale, clampZoom, clipboardText, fileToEdit, fitZoom, type FileChoice } from './editorFile';

describe('the file the editor opens', () => {
  const all = ['a', 'b', 'c'];
  it.each<[string, Partial<FileChoice>, string | null]>([
    ['the explicitly opened file first', { requested: 'c', selected: ['b'], active: 'a' }, 'c'],
    ['else the first selected of three files', { selected: ['b', 'c'], active: 'a' }, 'b'],
    ['else the active file', { active: 'c' }, 'c'],
    ['a selection of files no longer there is passed over', { selected: ['gone'], active: 'a' }, 'a'],
    ['nothing to choose among several files', {}, null],
    ['the only file', { all: ['solo'] }, 'solo'],
    ['no files', { all: [] }, null],
  ])('%s', (_name, choice, expected) => {
    expect(fileToEdit({ requested: null, selected: [], active: null, all, ...choice })).toBe(expected);
  });
});

describe('zoom and bitmap scale', () => {
  it.each([
    [1.5, 1.5],
    [5, 4],
    [0.1, 0.25],
    [1.234, 1.23],
    [Number.NaN, 1],
  ])('zoom %s is kept at %s', (asked, kept) => {
    expect(clampZoom(asked)).toBe(kept);
  });

  it('multiplies by the device pixel ratio taken between 1 and 3, within 32 megapixels and never below 0.25', () => {
    expect(bitmapScale(1.5, 2, 612, 792)).toBe(3);
    expect(bitmapScale(1, 5, 612, 792)).toBe(3);
    expect(bitmapScale(1, 0.5, 612, 792)).toBe(1);
    const huge = bitmapScale(4, 3, 14400, 14400);
    expect(14400 * 14400 * huge * huge).toBeLessThanOrEqual(32_000_001);
    expect(bitmapScale(0.25, 1, 200_000, 200_000)).toBe(0.25);
  });
});

describe('fitting the page', () => {
  it.each([
    ['width', { width: 1000, height: 500 }, { width: 612, height: 792 }, 1.58],
    ['page', { width: 1000, height: 500 }, { width: 612, height: 792 }, 0.59],
    ['width', { width: 100, height: 100 }, { width: 612, height: 792 }, 0.25],
    ['width', { width: 9000, height: 900 }, { width: 612, height: 792 }, 4],
    ['page', { width: 800, height: 600 }, { width: 0, height: 0 }, 1],
  ] as const)('%s in a %j stage for a %j page is %s', (mode, stage, page, expected) => {
    expect(fitZoom(mode, stage, page)).toBe(expected);
  });

  it('copies runs one per line', () => {
    expect(clipboardText([{ text: 'Alpha' }, { text: 'Beta gamma' }])).toBe('Alpha\nBeta gamma');
  });
});
