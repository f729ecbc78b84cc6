// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { VantorelFileStub } from '../fileIdentity';
import { createInitialState, fileContextReducer as reduce, type FileContextAction, type FileContextState } from './reducer';

const stub = (id: string, extra: Partial<VantorelFileStub> = {}): VantorelFileStub => ({
  id,
  name: `${id}.pdf`,
  size: 10,
  type: 'application/pdf',
  lastModified: 1,
  quickKey: `${id}.pdf|10|1`,
  createdAt: 1,
  originalFileId: id,
  versionNumber: 1,
  isLeaf: true,
  toolHistory: [],
  ...extra,
});

function stateWith(ids: string[], selected: string[] = [], extra: Record<string, Partial<VantorelFileStub>> = {}) {
  let state = reduce(createInitialState(), { type: 'ADD_FILES', payload: { vantorelFileStubs: ids.map((id) => stub(id, extra[id])) } });
  state = reduce(state, { type: 'SET_SELECTED_FILES', payload: { fileIds: selected } });
  return state;
}

const order = (s: FileContextState) => s.files.ids;

describe('file context reducer', () => {
  it('adds only unknown stubs, in order', () => {
    const s = reduce(stateWith(['a', 'b']), { type: 'ADD_FILES', payload: { vantorelFileStubs: [stub('b'), stub('c'), stub('d')] } });
    expect(order(s)).toEqual(['a', 'b', 'c', 'd']);
  });

  it('removes from order, stubs and selection; an unknown id keeps the same state object', () => {
    const s = stateWith(['a', 'b', 'c'], ['a', 'c']);
    const removed = reduce(s, { type: 'REMOVE_FILES', payload: { fileIds: ['a'] } });
    expect(order(removed)).toEqual(['b', 'c']);
    expect(removed.files.byId.a).toBeUndefined();
    expect(removed.ui.selectedFileIds).toEqual(['c']);
    expect(reduce(s, { type: 'REMOVE_FILES', payload: { fileIds: ['zz'] } })).toBe(s);
  });

  it('reorders to the given existing ids; left-out stubs stay in byId', () => {
    const s = reduce(stateWith(['a', 'b', 'c'], ['a', 'c']), {
      type: 'REORDER_FILES',
      payload: { orderedFileIds: ['c', 'x', 'a'] },
    });
    expect(order(s)).toEqual(['c', 'a']);
    expect(s.files.byId.b).toBeDefined();
    expect(s.ui.selectedFileIds).toEqual(['c', 'a']);
  });

  it.each<[string, FileContextAction[], (s: FileContextState) => unknown, unknown]>([
    ['update merges', [{ type: 'UPDATE_FILE_RECORD', payload: { id: 'a', updates: { name: 'n.pdf' } } }], (s) => s.files.byId.a.name, 'n.pdf'],
    ['update of unknown id', [{ type: 'UPDATE_FILE_RECORD', payload: { id: 'q', updates: { name: 'n' } } }], (s) => s.files.byId.q, undefined],
    ['error marked twice is one entry', [
      { type: 'MARK_FILE_ERROR', payload: { fileId: 'a' } },
      { type: 'MARK_FILE_ERROR', payload: { fileId: 'a' } },
    ], (s) => s.ui.errorFileIds, ['a']],
    ['error cleared', [
      { type: 'MARK_FILE_ERROR', payload: { fileId: 'a' } },
      { type: 'MARK_FILE_ERROR', payload: { fileId: 'b' } },
      { type: 'CLEAR_FILE_ERROR', payload: { fileId: 'a' } },
    ], (s) => s.ui.errorFileIds, ['b']],
    ['all errors cleared', [{ type: 'MARK_FILE_ERROR', payload: { fileId: 'a' } }, { type: 'CLEAR_ALL_FILE_ERRORS' }], (s) => s.ui.errorFileIds, []],
    ['pin and unpin', [
      { type: 'PIN_FILE', payload: { fileId: 'a' } },
      { type: 'PIN_FILE', payload: { fileId: 'b' } },
      { type: 'UNPIN_FILE', payload: { fileId: 'a' } },
    ], (s) => [...s.pinnedFiles], ['b']],
    ['pages and clear', [
      { type: 'SET_SELECTED_PAGES', payload: { pageNumbers: [2, 3] } },
      { type: 'CLEAR_SELECTIONS' },
    ], (s) => [s.ui.selectedFileIds, s.ui.selectedPageNumbers], [[], []]],
    ['processing', [{ type: 'SET_PROCESSING', payload: { isProcessing: true, progress: 40 } }], (s) => [s.ui.isProcessing, s.ui.processingProgress], [true, 40]],
    ['unsaved', [{ type: 'SET_UNSAVED_CHANGES', payload: { hasChanges: true } }], (s) => s.ui.hasUnsavedChanges, true],
    ['reset', [{ type: 'RESET_CONTEXT' }], (s) => s, createInitialState()],
  ])('%s', (_name, actions, pick, expected) => {
    const s = actions.reduce(reduce, stateWith(['a', 'b'], ['a']));
    expect(pick(s)).toEqual(expected);
  });

  it('pinning copies the set, leaving the previous state untouched', () => {
    const s = stateWith(['a']);
    const pinned = reduce(s, { type: 'PIN_FILE', payload: { fileId: 'a' } });
    expect(s.pinnedFiles.size).toBe(0);
    expect(pinned.pinnedFiles).not.toBe(s.pinnedFiles);
  });

  describe('consume', () => {
    const consume = (s: FileContextState, inputs: string[], outputs: VantorelFileStub[], silent = false) =>
      reduce(s, { type: 'CONSUME_FILES', payload: { inputFileIds: inputs, outputVantorelFileStubs: outputs, silent } });

    it('puts outputs first, selected, marked derived with all sources and inherited classification', () => {
      const s = stateWith(['a', 'b', 'c'], ['b', 'c'], {
        a: { sourceFileIds: ['s0'], classificationLabels: [] },
        b: { classificationLabels: ['invoice'], classificationConfidence: 0.9 },
      });
      const out = consume(s, ['a', 'b'], [stub('o1'), stub('o2', { classificationConfidence: 0.2 })]);
      expect(order(out)).toEqual(['o1', 'o2', 'c']);
      expect(out.ui.selectedFileIds).toEqual(['c', 'o1', 'o2']);
      expect(out.files.byId.o1).toMatchObject({
        derivedFromTool: true,
        sourceFileIds: ['a', 'b', 's0'],
        classificationLabels: ['invoice'],
        classificationConfidence: 0.9,
      });
      expect(out.files.byId.o2.classificationConfidence).toBe(0.2);
      expect(out.files.byId.a).toBeUndefined();
    });

    it('keeps a pinned input and adds the output in front', () => {
      const s = reduce(stateWith(['a', 'b']), { type: 'PIN_FILE', payload: { fileId: 'b' } });
      expect(order(consume(s, ['b'], [stub('o')]))).toEqual(['o', 'a', 'b']);
    });

    it('silent: outputs take the place of the first removed input; selection only follows a selected input', () => {
      const s = stateWith(['a', 'b', 'c'], ['c']);
      const quiet = consume(s, ['b'], [stub('o1'), stub('o2')], true);
      expect(order(quiet)).toEqual(['a', 'o1', 'o2', 'c']);
      expect(quiet.ui.selectedFileIds).toEqual(['c']);
      const followed = consume(stateWith(['a', 'b'], ['b']), ['b'], [stub('o')], true);
      expect(followed.ui.selectedFileIds).toEqual(['o']);
    });

    it('silent consume of an input no longer in the workbench changes nothing', () => {
      const s = stateWith(['a']);
      expect(consume(s, ['gone'], [stub('o')], true)).toBe(s);
    });

    it('undo brings the inputs back first and selected, and drops unpinned outputs', () => {
      const s = consume(stateWith(['a', 'b'], ['a']), ['a'], [stub('o')]);
      const undone = reduce(s, { type: 'UNDO_CONSUME_FILES', payload: { inputVantorelFileStubs: [stub('a')], outputFileIds: ['o'] } });
      expect(order(undone)).toEqual(['a', 'b']);
      expect(undone.ui.selectedFileIds).toEqual(['a']);
      expect(undone.files.byId.o).toBeUndefined();
    });
  });
});
