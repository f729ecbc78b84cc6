// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { findFoldRegions, findMatches, scriptFileName, tokenizeScript } from './scriptText';

const kinds = (text: string) => tokenizeScript(text).map((line) => line.map((t) => `${t.type}:${t.text}`));

describe('script text', () => {
  it('tokenizes keywords, numbers, strings and comments line by line', () => {
    expect(kinds('var x = 0x1F; // done\n/* a\nb */ return "s\\"q" + `t`')).toEqual([
      ['kw:var', 'plain: ', 'plain:x', 'plain: = ', 'num:0x1F', 'plain:; ', 'com:// done'],
      ['com:/* a'],
      ['com:b */', 'plain: ', 'kw:return', 'plain: ', 'str:"s\\"q"', 'plain: + ', 'str:`t`'],
    ]);
  });

  it.each([
    ['a brace in a string or comment does not close a region', 'function f() {\n  s = "}";\n  // }\n}', [{ start: 0, end: 3 }]],
    ['nested regions', 'if (a) {\n  if (b) {\n    c();\n  }\n}', [{ start: 0, end: 4 }, { start: 1, end: 3 }]],
    ['braces on one line make no region', 'var o = { a: 1 };', []],
    ['an escaped quote keeps the string open', "x = '\\'{';\ny {\n}", [{ start: 1, end: 2 }]],
  ])('folds: %s', (_name, text, regions) => expect(findFoldRegions(text)).toEqual(regions));

  it('finds every case-insensitive match, overlapping ones too', () => {
    const lines = tokenizeScript('var a; VAR b; var c\nno match\naaa');
    expect(findMatches(lines, 'var')).toEqual([
      { line: 0, start: 0, end: 3 },
      { line: 0, start: 7, end: 10 },
      { line: 0, start: 14, end: 17 },
    ]);
    expect(findMatches(lines, 'aa')).toEqual([
      { line: 2, start: 0, end: 2 },
      { line: 2, start: 1, end: 3 },
    ]);
    expect(findMatches(lines, '')).toEqual([]);
  });

  it.each([
    ['report.final.pdf', 'report.final.js'],
    ['plain', 'plain.js'],
    ['.pdf', 'extracted.js'],
  ])('the download of %s is %s', (input, name) => expect(scriptFileName(input)).toBe(name));
});
