import { EditTextCommand } from '../commands/textCommands';
import type { PageSnapshot } from '../store/editorStore';
import { CompositeCommand } from '../store/commandHistory';
import { findMatches, replaceMatches, type FindOptions } from './findText';

// Find results across the document, and replacing them as one undo step.

export interface FoundRun {
  pageIndex: number;
  runId: string;
}

/** Every run holding a match, in page order. */
export function runsWithMatches(pages: readonly PageSnapshot[], query: string, o: FindOptions): FoundRun[] {
  return pages.flatMap((p) => p.runs.filter((r) => findMatches(r.text, query, o).length > 0).map((r) => ({ pageIndex: p.pageIndex, runId: r.id })));
}

/** One step replacing every match in every unlocked run (null when nothing matched); `count` is the runs changed. */
export function replaceAllCommand(
  pages: readonly PageSnapshot[],
  query: string,
  replacement: string,
  o: FindOptions,
): { command: CompositeCommand; count: number } | null {
  const edits = pages.flatMap((p) =>
    p.runs.flatMap((r) => {
      if (r.locked) return [];
      const next = replaceMatches(r.text, query, replacement, o);
      return next === null || next === r.text ? [] : [new EditTextCommand(p.pageIndex, r.id, next)];
    }),
  );
  return edits.length ? { command: new CompositeCommand(edits), count: edits.length } : null;
}
