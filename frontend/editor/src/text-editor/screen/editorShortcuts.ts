import { DeleteImageCommand, DeleteShapeCommand } from '../commands/objectCommands';
import { DeleteObjectCommand, DuplicateRunCommand, MergeRunsCommand } from '../commands/textCommands';
import type { RunSnapshot } from '../model/types';
import type { EditorStore } from '../store/editorStore';
import { dispatchAction } from './singleStep';

// Keyboard shortcuts on the editor's selection and pages beyond saving, undo and find.

export interface ShortcutContext {
  store: EditorStore;
  /** The command key (Cmd on Apple systems, else Ctrl) is down. */
  command: boolean;
  /** The key went to a text field. */
  inText: boolean;
  /** Asks the find bar for the next (1) or previous (-1) match. */
  findStep: (by: 1 | -1) => void;
  /** The scrolling area holding the pages. */
  stage: HTMLElement | null;
}

/** Deletes every selected run, image and shape as one step. */
export function deleteSelection(store: EditorStore): void {
  const { runIds, imageIds, shapeIds } = store.selection.get();
  const pages = store.getState().pages;
  const pageOf = (has: (p: (typeof pages)[number]) => boolean) => pages.find(has)?.pageIndex;
  const commands = [
    ...runIds.flatMap((id) => {
      const page = pageOf((p) => p.runs.some((r) => r.id === id));
      return page === undefined ? [] : [new DeleteObjectCommand(page, id)];
    }),
    ...imageIds.flatMap((id) => {
      const page = pageOf((p) => p.images.some((i) => i.id === id));
      return page === undefined ? [] : [new DeleteImageCommand(page, id)];
    }),
    ...shapeIds.flatMap((id) => {
      const page = pageOf((p) => p.shapes.some((s) => s.id === id));
      return page === undefined ? [] : [new DeleteShapeCommand(page, id)];
    }),
  ];
  dispatchAction(store, commands);
  store.selection.clear();
}

/** Merges the selected unlocked runs of one page into one paragraph (command+M or Group). */
export function groupRuns(store: EditorStore, runs: readonly RunSnapshot[]): void {
  const open = runs.filter((r) => !r.locked);
  if (open.length < 2 || new Set(open.map((r) => r.pageIndex)).size !== 1) return;
  const merge = new MergeRunsCommand(open[0].pageIndex, open.map((r) => r.id));
  store.dispatch(merge);
  const merged = store.getState().pages[open[0].pageIndex]?.runs.find((r) => open.some((o) => o.id === r.id));
  if (merged) store.selection.selectOne(merged.id);
}

/** The page shown at the top of the stage (0-based). */
function currentPage(stage: HTMLElement): number {
  const pages = [...stage.querySelectorAll<HTMLElement>('[data-testid="text-editor-page"]')];
  const top = stage.getBoundingClientRect().top;
  const k = pages.findIndex((p) => p.getBoundingClientRect().bottom > top + 8);
  return Math.max(0, k);
}

function showPage(stage: HTMLElement, index: number): void {
  const pages = stage.querySelectorAll<HTMLElement>('[data-testid="text-editor-page"]');
  const target = pages[Math.max(0, Math.min(pages.length - 1, index))];
  target?.scrollIntoView({ block: 'start' });
}

/** Handles a key; answers true when it was one of these shortcuts. */
export function handleShortcut(e: KeyboardEvent | { key: string; shiftKey: boolean }, c: ShortcutContext): boolean {
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  const { store } = c;
  if (e.key === 'F3' || (c.command && key === 'g')) {
    if (!store.getState().findOpen) store.setFindOpen(true);
    else c.findStep(e.shiftKey ? -1 : 1);
    return true;
  }
  if (c.inText) return false;
  const selectedRuns = () => {
    const ids = new Set(store.selection.get().runIds);
    return store.getState().pages.flatMap((p) => p.runs.filter((r) => ids.has(r.id)));
  };
  if (c.command && key === 'd') {
    const runs = selectedRuns().filter((r) => !r.locked);
    const copies = runs.map((r) => new DuplicateRunCommand(r.pageIndex, r.id));
    dispatchAction(store, copies);
    const made = copies.flatMap((d) => (d.createdId ? [d.createdId] : []));
    if (made.length) store.selection.selectMany(made);
    return true;
  }
  if (c.command && key === 'm') {
    groupRuns(store, selectedRuns());
    return true;
  }
  if (c.command && key === 'a') {
    store.ensureAllPages();
    const pages = store.getState().pages;
    store.selection.selectMany(
      pages.flatMap((p) => p.runs.map((r) => r.id)),
      false,
      pages.flatMap((p) => p.images.map((i) => i.id)),
    );
    return true;
  }
  if (c.stage && (e.key === 'PageUp' || e.key === 'PageDown')) {
    showPage(c.stage, currentPage(c.stage) + (e.key === 'PageUp' ? -1 : 1));
    return true;
  }
  if (c.stage && c.command && (e.key === 'Home' || e.key === 'End')) {
    showPage(c.stage, e.key === 'Home' ? 0 : Number.MAX_SAFE_INTEGER);
    return true;
  }
  return false;
}
