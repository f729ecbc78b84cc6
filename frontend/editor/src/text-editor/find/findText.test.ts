// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { findMatches, replaceMatches, type FindOptions } from './findText';

const plain: FindOptions = { matchCase: false, wholeWord: false, ignoreAccents: false };

describe('finding text', () => {
  it.each<[string, string, string, Partial<FindOptions>, [number, number][]]>([
    ['case folded by default', 'Art and art', 'ART', {}, [[0, 3], [8, 11]]],
    ['match case', 'Art and art', 'art', { matchCase: true }, [[8, 11]]],
    ['whole word skips parts of words', 'art part artist art_x art.', 'art', { wholeWord: true }, [[0, 3], [22, 25]]],
    ['without whole word parts match', 'part', 'art', {}, [[1, 4]]],
    ['accents ignored', 'Résumé or resume', 'resume', { ignoreAccents: true }, [[0, 6], [10, 16]]],
    ['accents kept', 'Résumé or resume', 'resume', {}, [[10, 16]]],
    ['matches do not overlap', 'aaaa', 'aa', {}, [[0, 2], [2, 4]]],
    ['empty query finds nothing', 'text', '', {}, []],
  ])('%s', (_name, text, query, options, expected) => {
    expect(findMatches(text, query, { ...plain, ...options })).toEqual(expected);
  });

  it('replaces every match in a run, keeping the rest', () => {
    expect(replaceMatches('Draft: draft report', 'draft', 'final', plain)).toBe('final: final report');
    expect(replaceMatches('nothing here', 'draft', 'final', plain)).toBeNull();
  });
});
