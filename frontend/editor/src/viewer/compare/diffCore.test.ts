// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { exactDiff, jaccard, runCompare, windowedDiff, type CompareDiffToken, type CompareWorkerMessage } from './diffCore';

const words = (text: string) => (text ? text.split(' ') : []);
const show = (ops: CompareDiffToken[]) => ops.map((op) => (op.type === 'unchanged' ? op.text : `${op.type === 'added' ? '+' : '-'}${op.text}`)).join(' ');
const side = (ops: CompareDiffToken[], skip: 'added' | 'removed') => ops.filter((op) => op.type !== skip).map((op) => op.text);

describe('exact diff', () => {
  it.each([
    ['punctuation changes', 'Hello , world .', 'Hello world !', 'Hello -, world -. +!'],
    ['one word replaced: removal before addition', 'the quick fox', 'the slow fox', 'the -quick +slow fox'],
    ['empty original', '', 'a b', '+a +b'],
    ['empty edited', 'a b', '', '-a -b'],
    ['identical', 'a b c', 'a b c', 'a b c'],
    ['insertion in the middle', 'a c', 'a b c', 'a +b c'],
  ])('%s', (_name, a, b, expected) => {
    expect(show(exactDiff(words(a), words(b)))).toBe(expected);
  });
});

describe('windowed diff', () => {
  // Whatever the window, the chunks put together reproduce both documents and keep an LCS-sized core.
  const seeded = (seed: number) => () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
  it.each([
    [7, 400, 4],
    [11, 3000, 64],
    [13, 1500, 1],
  ])('seed %i, %i words, window %i: chunks rebuild both sides', (seed, length, batch) => {
    const random = seeded(seed);
    const vocabulary = Array.from({ length: 50 }, (_, i) => `w${i}`);
    const a = Array.from({ length }, () => vocabulary[Math.floor(random() * 50)]);
    const b = a.flatMap((word) => (random() < 0.05 ? [] : random() < 0.05 ? [word, 'new'] : [word]));
    const chunks: CompareDiffToken[][] = [];
    windowedDiff(a, b, batch, (chunk) => chunks.push(chunk));
    const ops = chunks.flat();
    expect(side(ops, 'added')).toEqual(a);
    expect(side(ops, 'removed')).toEqual(b);
    expect(chunks.every((chunk) => chunk.length > 0)).toBe(true);
    // Small edits: almost everything stays unchanged.
    expect(ops.filter((op) => op.type === 'unchanged').length).toBeGreaterThan(length * 0.85);
  });

  it('stops a run whose consumed tokens show almost nothing in common', () => {
    const a = Array.from({ length: 2000 }, (_, i) => `a${i}`);
    const b = Array.from({ length: 2000 }, (_, i) => `b${i}`);
    expect(() => windowedDiff(a, b, 100, () => undefined, { maxProcessed: 1000, minUnchangedRatio: 0.001 })).toThrow('EARLY_STOP_TOO_DISSIMILAR');
  });
});

describe('a whole run', () => {
  const run = (a: string[], b: string[], settings = {}) => {
    settings = { batchSize: 5000, complexThreshold: 120000, maxWordThreshold: 200000, ...settings };
    const messages: CompareWorkerMessage[] = [];
    runCompare({ baseTokens: a, comparisonTokens: b, settings, warnings: { complexMessage: 'complex' } }, (m) => messages.push(m), () => 0);
    return messages;
  };
  const unrelated = (n: number) => [Array.from({ length: n }, (_, i) => `a${i}`), Array.from({ length: n }, (_, i) => `b${i}`)];

  it('sends chunks, then success with the word counts', () => {
    const messages = run(words('Hello , world .'), words('Hello world !'));
    expect(messages.map((m) => m.type)).toEqual(['chunk', 'success']);
    expect(messages[1]).toMatchObject({ stats: { baseWordCount: 4, comparisonWordCount: 3 } });
  });

  it.each([
    ['an empty side', [[], ['a']], 'EMPTY_TEXT', 'One or both texts are empty.'],
    ['30,000 unrelated tokens each', unrelated(30000), 'TOO_DISSIMILAR', 'These documents appear highly dissimilar. Comparison was stopped to save time.'],
  ] as const)('%s fails before any chunk', (_name, [a, b], code, message) => {
    const messages = run([...a], [...b]);
    expect(messages).toEqual([{ type: 'error', code, message }]);
  });

  it('skips the sampled check below its minimum size and diffs', () => {
    const [a, b] = unrelated(15000);
    const messages = run(a, b, { batchSize: 200 });
    expect(messages.at(-1)?.type).toBe('success');
  });

  it('warns once for a very large document and still compares it', () => {
    const a = Array.from({ length: 250000 }, (_, i) => `w${i % 1000}`);
    const messages = run(a, a, { maxWordThreshold: 200000, complexThreshold: 120000 });
    expect(messages.filter((m) => m.type === 'warning')).toEqual([
      { type: 'warning', message: 'Documents are too large to compare.' },
      { type: 'warning', message: 'complex' },
    ]);
    expect(messages.at(-1)?.type).toBe('success');
  });
});

describe('jaccard', () => {
  it.each([
    [[], [], 1],
    [['a'], [], 0],
    [['a', 'b'], ['b', 'c'], 1 / 3],
  ])('%j vs %j', (a, b, expected) => {
    expect(jaccard(new Set(a), new Set(b))).toBeCloseTo(expected);
  });
});
