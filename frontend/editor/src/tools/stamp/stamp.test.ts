// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { DEFAULT_PAGE_SIZE, firstStampPage, formatStampDate, previewStampText, stampBox, type StampBoxInput } from './stampText';

const now = new Date(2024, 2, 5, 14, 7, 9);

describe('stamp text variables in the preview', () => {
  it.each<[string, string | null, string]>([
    ['Page @page_number of @total_pages', 'report.pdf', 'Page ? of ?'],
    ['@page_count|@page', null, '?|?'],
    ['@filename_full / @filename', 'my.report.pdf', 'my.report.pdf / my.report'],
    ['@filename', null, 'sample-document'],
    ['@filename_full', null, 'sample-document.pdf'],
    ['@date @time', null, '2024-03-05 14:07:09'],
    ['@datetime', null, '2024-03-05 14:07:09'],
    ['@year-@month-@day', null, '2024-03-05'],
    ['@date{dd MMM yyyy} @date{MMMM yy hh:mm:ss}', null, '05 Mar 2024 March 24 02:07:09'],
    ['@date{dd/MM/yyyy HH:mm}', null, '05/03/2024 14:07'],
    ['@uuid @author @title @subject', null, '???????? ? ? ?'],
    ['mail@@example @@page', null, 'mail@example @page'],
    ['a\\nb', null, 'a\nb'],
    ['@unknown stays', null, '@unknown stays'],
    // a value is never read again as a variable
    ['@filename', '@page.pdf', '@page'],
  ])('%s with %s', (template, file, expected) => {
    expect(previewStampText(template, file, now)).toBe(expected);
  });

  it('reads only the stamp format letters', () => {
    expect(formatStampDate('yyyy-MM-dd (q) HH', now)).toBe('2024-03-05 (q) 14');
  });
});

describe('preview placement', () => {
  const base: StampBoxInput = {
    page: DEFAULT_PAGE_SIZE,
    position: 5,
    margin: 'medium',
    fontSize: 40,
    alphabet: 'roman',
    textWidth: 200,
    imageAspect: 1,
    overrideX: -1,
    overrideY: -1,
  };
  const margin = ((595.28 + 841.89) / 2) * 0.035;
  const h = 40 / 1.18;
  const w = 200 * 0.9;
  const cap = h * 0.7;

  it.each<[string, Partial<StampBoxInput>, { x: number; y: number }]>([
    ['top left', { position: 1 }, { x: margin, y: 841.89 - cap - margin }],
    ['centre', { position: 5 }, { x: (595.28 - w) / 2, y: (841.89 - cap) / 2 }],
    ['bottom right', { position: 9 }, { x: 595.28 - w - margin, y: margin }],
    ['bottom centre, large margin', { position: 8, margin: 'large' }, { x: (595.28 - w) / 2, y: ((595.28 + 841.89) / 2) * 0.05 }],
    ['dragged', { overrideX: 10, overrideY: 20 }, { x: 10, y: 20 }],
    ['one override alone is not used', { overrideX: 10 }, { x: (595.28 - w) / 2, y: (841.89 - cap) / 2 }],
    ['kept inside the page', { overrideX: 590, overrideY: 900 }, { x: 595.28 - w, y: 841.89 - h }],
  ])('%s', (_label, change, expected) => {
    const box = stampBox({ ...base, ...change });
    expect(box.x).toBeCloseTo(expected.x, 3);
    expect(box.y).toBeCloseTo(expected.y, 3);
  });

  it('an image is as high as the size and as wide as its aspect says', () => {
    const box = stampBox({ ...base, textWidth: null, imageAspect: 2, fontSize: 50, position: 1 });
    expect([box.width, box.height]).toEqual([100, 50]);
    expect(box.y).toBeCloseTo(841.89 - 50 - margin, 3);
  });

  it.each([
    ['3,5', 3],
    ['2-4', 2],
    [' 7 ', 7],
    ['all', 1],
    ['', 1],
  ])('page list %j shows page %i', (list, page) => expect(firstStampPage(list)).toBe(page));
});
