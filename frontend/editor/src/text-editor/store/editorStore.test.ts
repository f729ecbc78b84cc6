import { PDFDocument, StandardFonts } from 'pdf-lib';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useEngineBinaryServer } from '../../documents/engine/testing/engineBinaryServer';
import { fixtureBytes } from '../../documents/engine/testing/fixturePdfs';
import { textPiecesPdf, type TextPiece } from '../testing/editorFixtures';
import { EditTextCommand, SetColourCommand } from '../commands/textCommands';
import { PageCommand } from '../commands/pageEdit';
import { EditorStore, retainEditorStore, sharedEditorStore, type EditorFile } from './editorStore';

// The store on the real engine with PDFs made in the test.

useEngineBinaryServer();
const stores: EditorStore[] = [];
afterEach(() => stores.splice(0).forEach((s) => s.dispose()));

const newStore = (): EditorStore => {
  const s = new EditorStore();
  stores.push(s);
  return s;
};
const file = (name: string, bytes: Uint8Array): EditorFile => ({ name, arrayBuffer: async () => bytes.slice().buffer });
const paragraph: TextPiece[] = ['first', 'second', 'third'].map((text, k) => ({ text, x: 20, y: 300 - k * 14, font: StandardFonts.Courier }));

async function loaded(pieces: TextPiece[] = paragraph): Promise<EditorStore> {
  const store = newStore();
  await store.loadFile(file('doc.pdf', await textPiecesPdf(pieces)));
  return store;
}

const texts = (store: EditorStore): string[] => store.getState().pages[0].runs.map((r) => r.text);

/** A step that breaks the engine page half-way without undoing itself. */
const halfFailing = {
  type: 'broken',
  apply: () => {
    throw new Error('engine went away');
  },
  revert: () => undefined,
};

/** A page command that fails after making a change: it undoes its own change. */
class FailsAfterChange extends PageCommand {
  readonly type = 'fails-after-change';
  protected perform(edit: Parameters<PageCommand['perform']>[0]): boolean {
    const run = edit.page.runs[0];
    edit.setFill(run.pdfiumObjPtr, { r: 9, g: 9, b: 9, a: 255 });
    throw new Error('gave up half-way');
  }
}

describe('editor store', () => {
  it('announces the load, reads the first pages and publishes them', async () => {
    const store = newStore();
    const stages: string[] = [];
    store.subscribe((s) => {
      if (s.progress && stages[stages.length - 1] !== s.progress.stage) stages.push(s.progress.stage);
    });
    await store.loadFile(file('doc.pdf', await textPiecesPdf(paragraph)));
    expect(stages).toEqual(['Reading doc.pdf', 'Parsing PDF', 'Reading page 1 of 1', 'Ready']);
    const state = store.getState();
    expect(state).toMatchObject({ hasDocument: true, pageCount: 1, loading: false, dirty: false, error: null, progress: null });
    expect(texts(store)).toEqual(['first\nsecond\nthird']);
  });

  it('reads the first five pages on opening and the others when they are first shown', async () => {
    const doc = await PDFDocument.create();
    for (let k = 1; k <= 7; k += 1) doc.addPage([300, 200]).drawText(`Page ${k}`, { x: 20, y: 150 });
    const store = newStore();
    const stages: string[] = [];
    store.subscribe((s) => {
      if (s.progress && stages[stages.length - 1] !== s.progress.stage) stages.push(s.progress.stage);
    });
    await store.loadFile(file('seven.pdf', await doc.save()));
    expect(stages.filter((s) => s.startsWith('Reading page'))).toEqual([1, 2, 3, 4, 5].map((k) => `Reading page ${k} of 5`));
    const pages = () => store.getState().pages.map((p) => p.runs.map((r) => r.text).join());
    expect(pages()).toEqual(['Page 1', 'Page 2', 'Page 3', 'Page 4', 'Page 5', '', '']);
    store.ensurePage(6);
    expect(pages()[6]).toBe('Page 7');
  });

  it('asks for a password, says when one was wrong, and opens with the right one', async () => {
    const store = newStore();
    const locked = file('secret.pdf', fixtureBytes('user-password.pdf'));
    await store.loadFile(locked);
    expect(store.getState().passwordPrompt).toEqual({ fileName: 'secret.pdf', retry: false });
    expect(store.pendingPasswordFile).toBe(locked);
    await store.loadFile(locked, 'nope');
    expect(store.getState().passwordPrompt).toEqual({ fileName: 'secret.pdf', retry: true });
    await store.loadFile(locked, 'user-secret');
    expect(store.getState()).toMatchObject({ hasDocument: true, pageCount: 2, passwordPrompt: null });
  });

  it('shows a clear error for a file that is not a PDF', async () => {
    const store = newStore();
    await store.loadFile(file('notes.pdf', new TextEncoder().encode('just some words')));
    expect(store.getState()).toMatchObject({ hasDocument: false, loading: false });
    expect(store.getState().error).toBe('The PDF file is corrupted and could not be read.');
  });

  it('drops a load when a second file is opened while the first is still being read', async () => {
    const store = newStore();
    const first = store.loadFile(file('a.pdf', await textPiecesPdf([{ text: 'from a', x: 20, y: 300 }])));
    const second = store.loadFile(file('b.pdf', await textPiecesPdf([{ text: 'from b', x: 20, y: 300 }])));
    await Promise.all([first, second]);
    expect(texts(store)).toEqual(['from b']);
    expect(store.getState().loading).toBe(false);
  });

  it('is clean again after undoing back to the saved step', async () => {
    const store = await loaded();
    const id = store.getState().pages[0].runs[0].id;
    store.dispatch(new SetColourCommand(0, id, { r: 255, g: 0, b: 0, a: 255 }));
    store.markSaved(store.savedPosition());
    expect(store.getState().dirty).toBe(false);
    store.dispatch(new EditTextCommand(0, id, 'first\nsecond\nthird!'));
    expect(store.getState().dirty).toBe(true);
    store.undo();
    expect(store.getState().dirty).toBe(false);
    store.undo();
    expect(store.getState().dirty).toBe(true);
  });

  it('recovers from a half-failed step: pages re-read, history dropped, unsaved until the next save', async () => {
    const store = await loaded();
    const id = store.getState().pages[0].runs[0].id;
    store.dispatch(new EditTextCommand(0, id, 'first\nsecond\nthird!'));
    store.dispatch(halfFailing);
    expect(store.getState().error).toBe('engine went away');
    expect(store.history.size()).toBe(0);
    expect(store.getState().dirty).toBe(true);
    expect(texts(store)).toEqual(['first\nsecond\nthird!']);
    store.undo();
    expect(store.getState().dirty).toBe(true);
    store.markSaved();
    expect(store.getState().dirty).toBe(false);
  });

  it('keeps history when a failed step undid itself, and shows why', async () => {
    const store = await loaded();
    const run = store.getState().pages[0].runs[0];
    store.dispatch(new SetColourCommand(0, run.id, { r: 0, g: 0, b: 255, a: 255 }));
    store.dispatch(new FailsAfterChange(0));
    expect(store.getState().error).toBe('gave up half-way');
    expect(store.history.size()).toBe(1);
    expect(store.document!.objects.fill(run.pdfiumObjPtr)).toEqual({ r: 0, g: 0, b: 255, a: 255 });
  });

  it('re-reads pages when the grouping mode changes, keeping unsaved changes unsaved but emptying undo', async () => {
    const store = await loaded();
    store.dispatch(new SetColourCommand(0, store.getState().pages[0].runs[0].id, { r: 0, g: 128, b: 0, a: 255 }));
    store.setGroupingMode('line');
    expect(texts(store)).toEqual(['first', 'second', 'third']);
    expect(store.history.size()).toBe(0);
    expect(store.getState().dirty).toBe(true);
  });

  it('clears the shared document 1500 ms after the screen goes, unless it comes back', async () => {
    const store = sharedEditorStore();
    await store.loadFile(file('doc.pdf', await textPiecesPdf(paragraph)));
    vi.useFakeTimers();
    try {
      const release = retainEditorStore();
      expect((globalThis as { __editor_store?: unknown }).__editor_store).toBe(store);
      release();
      vi.advanceTimersByTime(1400);
      const again = retainEditorStore();
      vi.advanceTimersByTime(1000);
      expect(store.getState().hasDocument).toBe(true);
      again();
      vi.advanceTimersByTime(1500);
      expect(store.getState().hasDocument).toBe(false);
      expect((globalThis as { __editor_store?: unknown }).__editor_store).toBeUndefined();
    } finally {
      vi.useRealTimers();
    }
  });
});
