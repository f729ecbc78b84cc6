import { EditTextCommand, ReflowWrapCommand } from '../commands/textCommands';
import type { EditorStore } from '../store/editorStore';

// Typing into a run. In Wrap mode a line that grows past the box's width re-wraps the run; the wrap
// joins the typing's undo step.

/** Same characters apart from the kind of white space at each place (a wrap turns spaces into line breaks). */
export const sameButBreaks = (a: string, b: string): boolean =>
  a.length === b.length && [...a].every((ch, k) => ch === b[k] || (/[ \n]/.test(ch) && /[ \n]/.test(b[k])));

/**
 * Writes the typed text into the run; with a wrap width, re-wraps it when a line got longer than that.
 * Answers the run's text when the wrap re-broke its lines (for the text box to follow), else null.
 */
export function typeIntoRun(store: EditorStore, pageIndex: number, runId: string, text: string, wrapWidthPt: number | null): string | null {
  store.dispatch(new EditTextCommand(pageIndex, runId, text));
  if (wrapWidthPt === null || !(wrapWidthPt > 0)) return null;
  store.dispatch(new ReflowWrapCommand(pageIndex, runId, wrapWidthPt, false));
  const run = store.getState().pages[pageIndex]?.runs.find((r) => r.id === runId);
  return run && run.text !== text && sameButBreaks(run.text, text) ? run.text : null;
}
