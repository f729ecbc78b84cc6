// Redaction on the processing server (words and patterns) and the parameters the manual mode shares.
import { defineServerTool } from '../shared/serverTool';

export const AUTO_REDACT_ENDPOINT = '/api/v1/security/auto-redact';
/** The reply header naming the places outside the page text the words were cut from, as JSON `{place: count}`. */
export const REDACTED_ELSEWHERE_HEADER = 'X-Vantorel-Redacted-Elsewhere';

/** The places the report names in the order they are shown; anything else the server counts is told as "other". */
export const ELSEWHERE_PLACES = ['annotations', 'formFields', 'bookmarks', 'documentInformation', 'metadata', 'embeddedFiles', 'other'] as const;
export type ElsewherePlace = (typeof ELSEWHERE_PLACES)[number];

/** The places with at least one change over the reports of all files; an unreadable report adds nothing. */
export function elsewherePlaces(reports: string[]): ElsewherePlace[] {
  const found = new Set<ElsewherePlace>();
  for (const report of reports) {
    let counts: unknown;
    try {
      counts = JSON.parse(report);
    } catch {
      continue;
    }
    if (!counts || typeof counts !== 'object' || Array.isArray(counts)) continue;
    for (const [place, count] of Object.entries(counts)) {
      if (typeof count !== 'number' || count <= 0) continue;
      found.add((ELSEWHERE_PLACES as readonly string[]).includes(place) ? (place as ElsewherePlace) : 'other');
    }
  }
  return ELSEWHERE_PLACES.filter((place) => found.has(place));
}

export interface RedactParameters {
  mode: 'automatic' | 'manual';
  wordsToRedact: string[];
  useRegex: boolean;
  wholeWordSearch: boolean;
  caseSensitive: boolean;
  redactColor: string;
  customPadding: number;
  convertPDFToImage: boolean;
}

export const defaultRedactParameters: RedactParameters = {
  mode: 'automatic',
  wordsToRedact: [],
  useRegex: false,
  wholeWordSearch: false,
  caseSensitive: false,
  redactColor: '#000000',
  customPadding: 0.1,
  convertPDFToImage: false,
};

export const redactToApiParams = (p: RedactParameters): Record<string, unknown> => ({
  listOfText: p.wordsToRedact.join('\n'),
  useRegex: p.useRegex,
  wholeWordSearch: p.wholeWordSearch,
  caseSensitive: p.caseSensitive,
  redactColor: p.redactColor.replace(/^#/, ''),
  customPadding: p.customPadding,
  convertPDFToImage: p.convertPDFToImage,
});

export const validateRedact = (p: RedactParameters): boolean => p.mode === 'automatic' && p.wordsToRedact.some((w) => w.trim() !== '');

/** The words list after adding `text`: trimmed, blanks and words already listed left out. */
export function addWord(words: string[], text: string): string[] {
  const word = text.trim();
  return word === '' || words.includes(word) ? words : [...words, word];
}

/** An empty padding field means the default padding. */
export const paddingFromText = (text: string): number => {
  const n = Number(text);
  return text.trim() === '' || !Number.isFinite(n) ? 0.1 : Math.min(10, Math.max(0, n));
};

export const redactTool = defineServerTool<RedactParameters>({
  id: 'redact',
  endpoint: (p) => (p.mode === 'automatic' ? AUTO_REDACT_ENDPOINT : null),
  endpoints: [AUTO_REDACT_ENDPOINT],
  endpointName: (p) => (p.mode === 'automatic' ? AUTO_REDACT_ENDPOINT : ''),
  defaultParameters: defaultRedactParameters,
  toApiParams: redactToApiParams,
  validate: validateRedact,
  reportHeader: REDACTED_ELSEWHERE_HEADER,
  errorText: (t) => t('redact.error.failed', 'An error occurred while redacting the PDF.'),
});
