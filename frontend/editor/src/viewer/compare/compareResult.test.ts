// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { CompareDiffToken } from './diffCore';
import { countTotals, groupChanges, highlightTokens, summaryFile, summaryFileName, withoutMarkers, type TextCompareResult } from './compareResult';
import { PARAGRAPH_MARKER, type TokenMetadata } from './textExtraction';

// "-x" removed, "+x" added, "x" unchanged.
const ops = (spec: string): CompareDiffToken[] =>
  spec.split(' ').map((s) => (s[0] === '-' ? { type: 'removed', text: s.slice(1) } : s[0] === '+' ? { type: 'added', text: s.slice(1) } : { type: 'unchanged', text: s }));
const meta = (...paragraphs: number[]): TokenMetadata[] => paragraphs.map((paragraph) => ({ page: 1, paragraph, bbox: null }));

describe('changes', () => {
  it.each([
    {
      name: 'a replacement is one change with both sides',
      diff: 'a -b +c d',
      base: meta(1, 1, 1),
      comparison: meta(1, 1, 1),
      expected: [{ id: 'change-0', base: { text: 'b', page: 1, paragraph: 1 }, comparison: { text: 'c', page: 1, paragraph: 1 } }],
    },
    {
      name: 'removals in two paragraphs are two changes',
      diff: 'a -b -c d',
      base: meta(1, 1, 2, 2),
      comparison: meta(1, 2),
      expected: [
        { id: 'change-0', base: { text: 'b', page: 1, paragraph: 1 }, comparison: null },
        { id: 'change-1', base: { text: 'c', page: 1, paragraph: 2 }, comparison: null },
      ],
    },
    {
      name: 'punctuation joins without a blank',
      diff: 'a +it +\'s +. b',
      base: meta(1, 1),
      comparison: meta(1, 1, 1, 1, 1),
      expected: [{ id: 'change-0', base: null, comparison: { text: "it's.", page: 1, paragraph: 1 } }],
    },
    { name: 'no changes', diff: 'a b', base: meta(1, 1), comparison: meta(1, 1), expected: [] },
  ])('$name', ({ diff, base, comparison, expected }) => {
    expect(groupChanges(ops(diff), base, comparison)).toEqual(expected);
  });

  it('counts operations and marks the changed tokens of each side in order', () => {
    const diff = ops('Hello -, world -. +!');
    expect(countTotals(diff)).toEqual({ added: 1, removed: 2, unchanged: 2 });
    const base = highlightTokens(diff, ['Hello', ',', 'world', '.'], meta(1, 1, 1, 1), 'base');
    expect(base.map((t) => t.hasHighlight)).toEqual([false, true, false, true]);
    const comparison = highlightTokens(diff, ['Hello', 'world', '!'], meta(1, 1, 1), 'comparison');
    expect(comparison.map((t) => t.hasHighlight)).toEqual([false, false, true]);
    expect(comparison[2]).toMatchObject({ token: '!', metaIndex: 2 });
  });

  it('drops paragraph markers and remembers where the kept tokens were', () => {
    const kept = withoutMarkers(['a', PARAGRAPH_MARKER, 'b', PARAGRAPH_MARKER], meta(1, 1, 2, 2));
    expect(kept.tokens).toEqual(['a', 'b']);
    expect(kept.positions).toEqual([0, 2]);
    expect(kept.metadata.map((m) => m.paragraph)).toEqual([1, 2]);
  });
});

describe('summary file', () => {
  it('is named after the finish time without colons or full stops', () => {
    expect(summaryFileName(Date.parse('2024-03-05T10:20:30.456Z'))).toBe('compare-summary-2024-03-05T10-20-30-456Z.json');
  });

  it('holds names, totals, changes and warnings as indented JSON', async () => {
    const result = {
      base: { fileName: 'a.pdf', wordCount: 4 },
      comparison: { fileName: 'b.pdf', wordCount: 3 },
      totals: { added: 1, removed: 2, unchanged: 2, durationMs: 5, processedAt: Date.parse('2024-03-05T10:20:30.456Z') },
      changes: [{ id: 'change-0', base: { text: ',', page: 1, paragraph: 1 }, comparison: null }],
      warnings: ['w'],
    } as unknown as TextCompareResult;
    const file = summaryFile(result);
    expect(file.type).toBe('application/json');
    const text = await file.text();
    expect(text).toContain('\n  "generatedAt"');
    expect(JSON.parse(text)).toEqual({
      generatedAt: '2024-03-05T10:20:30.456Z',
      base: { name: 'a.pdf', totalWords: 4 },
      comparison: { name: 'b.pdf', totalWords: 3 },
      totals: { added: 1, removed: 2, unchanged: 2, durationMs: 5 },
      changes: [{ base: { text: ',', page: 1, paragraph: 1 }, comparison: null }],
      warnings: ['w'],
    });
  });
});
