// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  PAGE_SELECTION_ERRORS,
  PageSelectionParser,
  isValidServerPageList,
  resolvePageSelection,
  resolvePageSelectionWithWarning,
} from './pageSelection';

const parse = (text: string, pages: number) => [...new PageSelectionParser(text, pages).parse()].sort((a, b) => a - b);

describe('page-selection grammar', () => {
  it.each([
    ['1-20 & odd & !5-7', 30, [1, 3, 9, 11, 13, 15, 17, 19]],
    ['1,3&2-4', 10, [1, 3]], // AND binds tighter than the comma
    ['(1,3)&2-4', 10, [3]],
    ['!(1-3)', 5, [4, 5]],
    ['not 1', 1, []],
    ['!1 & 2-3', 4, [2, 3]], // NOT binds tighter than AND
    ['!!2', 3, [2]],
    ['10-5', 12, [5, 6, 7, 8, 9, 10]],
    ['0-3', 10, [1, 2, 3]],
    ['4-99', 6, [4, 5, 6]],
    ['7', 5, []],
    ['0', 5, []],
    ['3n', 10, [3, 6, 9]],
    ['3*n', 10, [3, 6, 9]],
    ['4n+1', 10, [1, 5, 9]],
    ['2n-1', 6, [1, 3, 5]],
    ['2N - 5', 6, [1, 3, 5]],
    ['0n+2', 10, []],
    ['1n-100000000000', 3, [1, 2, 3]],
    ['even', 5, [2, 4]],
    ['odd', 5, [1, 3, 5]],
    ['all', 3, [1, 2, 3]],
    ['EVEN Or 1', 5, [1, 2, 4]],
    ['1 | 2 or 3 AND 3', 5, [1, 2, 3]],
    ['odd and not 1', 5, [3, 5]],
    ['  ( 2 , 4 )  ', 5, [2, 4]],
  ])('%s over %i pages', (text, pages, expected) => {
    expect(parse(text, pages)).toEqual(expected);
  });

  it.each([
    ['n', PAGE_SELECTION_ERRORS.primary],
    ['1-3,x', PAGE_SELECTION_ERRORS.primary],
    ['', PAGE_SELECTION_ERRORS.primary],
    ['1 2', PAGE_SELECTION_ERRORS.trailing],
    ['oddity', PAGE_SELECTION_ERRORS.primary],
    ['1 orx 2', PAGE_SELECTION_ERRORS.trailing],
    ['(1,2', PAGE_SELECTION_ERRORS.closeParen],
    ['1-', PAGE_SELECTION_ERRORS.number],
    ['2n+', PAGE_SELECTION_ERRORS.number],
    ['1 &', PAGE_SELECTION_ERRORS.primary],
    ['('.repeat(5000) + '1' + ')'.repeat(5000), PAGE_SELECTION_ERRORS.primary],
  ])('%j fails with %s', (text, message) => {
    expect(() => new PageSelectionParser(text, 10).parse()).toThrow(message);
  });
});

describe('resolving with the plain-list fallback', () => {
  it.each([
    ['1-3,x', 10, [1, 2, 3], "Malformed expression at: 'x'. Falling back to CSV interpretation."],
    ['n', 10, [], "Malformed expression at: 'n'. Falling back to CSV interpretation."],
    ['5 - 2, 9, , 40, 2n+', 10, [2, 3, 4, 5, 9], "Malformed expression at: '2n+'. Falling back to CSV interpretation."],
    ['(1,2', 10, [2], "Malformed expression at: '(1'. Falling back to CSV interpretation."],
    ['1 2', 10, [], "Malformed expression at: '1 2'. Falling back to CSV interpretation."],
    ['1,2', 10, [1, 2], undefined],
  ])('%j over %i pages', (text, pages, expected, warning) => {
    const result = resolvePageSelectionWithWarning(text, pages);
    expect(result.pages).toEqual(expected);
    expect(result.warning).toBe(warning);
    expect(resolvePageSelection(text, pages)).toEqual(expected);
  });

  it('gives nothing for no pages or a blank text, and rounds the page count down', () => {
    expect(resolvePageSelectionWithWarning('all', 0)).toEqual({ pages: [] });
    expect(resolvePageSelectionWithWarning('all', -3)).toEqual({ pages: [] });
    expect(resolvePageSelectionWithWarning('   ', 9)).toEqual({ pages: [] });
    expect(resolvePageSelection('all', 3.9)).toEqual([1, 2, 3]);
  });

  it('never throws and keeps results within the pages, for random input (seeded)', () => {
    let seed = 0x2f6e2b1;
    const random = () => {
      seed = (seed * 1103515245 + 12345) & 0x7fffffff;
      return seed / 0x80000000;
    };
    const alphabet = ['1', '2', '9', '0', '-', '+', '*', ',', '|', '&', '!', '(', ')', ' ', 'n', 'N', 'odd', 'even', 'all', 'and', 'or', 'not', 'x', '\t', 'é', '99999999999999999999'];
    const known = new Set<string>(Object.values(PAGE_SELECTION_ERRORS));
    for (let round = 0; round < 3000; round += 1) {
      const length = Math.floor(random() * 24);
      let text = '';
      for (let i = 0; i < length; i += 1) text += alphabet[Math.floor(random() * alphabet.length)];
      const pages = Math.floor(random() * 40) - 2;
      const result = resolvePageSelectionWithWarning(text, pages);
      expect(result.pages.every((p, i) => Number.isInteger(p) && p >= 1 && p <= pages && (i === 0 || p > result.pages[i - 1]))).toBe(true);
      try {
        new PageSelectionParser(text, pages).parse();
      } catch (error) {
        expect(known.has((error as Error).message)).toBe(true);
      }
    }
  });
});

describe('page lists the server resolves', () => {
  it.each([
    ['1,3-5,7-', true],
    ['all', true],
    ['ALL', true],
    ['2n+1', true],
    [' 1 , 2 ', true],
    ['(n+1)/2', true],
    ['', false],
    ['   ', false],
    ['0', false],
    ['01', false],
    ['1,,2', false],
    ['1,', false],
    ['odd', false],
    ['1-2-3', false],
    ['3x', false],
  ])('%j is %s', (text, valid) => {
    expect(isValidServerPageList(text)).toBe(valid);
  });
});
