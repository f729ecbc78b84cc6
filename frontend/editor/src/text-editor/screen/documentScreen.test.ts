import { describe, expect, it } from 'vitest';
import type { EditorStore } from '../store/editorStore';
import { GuidesStore } from '../store/selectionStore';
import { startMoveDrag } from './dragMove';
import { widthRatioAccepted } from '../emission/emitText';
import type { Guide } from '../store/selectionStore';
import { fontsList, fontsSummary, isStandardFontName, type FontUse } from './fontsList';
import { snapToGuides } from './guides';
import { rulerSteps, rulerTicks } from './rulerTicks';
import { parseSpellcheck, spellcheckLanguage } from './spellcheck';
import { breakLines, sameButBreaks } from './wrapTyping';

describe('ruler steps', () => {
  it.each([
    // page length, px per point, minor, major, decimals
    [612, 1.5, 5, 50, 0],
    [612, 1, 10, 50, 0],
    [612, 0.25, 50, 200, 0],
    [612, 4, 2, 20, 0],
    [10, 100, 0.1, 0.5, 1],
    [1, 1000, 0.01, 0.05, 2],
    // The smallest step there is.
    [0.01, 200_000, 0.001, 0.001, 3],
    // A very long page: the minor step is at least 1/4000 of it whatever the zoom.
    [100_000, 100, 50, 50, 0],
    // Nothing is wide enough: the largest step.
    [612, 1e-9, 5_000_000, 5_000_000, 0],
  ])('%s pt at %s px/pt: minor %s, major %s, %s decimals', (length, px, minor, major, decimals) => {
    expect(rulerSteps(length, px)).toEqual({ minor, major, decimals });
  });

  it('labels the major ticks with the decimals of the major step', () => {
    const ticks = rulerTicks(1, 500);
    expect(ticks.filter((t) => t.major).map((t) => t.label)).toEqual(['0.0', '0.1', '0.2', '0.3', '0.4', '0.5', '0.6', '0.7', '0.8', '0.9', '1.0']);
    expect(ticks.length).toBe(51);
    expect(ticks.filter((t) => !t.major).every((t) => t.label === null)).toBe(true);
  });
});

describe('standard font names', () => {
  it.each([
    ['Helvetica', true],
    ['Helvetica-BoldOblique', true],
    ['Symbol', true],
    ['Arial,BoldItalic', true],
    ['ArialMT', true],
    ['ABCDEF+Arial-BoldMT', true],
    ['TimesNewRomanPS-BoldItalicMT', true],
    ['Times Roman', true],
    ['CourierNewPSMT', true],
    ['Courier-Oblique', true],
    ['HelveticaNeue', false],
    ['Helvetica-Light', false],
    ['Arial-Black', false],
    ['ArialNarrow-Bold', false],
    ['Arial Rounded MT Bold', false],
    ['Helvetica-Condensed', false],
    ['Times-Semibold', false],
    ['Calibri', false],
    ['Arimo', false],
    ['', false],
  ])('%s: %s', (name, standard) => {
    expect(isStandardFontName(name)).toBe(standard);
  });
});

describe('fonts list', () => {
  it('keeps one entry per name and status, sorted, with its pages and every letter any page lacks', () => {
    const uses: FontUse[] = [
      { name: 'Calibri', status: 'subset', page: 2, missing: ['q', 'Z'] },
      { name: 'Calibri', status: 'subset', page: 1, missing: ['Z'] },
      { name: 'Arial', status: 'standard', page: 3, missing: [] },
      { name: 'Calibri', status: 'embedded', page: 3, missing: null },
      { name: 'Calibri', status: 'subset', page: 2, missing: [] },
      { name: 'Arial', status: 'standard', page: 1, missing: [] },
    ];
    expect(fontsList(uses)).toEqual([
      { name: 'Arial', status: 'standard', pages: [1, 3], missing: [] },
      { name: 'Calibri', status: 'embedded', pages: [3], missing: null },
      { name: 'Calibri', status: 'subset', pages: [1, 2], missing: ['Z', 'q'] },
    ]);
  });

  it.each([
    ['no fonts', [], { kind: 'all' }],
    ['complete fonts', [{ name: 'A', status: 'subset', page: 1, missing: [] }], { kind: 'all' }],
    ['an unreadable font', [{ name: 'A', status: 'embedded', page: 1, missing: null }], { kind: 'embedded' }],
    [
      'gaps win over unreadable fonts',
      [
        { name: 'A', status: 'embedded', page: 1, missing: null },
        { name: 'B', status: 'subset', page: 1, missing: ['x'] },
        { name: 'C', status: 'subset', page: 2, missing: ['7'] },
      ],
      { kind: 'gaps', count: 2 },
    ],
  ] as [string, FontUse[], unknown][])('summary with %s', (_, uses, summary) => {
    expect(fontsSummary(fontsList(uses))).toEqual(summary);
  });
});

describe('spell-check preference', () => {
  it.each([
    [null, false, 'auto'],
    ['not json', false, 'auto'],
    ['"de"', false, 'auto'],
    ['[true]', false, 'auto'],
    ['{"enabled":true,"lang":"de"}', true, 'de'],
    ['{"enabled":"yes","lang":"en-GB"}', false, 'en-GB'],
    ['{"enabled":true}', true, 'auto'],
    ['{"lang":"de-CH-1996"}', false, 'de-CH-1996'],
    ['{"lang":"zh-Hant-TW"}', false, 'zh-Hant-TW'],
    ['{"lang":"x"}', false, 'auto'],
    ['{"lang":"abcdefghi"}', false, 'auto'],
    ['{"lang":"de_DE"}', false, 'auto'],
    ['{"lang":"de-"}', false, 'auto'],
    ['{"lang":"en-US\\n"}', false, 'auto'],
    ['{"lang":"en-abcdefghi"}', false, 'auto'],
    ['{"lang":42}', false, 'auto'],
  ])('%s reads as enabled %s, language %s', (raw, enabled, lang) => {
    expect(parseSpellcheck(raw)).toEqual({ enabled, lang });
  });

  it('checks in the interface language when set to automatic', () => {
    expect(spellcheckLanguage({ enabled: true, lang: 'auto' }, 'fr-FR')).toBe('fr-FR');
    expect(spellcheckLanguage({ enabled: true, lang: 'de' }, 'fr-FR')).toBe('de');
  });
});

describe('snapping to guides', () => {
  const guides: Guide[] = [
    { id: 'guide-000002', axis: 'x', position: 104 },
    { id: 'guide-000001', axis: 'x', position: 100 },
    { id: 'guide-000003', axis: 'y', position: 50 },
  ];
  it.each([
    ['left edge to the nearest guide', { left: 98, top: 0, width: 20, height: 5 }, { dx: 2, dy: 0 }],
    ['centre to a guide', { left: 89, top: 0, width: 20, height: 5 }, { dx: 1, dy: 0 }],
    ['right edge to a guide', { left: 75, top: 0, width: 30, height: 5 }, { dx: -1, dy: 0 }],
    ['a tie goes to the smaller id', { left: 102, top: 0, width: 10, height: 5 }, { dx: -2, dy: 0 }],
    ['both axes', { left: 97.5, top: 48, width: 20, height: 10 }, { dx: 2.5, dy: 2 }],
    ['nothing near', { left: 150, top: 200, width: 20, height: 10 }, { dx: 0, dy: 0 }],
    ['just outside the distance', { left: 96.9, top: 0, width: 0.05, height: 0.05 }, { dx: 0, dy: 0 }],
  ])('%s', (_, box, shift) => {
    const got = snapToGuides(box, guides, 3);
    expect(got.dx).toBeCloseTo(shift.dx, 6);
    expect(got.dy).toBeCloseTo(shift.dy, 6);
  });
});

describe('dragging an object', () => {
  // Page at the window's origin, shown at 2 px a point; an upright guide at x = 100 pt. The object's box
  // starts at (40, 40) pt, 20 x 10 pt. Pointer positions are screen pixels.
  const scale = 2;
  const drag = (slop: number, path: [number, number][]) => {
    const guides = new GuidesStore();
    guides.add(0, 'x', 100);
    const holder = document.createElement('div');
    holder.getBoundingClientRect = () => new DOMRect(0, 0, 1000, 1000);
    const moves: [number, number][] = [];
    let dropped: [number, number, boolean] | null = null;
    startMoveDrag({ clientX: 100, clientY: 100 }, { holder, store: { guides } as unknown as EditorStore, pageIndex: 0, scale }, { left: 40, top: 40, width: 20, height: 10 }, {
      slop,
      onMove: (dx, dy) => moves.push([dx, dy]),
      onDrop: (dx, dy, moved) => (dropped = [dx, dy, moved]),
    });
    const [last, ...before] = [...path].reverse();
    for (const [x, y] of before.reverse()) window.dispatchEvent(new MouseEvent('pointermove', { clientX: x, clientY: y }));
    window.dispatchEvent(new MouseEvent('pointerup', { clientX: last[0], clientY: last[1] }));
    return { moves, dropped };
  };

  it.each([
    ['a press that stays within the slop is a click', 3, [[101, 101], [101, 100]], 0, [0, 0, false]],
    ['a drag away from guides follows the pointer', 3, [[110, 100], [140, 120]], 1, [20, 10, true]],
    // Left edge 40 + 56 = 96 pt, centre 106 pt: the left edge is 4 pt (8 px) from the guide, the
    // centre 6 pt; neither snaps. At 58 pt the left edge is 2 pt (4 px) from it and snaps.
    ['a drop near a guide snaps onto it', 3, [[150, 100], [216, 100]], 1, [60, 0, true]],
    ['a drop just outside the snap distance does not', 3, [[150, 100], [212, 100]], 1, [56, 0, true]],
    ['without a slop the smallest move counts', 0, [[101, 100]], 0, [0.5, 0, true]],
  ] as [string, number, [number, number][], number, [number, number, boolean]][])('%s', (_, slop, path, moveCount, expected) => {
    const { moves, dropped } = drag(slop, path);
    expect(moves.length).toBe(moveCount);
    expect(dropped![0]).toBeCloseTo(expected[0], 6);
    expect(dropped![1]).toBeCloseTo(expected[1], 6);
    expect(dropped![2]).toBe(expected[2]);
  });
});

describe('typing and wrapping', () => {
  it.each([
    ['a b c', 'a\nb c', true],
    ['a b', 'a bc', false],
    ['ab', 'a\n', false],
    ['a b', 'a b', true],
  ])('%j and %j differ only in breaks: %s', (a, b, same) => {
    expect(sameButBreaks(a, b)).toBe(same);
  });

  it.each([
    ['one two three', 7, 'one two\nthree'],
    ['one two three', 100, 'one two three'],
    ['a b c d', 3, 'a b\nc d'],
    ['one two\nthree four five', 9, 'one two\nthree\nfour five'],
    ['averyverylongword next', 5, 'averyverylongword\nnext'],
    ['a bbbbbbbbbb c', 3, 'a\nbbbbbbbbbb\nc'],
    ['', 5, ''],
  ])('%j broken at width %s: %j', (text, max, broken) => {
    // One unit a character.
    expect(breakLines(text, (s) => s.length, max)).toBe(broken);
  });

  it.each([
    [60, 100, true],
    [59.9, 100, false],
    [170, 100, true],
    [170.1, 100, false],
    [10, 0, false],
  ])('drawn %s against expected %s accepted: %s', (drawn, expected, ok) => {
    expect(widthRatioAccepted(drawn, expected)).toBe(ok);
  });
});
