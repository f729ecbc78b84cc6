import { describe, expect, it } from 'vitest';
import { unsavedMark } from '../../signing/redaction/RedactionProvider';
import { addWord, defaultRedactParameters, elsewherePlaces, paddingFromText, redactTool, redactToApiParams, validateRedact } from './redactTool';

describe('redact settings', () => {
  it('adds a word once, trimmed, and ignores blanks', () => {
    let words: string[] = [];
    for (const typed of ['Secret', '  Secret  ', '   ', 'Top-Secret']) words = addWord(words, typed);
    expect(words).toEqual(['Secret', 'Top-Secret']);
  });

  it.each([
    ['', 0.1],
    ['  ', 0.1],
    ['abc', 0.1],
    ['2.5', 2.5],
    ['0', 0],
    ['42', 10],
    ['-3', 0],
  ])('padding text %j gives %d', (text, value) => expect(paddingFromText(text)).toBe(value));

  it('sends the words one per line and the colour without its hash', () => {
    const fields = redactToApiParams({ ...defaultRedactParameters, wordsToRedact: ['alpha', 'beta gamma'], redactColor: '#FF0000', useRegex: true });
    expect(fields).toMatchObject({ listOfText: 'alpha\nbeta gamma', redactColor: 'FF0000', useRegex: true, customPadding: 0.1, convertPDFToImage: false });
  });

  it('runs only in automatic mode with a word, and only automatic mode has an endpoint', () => {
    const withWord = { ...defaultRedactParameters, wordsToRedact: ['x'] };
    expect(validateRedact(withWord)).toBe(true);
    expect(validateRedact({ ...withWord, wordsToRedact: ['  '] })).toBe(false);
    expect(validateRedact({ ...withWord, mode: 'manual' })).toBe(false);
    const endpoint = redactTool.config.endpoint as (p: typeof withWord) => string | null;
    expect(endpoint(withWord)).toBe('/api/v1/security/auto-redact');
    expect(endpoint({ ...withWord, mode: 'manual' })).toBeNull();
  });
});

describe('report of what was cut outside the page text', () => {
  it.each([
    [[], []],
    [['{}'], []],
    [['{"bookmarks":2,"annotations":1}'], ['annotations', 'bookmarks']],
    // Places shown by name keep their order; the rest fold into "other"; zero counts are no change.
    [['{"layers":1,"pageLabels":3,"documentInformation":1,"formFields":0}'], ['documentInformation', 'other']],
    // Several files: the union; an unreadable or odd report adds nothing.
    [['{"metadata":1}', 'not json', '[1]', '{"annotations":"3"}', '{"formFields":4}'], ['formFields', 'metadata']],
  ] as const)('%j → %j', (reports, places) => {
    expect(elsewherePlaces([...reports])).toEqual(places);
  });
});

describe('unsaved mark of the redaction work', () => {
  it.each([
    // pending, applied, redaction mode, mark set by us → decision
    [3, false, true, false, 'set'],
    [0, true, true, false, 'set'],
    [3, false, true, true, null],
    [0, false, true, true, 'clear'],
    [0, false, false, true, null],
    [0, false, true, false, null],
  ] as const)('pending %d, applied %s, mode %s, set %s → %s', (pending, applied, mode, set, decision) => {
    expect(unsavedMark(pending, applied, mode, set)).toBe(decision);
  });
});
