// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { HighlightToken } from './compareResult';
import { cleanLabel, clampZoom, highlightGroups, mapScroll, mergeBoxes, parsePageJump, pinchZoom, scrollRows } from './compareViewModel';
import { formatChangedPercent, pageLayout, pixelScale, runnerCount, summarizePages, fillPlaceholders, forEachPage } from './pixelCore';

const box = (left: number, top: number, width = 0.05, height = 0.02) => ({ left, top, width, height });
const token = (text: string, hasHighlight: boolean, page = 1, bbox: HighlightToken['bbox'] = box(0.1, 0.1), metaIndex = 0): HighlightToken => ({
  token: text,
  page,
  paragraph: 1,
  bbox,
  hasHighlight,
  metaIndex,
});

describe('highlight groups', () => {
  it('joins consecutive highlighted tokens and merges touching boxes per page', () => {
    const tokens = [
      token('a', false, 1, box(0, 0), 0),
      token('big', true, 1, box(0.1, 0.1), 1),
      token('red', true, 1, box(0.152, 0.1), 2),
      token('dog', true, 2, box(0.1, 0.5), 3),
      token('b', false, 2, box(0.3, 0.5), 4),
      token('cat', true, 2, box(0.5, 0.5), 5),
      token('nobox', true, 2, null, 6),
    ];
    const groups = highlightGroups(tokens, 'comparison');
    expect(groups.map((g) => [g.id, g.label, g.page])).toEqual([
      ['comparison-group-t1-t3', 'big red dog', 1],
      ['comparison-group-t5-t5', 'cat', 2],
    ]);
    const rounded = groups[0].rects.map(({ page, box: b }) => ({ page, box: Object.fromEntries(Object.entries(b).map(([k, v]) => [k, Math.round(v * 1e6) / 1e6])) }));
    expect(rounded).toEqual([
      { page: 1, box: { left: 0.1, top: 0.1, width: 0.102, height: 0.02 } },
      { page: 2, box: box(0.1, 0.5) },
    ]);
  });

  it.each([
    [[box(0, 0), box(0.054, 0)], 1],
    [[box(0, 0), box(0.055, 0)], 2],
    [[box(0, 0), box(0.2, 0), box(0.1, 0, 0.1)], 2],
    [[box(0, 0), box(0.2, 0), box(0.05, 0, 0.15)], 1],
  ])('merges %j into %i rectangle(s)', (boxes, count) => {
    expect(mergeBoxes(boxes)).toHaveLength(count);
  });
});

describe('change list labels', () => {
  it.each([
    ['new-line', null],
    ['foo new-line bar', 'foo bar'],
    ['a\u200Bb\u0007c', 'a b c'],
    ['\uFB01ne', 'fine'],
    ['   ', null],
    ['!', '!'],
  ])('%j reads %j', (label, expected) => {
    expect(cleanLabel(label)).toBe(expected);
  });
});

describe('page jump, zoom and linked scrolling', () => {
  it.each([
    ['3', 10, 3],
    ['0', 10, 1],
    ['99', 10, 10],
    ['1a2', 10, 10],
    ['', 10, null],
  ])('%j with %i pages jumps to %s', (input, max, expected) => {
    expect(parsePageJump(input, max)).toBe(expected);
  });

  it.each([
    [0.3, 0.5],
    [1.1000000001, 1.1],
    [1e9, 100000],
  ])('zoom %s is kept at %s', (zoom, expected) => {
    expect(clampZoom(zoom)).toBe(expected);
  });

  it('pinch zoom follows the finger distance at 60 %', () => {
    expect(pinchZoom(1, 2)).toBeCloseTo(1.6);
  });

  it('maps a position on one pane to the same page and share on the other', () => {
    // Original pages 100 and 300 high, edited 200 and 300, gap 10.
    const rows = scrollRows([100, 300], [200, 300], 10);
    expect(mapScroll(55, 'base', rows)).toBeCloseTo(105); // half-way down page 1
    expect(mapScroll(110, 'base', rows)).toBeCloseTo(210); // top of page 2
    expect(mapScroll(210 + 155, 'comparison', rows)).toBeCloseTo(110 + 155);
  });
});

describe('pixel comparison figures', () => {
  it.each([
    [0, '0%'],
    [0.00005, '<0.01%'],
    [0.0001, '0.01%'],
    [0.123456, '12.35%'],
  ])('ratio %s reads %s', (ratio, text) => {
    expect(formatChangedPercent(ratio)).toBe(text);
  });

  it.each([
    [20, 0.5],
    [72, 1],
    [150, 150 / 72],
  ])('%i dpi renders at scale %s', (dpi, scale) => {
    expect(pixelScale(dpi)).toBeCloseTo(scale);
  });

  it.each([
    [undefined, 10, 2, 2],
    [undefined, 10, 16, 8],
    [undefined, 10, undefined, 3],
    [undefined, 1, 16, 1],
    [3, 10, 16, 3],
  ])('requested %s with %i pages on %s processors runs %i pages at once', (requested, pages, cores, expected) => {
    expect(runnerCount(requested, pages, cores)).toBe(expected);
  });

  it('centres a landscape and a portrait page on a canvas of the larger sides', () => {
    expect(pageLayout({ width: 842, height: 595 }, { width: 595, height: 842 })).toEqual({
      width: 842,
      height: 842,
      baseOffset: { x: 0, y: 124 },
      comparisonOffset: { x: 124, y: 0 },
      sizeMismatch: true,
    });
    expect(pageLayout(null, { width: 10.4, height: 20.6 })).toMatchObject({ width: 10, height: 21, baseOffset: null, sizeMismatch: false });
  });

  it('totals pages and fills the page-count warning', () => {
    expect(summarizePages([{ diffPixels: 0, totalPixels: 100 }, { diffPixels: 50, totalPixels: 100 }], 7)).toEqual({
      diffPixels: 50,
      totalPixels: 200,
      diffRatio: 0.25,
      pagesWithChanges: 1,
      durationMs: 7,
    });
    expect(fillPlaceholders('{{base}} vs {{comparison}} ({{shared}}) {{other}}', { base: 3, comparison: 5, shared: 3 })).toBe('3 vs 5 (3) {{other}}');
  });

  it('hands every page to exactly one runner and keeps the given number busy', async () => {
    const seen: number[] = [];
    let running = 0;
    let peak = 0;
    await forEachPage(7, 3, async (page) => {
      running++;
      peak = Math.max(peak, running);
      await new Promise((resolve) => setTimeout(resolve, 1));
      seen.push(page);
      running--;
    });
    expect(seen.sort((a, b) => a - b)).toEqual([1, 2, 3, 4, 5, 6, 7]);
    expect(peak).toBe(3);
  });
});
