// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SUPPORTED_LANGUAGES } from '../../app/i18n/languages';
import { ReadAloudController, type ReadAloudSource, type UtteranceLike } from './readAloudController';
import { buildWordItems, chooseVoice, itemForWord, offeredLanguages, pageText, splitWords, supportedLanguages, wordIndexAt, type TextItemLike } from './readAloudModel';

const item = (str: string, x: number, y: number, width = str.length * 5): TextItemLike => ({ str, transform: [10, 0, 0, 10, x, y], width, height: 10 });

describe('words of a page', () => {
  it.each([
    [3, ['Hello', 'world']],
    [8, ['Hello', 'world']],
  ])('two items on a line %i units apart', (gap, words) => {
    const items = buildWordItems([item('Hello', 10, 700, 25), item('world', 35 + gap, 700, 25)]);
    expect(items.length).toBe(gap < 5 ? 1 : 2);
    expect(items[0].str).toBe(gap < 5 ? 'Helloworld' : 'Hello');
    expect(splitWords(pageText(items))).toEqual(gap < 5 ? ['Helloworld'] : words);
  });

  it('orders lines top to bottom and items left to right; blank items stay apart', () => {
    const items = buildWordItems([item('second', 10, 600), item('right', 200, 702), item(' ', 100, 700, 2), item('left', 10, 700)]);
    expect(items.map((i) => i.str)).toEqual(['left', ' ', 'right', 'second']);
    expect(pageText(items)).toBe('left right second');
  });

  it('locates the word at a character position and the item that says it', () => {
    const words = ['one', 'two', 'three'];
    expect([0, 3, 4, 8, 9, 50].map((i) => wordIndexAt(words, i))).toEqual([0, 0, 1, 2, 2, 2]);
    const items = [item('one two', 0, 700), item('three', 0, 600)];
    expect(itemForWord(items, words, 1)?.str).toBe('one two');
    expect(itemForWord(items, words, 2)?.str).toBe('three');
    expect(itemForWord(items, ['one', 'TWO', 'x'], 1)?.str).toBe('one two');
    expect(itemForWord(items, ['one', 'zwei'], 1)).toBeNull();
  });
});

describe('voices and languages', () => {
  const voices = [
    { lang: 'en-GB', name: 'British' },
    { lang: 'de-AT', name: 'Austrian' },
    { lang: 'fr-FR', name: 'French' },
  ];
  it.each([
    ['fr-FR', 'French'],
    ['de-DE', 'Austrian'],
    ['ja-JP', 'British'],
  ])('for %s picks %s', (lang, name) => {
    expect(chooseVoice(voices, lang)?.name).toBe(name);
  });

  it('has no voice without voices and offers only the languages the voices speak', () => {
    expect(chooseVoice([], 'en-US')).toBeNull();
    expect(chooseVoice([{ lang: 'ja-JP', name: 'Japanese' }], 'ko-KR')?.name).toBe('Japanese');
    const english = offeredLanguages(SUPPORTED_LANGUAGES, supportedLanguages([{ lang: 'en-US', name: 'US' }]));
    expect(english.length).toBeGreaterThan(0);
    expect(english.every((l) => l.code.startsWith('en'))).toBe(true);
    expect(offeredLanguages(SUPPORTED_LANGUAGES, null)).toHaveLength(SUPPORTED_LANGUAGES.length);
  });
});

/** Speech that says nothing; the test ends utterances and announces words. */
function fakeSpeech() {
  const spoken: UtteranceLike[] = [];
  let current: UtteranceLike | null = null;
  const synthesis = {
    speak: (u: UtteranceLike) => {
      spoken.push(u);
      current = u;
    },
    cancel: vi.fn(() => {
      const u = current;
      current = null;
      u?.onerror?.({ error: 'interrupted' });
    }),
    getVoices: () => [{ lang: 'en-US', name: 'US' }],
  };
  const createUtterance = (text: string): UtteranceLike => ({ text, rate: 1, lang: '', voice: null, onboundary: null, onend: null, onerror: null });
  return {
    synthesis,
    createUtterance,
    spoken,
    end: () => {
      const u = current;
      current = null;
      u?.onend?.();
    },
    boundary: (charIndex: number) => current?.onboundary?.({ charIndex }),
  };
}

function source(pages: string[]) {
  return {
    pageCount: pages.length,
    loadPage: async (n) => ({ items: pages[n - 1] ? [item(pages[n - 1], 10, 700)] : [], pageHeight: 800 }),
    close: vi.fn<() => void>(),
  } satisfies ReadAloudSource;
}

describe('reading aloud', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const flush = () => vi.advanceTimersByTimeAsync(300);

  it('starting on page 3 of 5 reads pages 3, 4 and 5 and then stops', async () => {
    const speech = fakeSpeech();
    const scrolled: number[] = [];
    const reader = new ReadAloudController({ ...speech, scrollToPage: (n) => scrolled.push(n) }, 'en-US');
    const pdf = source(['p one', 'p two', 'p three', 'p four', 'p five']);
    await reader.start(pdf, 3);
    for (let i = 0; i < 3; i++) {
      speech.end();
      await flush();
    }
    expect(speech.spoken.map((u) => u.text)).toEqual(['p three', 'p four', 'p five']);
    expect(scrolled).toEqual([4, 5]);
    expect(reader.state.get().speaking).toBe(false);
    expect(pdf.close).toHaveBeenCalled();
  });

  it('a page without text stops the reading there', async () => {
    const speech = fakeSpeech();
    const reader = new ReadAloudController({ ...speech, scrollToPage: () => {} }, 'en-US');
    await reader.start(source(['first page', '', 'third page']), 1);
    speech.end();
    await flush();
    expect(speech.spoken.map((u) => u.text)).toEqual(['first page']);
    expect(reader.state.get()).toMatchObject({ speaking: false, highlight: null });
  });

  it('a new speed in mid-sentence continues from the current word at that speed', async () => {
    const speech = fakeSpeech();
    const reader = new ReadAloudController({ ...speech, scrollToPage: () => {} }, 'en-US');
    await reader.start(source(['alpha beta gamma delta']), 1);
    speech.boundary(11);
    expect(reader.state.get().highlight?.word).toBe('gamma');
    reader.setRate(1.5);
    await flush();
    expect(speech.spoken.map((u) => [u.text, u.rate])).toEqual([
      ['alpha beta gamma delta', 1],
      ['gamma delta', 1.5],
    ]);
    // Word positions of the resumed utterance count from where it started.
    speech.boundary(6);
    expect(reader.state.get().highlight?.word).toBe('delta');
    expect(reader.state.get().speaking).toBe(true);
  });

  it('is unavailable without speech synthesis and then never starts', async () => {
    const reader = new ReadAloudController({ synthesis: null, createUtterance: null, scrollToPage: () => {} }, 'en-US');
    expect(reader.state.get().available).toBe(false);
    await reader.start(source(['words']), 1);
    expect(reader.state.get().speaking).toBe(false);
  });

  it('a speech error stops; a failing page load stops with the failure logged', async () => {
    const speech = fakeSpeech();
    const reader = new ReadAloudController({ ...speech, scrollToPage: () => {} }, 'en-US');
    await reader.start(source(['a b']), 1);
    speech.spoken[0].onerror?.({ error: 'synthesis-failed' });
    expect(reader.state.get().speaking).toBe(false);

    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const broken = { ...source(['a', 'b']), loadPage: vi.fn(async (n: number) => (n === 1 ? { items: [item('a', 0, 700)], pageHeight: 800 } : Promise.reject(new Error('gone')))) };
    await reader.start(broken, 1);
    speech.end();
    await flush();
    expect(error).toHaveBeenCalledWith('Read aloud page advance failed', expect.any(Error));
    expect(reader.state.get().speaking).toBe(false);
    error.mockRestore();
  });
});
