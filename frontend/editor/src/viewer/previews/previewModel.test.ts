import { describe, expect, it } from 'vitest';
import { convertsToPdf, HTML_PREVIEW_POLICY, isViewable, lineCount, parseDelimited, prettyJson, previewKind, sandboxedHtml, separatorFor, sortRows } from './previewModel';

describe('preview kinds', () => {
  it.each([
    ['photo.PNG', '', 'image'],
    ['scan', 'image/x-anything', 'image'],
    ['table.tsv', '', 'csv'],
    ['export', 'text/csv', 'csv'],
    ['data.json', '', 'json'],
    ['page.HTM', '', 'html'],
    ['notes.markdown', '', 'markdown'],
    ['readme.txt', '', 'text'],
    ['data.txt', 'application/json', 'json'],
    ['letter.docx', '', 'unknown'],
    ['noextension', '', 'unknown'],
  ])('%s (%s) is previewed as %s', (name, mime, kind) => expect(previewKind(name, mime)).toBe(kind));

  it('knows which files the viewer can show and which convert to PDF', () => {
    expect([isViewable('a.pdf'), isViewable('a.md'), isViewable('a.docx'), isViewable('x', 'application/pdf')]).toEqual([true, true, false, true]);
    expect([convertsToPdf('a.docx'), convertsToPdf('a.md'), convertsToPdf('a.json'), convertsToPdf('a.csv')]).toEqual([true, true, false, false]);
  });
});

describe('delimited text', () => {
  it.each<[string, string, string, string[][]]>([
    ['a quoted separator stays in its cell', 'x,y\n"a,b",c', ',', [['x', 'y'], ['a,b', 'c']]],
    ['a doubled quote is one quote', '"say ""hi""",2', ',', [['say "hi"', '2']]],
    ['line ends inside quotes belong to the field', '"two\nlines",b\r\nc,d', ',', [['two\nlines', 'b'], ['c', 'd']]],
    ['CR alone ends a row', 'a,b\rc,d', ',', [['a', 'b'], ['c', 'd']]],
    ['a final empty line adds no row', 'a,b\nc,d\n', ',', [['a', 'b'], ['c', 'd']]],
    ['a last row of empty fields is dropped', 'a,b\n,', ',', [['a', 'b']]],
    ['tabs separate TSV', 'a\tb,c', '\t', [['a', 'b,c']]],
  ])('%s', (_name, text, separator, rows) => expect(parseDelimited(text, separator)).toEqual(rows));

  it('takes tab for .tsv names and comma otherwise', () => expect([separatorFor('A.TSV'), separatorFor('a.csv')]).toEqual(['\t', ',']));

  it('sorts numbers as numbers, other text by locale, and keeps the input', () => {
    const rows = [['10'], ['9'], ['100']];
    expect(sortRows(rows, 0, true).map((r) => r[0])).toEqual(['9', '10', '100']);
    expect(sortRows(rows, 0, false).map((r) => r[0])).toEqual(['100', '10', '9']);
    expect(rows.map((r) => r[0])).toEqual(['10', '9', '100']);
    expect(sortRows([['cherry'], ['apple'], ['Banana']], 0, true).map((r) => r[0])).toEqual(['apple', 'Banana', 'cherry']);
  });
});

describe('text and JSON', () => {
  it('counts lines without a trailing empty one', () => {
    expect([lineCount(''), lineCount('a'), lineCount('a\nb\n'), lineCount('a\r\nb\rc')]).toEqual([0, 1, 2, 3]);
  });

  it('pretty-prints JSON with two spaces and answers null for broken text', () => {
    expect(prettyJson('{"a":[1]}')).toBe('{\n  "a": [\n    1\n  ]\n}');
    expect(prettyJson('{broken')).toBeNull();
  });
});

describe('HTML preview page', () => {
  it('drops scripts, base addresses and timed redirects and puts the policy first', () => {
    const page = sandboxedHtml(
      '<html><head><base href="https://example.org/"><script src="https://example.org/a.js"></script></head><body><p>Text</p><script>alert(1)</script><meta http-equiv="refresh" content="0;url=https://example.org"></body></html>',
    );
    const doc = new DOMParser().parseFromString(page, 'text/html');
    expect(doc.querySelectorAll('script').length).toBe(0);
    expect(doc.querySelector('base')?.getAttribute('href')).toBeNull();
    expect(doc.querySelector('meta[http-equiv="refresh"]')).toBeNull();
    const first = doc.head.firstElementChild;
    expect([first?.getAttribute('http-equiv'), first?.getAttribute('content')]).toEqual(['Content-Security-Policy', HTML_PREVIEW_POLICY]);
    expect(doc.body.textContent).toBe('Text');
    expect(HTML_PREVIEW_POLICY).toContain("default-src 'none'");
  });
});
