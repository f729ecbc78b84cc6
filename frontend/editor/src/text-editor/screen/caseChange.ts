import { EditTextCommand } from '../commands/textCommands';
import type { RunSnapshot } from '../model/types';
import { SingleStep } from './singleStep';

// Change case of text runs: UPPERCASE, lowercase, Title Case and Sentence case.

export type CaseMode = 'upper' | 'lower' | 'title' | 'sentence';

export const CASE_MODES: readonly CaseMode[] = ['upper', 'lower', 'title', 'sentence'];

// A word for Title Case: letters (with their marks), digits and apostrophes.
const WORD = /[\p{L}\p{M}\p{N}'\u2019]+/gu;
const LETTER = /\p{L}/u;

/** The text in another case. */
export function changeCase(text: string, mode: CaseMode): string {
  switch (mode) {
    case 'upper':
      return text.toUpperCase();
    case 'lower':
      return text.toLowerCase();
    case 'title':
      return text.replace(WORD, (word) => {
        const [first, ...rest] = [...word];
        return first.toUpperCase() + rest.join('').toLowerCase();
      });
    case 'sentence': {
      // The first letter of the text, and the first letter after ".", "!" or "?" followed by white space.
      const chars = [...text];
      let capitalise = true;
      return chars
        .map((ch, k) => {
          if (/[.!?]/.test(ch) && /\s/.test(chars[k + 1] ?? '')) capitalise = true;
          else if (capitalise && LETTER.test(ch)) {
            capitalise = false;
            return ch.toUpperCase();
          }
          return ch;
        })
        .join('');
    }
  }
}

/** One undo step changing the case of every unlocked run whose text changes (null when none does). */
export function changeCaseCommand(runs: readonly RunSnapshot[], mode: CaseMode): SingleStep | null {
  const edits = runs.flatMap((r) => {
    if (r.locked) return [];
    const next = changeCase(r.text, mode);
    return next === r.text ? [] : [new EditTextCommand(r.pageIndex, r.id, next)];
  });
  return edits.length ? new SingleStep(edits) : null;
}
