import { EditTextCommand, ReflowWrapCommand } from '../commands/textCommands';
import { heapView } from '../model/engineObjects';
import type { EditorStore } from '../store/editorStore';

// Typing into a run. In Wrap mode a line that grows past the box's width re-wraps the run; the wrap
// joins the typing's undo step.

/** Same characters apart from the kind of white space at each place (a wrap turns spaces into line breaks). */
export const sameButBreaks = (a: string, b: string): boolean =>
  a.length === b.length && [...a].every((ch, k) => ch === b[k] || (/[ \n]/.test(ch) && /[ \n]/.test(b[k])));

/**
 * Breaks every line longer than `max` at its last space that keeps it within `max` (a word longer than
 * that stays whole on its own line). Only spaces become line breaks, so the text keeps its length.
 */
export function breakLines(text: string, widthOf: (s: string) => number, max: number): string {
  return text
    .split('\n')
    .map((line) => {
      const out = [...line];
      let start = 0;
      let lastSpace = -1;
      for (let k = 0; k < out.length; k += 1) {
        if (out[k] === ' ') {
          if (lastSpace >= start && widthOf(out.slice(start, k).join('')) > max) {
            out[lastSpace] = '\n';
            start = lastSpace + 1;
          }
          lastSpace = k;
        }
      }
      if (lastSpace >= start && widthOf(out.slice(start).join('')) > max) out[lastSpace] = '\n';
      return out.join('');
    })
    .join('\n');
}

/** The width of a text in the font and size of a text object, from the font's glyph widths (null when unknown). */
function measurer(store: EditorStore, objPtr: number, size: number): ((s: string) => number) | null {
  const doc = store.document;
  const font = doc ? doc.module.FPDFTextObj_GetFont(objPtr) : 0;
  if (!doc || !font) return null;
  const p = doc.objects.scratch.get('float', 4);
  return (s) => {
    let w = 0;
    for (const ch of s) {
      const cp = ch.codePointAt(0) ?? 0;
      if (cp <= 0xffff && doc.module.FPDFFont_GetGlyphWidth(font, cp, size, p)) w += heapView(doc.module).getFloat32(p, true);
      else w += size * 0.5;
    }
    return w;
  };
}

/**
 * Writes the typed text into the run; with a wrap width, a line that got longer than that width is
 * broken at spaces and the run laid out again, both in the typing's undo step. Answers the run's text
 * when the wrap re-broke its lines (for the text box to follow), else null.
 */
export function typeIntoRun(store: EditorStore, pageIndex: number, runId: string, text: string, wrapWidthPt: number | null): string | null {
  store.dispatch(new EditTextCommand(pageIndex, runId, text));
  if (wrapWidthPt === null || !(wrapWidthPt > 0)) return null;
  const current = () => store.getState().pages[pageIndex]?.runs.find((r) => r.id === runId);
  const run = current();
  const measure = run ? measurer(store, run.pdfiumObjPtr, run.fontSize) : null;
  if (run && measure) {
    const broken = breakLines(run.text, measure, wrapWidthPt);
    if (broken !== run.text) store.dispatch(new EditTextCommand(pageIndex, runId, broken));
  }
  store.dispatch(new ReflowWrapCommand(pageIndex, runId, wrapWidthPt, false));
  const after = current();
  return after && after.text !== text && sameButBreaks(after.text, text) ? after.text : null;
}
