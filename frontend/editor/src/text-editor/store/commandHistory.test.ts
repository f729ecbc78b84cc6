import { describe, expect, it } from 'vitest';
import type { EditorDocument } from '../model/editorDocument';
import { CommandHistory, CompositeCommand, HistoryStepError, RolledBackError, type EditorCommand } from './commandHistory';

// The history on a stand-in document: a list of letters that commands append to.

type Letters = { letters: string[] };
const doc = (): Letters & EditorDocument => ({ letters: [] }) as unknown as Letters & EditorDocument;

function typeLetter(letter: string, key: string | null = 'typing', fail: 'apply' | 'revert' | null = null): EditorCommand {
  return {
    type: 'type',
    apply: (d) => {
      if (fail === 'apply') throw new Error('apply broke');
      (d as unknown as Letters).letters.push(letter);
    },
    revert: (d) => {
      if (fail === 'revert') throw new Error('revert broke');
      (d as unknown as Letters).letters.pop();
    },
    coalesceKey: () => key,
  };
}

function clock(): { now: () => number; advance: (ms: number) => void } {
  let t = 1000;
  return { now: () => t, advance: (ms) => (t += ms) };
}

describe('command history', () => {
  it.each([
    ['keystrokes 599 ms apart join one step', 599, 1],
    ['keystrokes a second apart are separate steps', 1000, 10],
  ])('%s', (_label, gap, steps) => {
    const c = clock();
    const history = new CommandHistory(c.now);
    const d = doc();
    for (const letter of 'abcdefghij') {
      history.execute(typeLetter(letter), d);
      c.advance(gap);
    }
    expect(history.size()).toBe(steps);
    history.undo(d);
    expect(d.letters.join('')).toBe(steps === 1 ? '' : 'abcdefghi');
    history.redo(d);
    expect(d.letters.join('')).toBe('abcdefghij');
  });

  it('keeps 200 steps, drops the oldest, and undoes everything that is left', () => {
    const history = new CommandHistory();
    const d = doc();
    for (let k = 0; k < 201; k += 1) history.execute(typeLetter(String(k % 10), null), d);
    expect(history.size()).toBe(200);
    expect(history.undoAll(d)).toBe(200);
    expect(d.letters).toEqual(['0']);
    expect(history.canUndo).toBe(false);
    expect(history.canRedo).toBe(true);
  });

  it('rolls a failed composite back and reports the document intact; a failed plain step is not', () => {
    const history = new CommandHistory();
    const d = doc();
    const composite = new CompositeCommand([typeLetter('a'), typeLetter('b'), typeLetter('c', 'typing', 'apply')]);
    const failure = (() => {
      try {
        history.execute(composite, d);
      } catch (e) {
        return e;
      }
    })() as HistoryStepError;
    expect(failure).toBeInstanceOf(HistoryStepError);
    expect(failure.message).toBe('Command failed to apply');
    expect(failure.cause).toBeInstanceOf(RolledBackError);
    expect(failure.documentIntact).toBe(true);
    expect(d.letters).toEqual([]);
    expect(history.size()).toBe(0);

    history.execute(typeLetter('x', null, 'revert'), d);
    const undoFailure = (() => {
      try {
        history.undo(d);
      } catch (e) {
        return e;
      }
    })() as HistoryStepError;
    expect(undoFailure.phase).toBe('revert');
    expect(undoFailure.documentIntact).toBe(false);
  });

  it('describes a composite by its last member, else as an edit', () => {
    const named = { ...typeLetter('a'), describe: () => 'Type into p0-t1' };
    expect(new CompositeCommand([typeLetter('z'), named]).describe()).toBe('Type into p0-t1');
    expect(new CompositeCommand([typeLetter('z')]).describe()).toBe('Edit');
  });
});
