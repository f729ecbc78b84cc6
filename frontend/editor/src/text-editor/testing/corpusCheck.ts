import { spawnSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { EditTextCommand, InsertTextCommand, SetFontSizeCommand } from '../commands/textCommands';
import { EditorDocument } from '../model/editorDocument';
import { PageTransform } from '../model/pageTransform';
import type { Rect } from '../model/types';
import { exportBytes } from '../save/pdfiumSave';
import { EditorStore } from '../store/editorStore';

// One real-world file through the editor: opened, saved unchanged, and saved after one edit on page 1,
// each result read back with qpdf and pdftotext.

/** The text written by the edit; read back from page 1 of the saved file. */
export const EDIT_MARK = 'Edited61';

export type CorpusOutcome =
  | 'not-opened'
  | 'ok'
  | 'unchanged-differs'
  | 'edit-refused'
  | 'save-refused'
  | 'invalid-save'
  | 'lost-edit'
  | 'changed-pages';

export interface CorpusResult {
  file: string;
  outcome: CorpusOutcome;
  detail: string;
}

const TOOL_TIMEOUT_MS = 30_000;

function run(program: string, args: string[], encoding: BufferEncoding = 'latin1'): { status: number | null; out: string; err: string } {
  const r = spawnSync(program, args, { timeout: TOOL_TIMEOUT_MS, encoding, maxBuffer: 64 * 1024 * 1024 });
  return { status: r.status, out: r.stdout ?? '', err: r.stderr ?? '' };
}

/** qpdf's verdict on a file: 2 means errors (0 clean, 3 warnings only). */
const qpdfStatus = (file: string) => run('qpdf', ['--check', file]).status;

/** The text of each page as pdftotext reads it, and whether poppler reported syntax errors. */
function pagesText(file: string): { pages: string[]; syntaxErrors: boolean } {
  const r = run('pdftotext', ['-layout', '-enc', 'UTF-8', file, '-'], 'utf8');
  return { pages: r.out.split('\f').slice(0, -1), syntaxErrors: /Syntax Error/.test(r.err) };
}

/**
 * Text as compared: without white space, in compatibility form (a CJK font's full-width "Ｅ" is the letter E its
 * reader shows).
 */
const bare = (text: string) => text.normalize('NFKC').replace(/\s+/g, '');

/**
 * Checks one file. `scratch` answers a new temporary file path each call. Files the engine does not
 * open (damaged, or locked with a password) answer "not-opened".
 */
export async function checkCorpusFile(path: string, scratch: () => string): Promise<CorpusResult> {
  const file = path.split('/').pop()!;
  const input = new Uint8Array(readFileSync(path));
  let doc: EditorDocument;
  try {
    doc = await EditorDocument.open(input);
  } catch (error) {
    return { file, outcome: 'not-opened', detail: String(error) };
  }
  const store = new EditorStore();
  try {
    store.setDocument(doc);
    if (doc.pageCount < 1) return { file, outcome: 'not-opened', detail: 'no pages' };
    const unchanged = await exportBytes(doc);
    if (!Buffer.from(unchanged).equals(Buffer.from(input))) return { file, outcome: 'unchanged-differs', detail: `${input.length} -> ${unchanged.length} bytes` };

    const before = scratch();
    writeFileSync(before, input);
    const was = pagesText(before);
    store.ensurePage(0);
    const page = store.getState().pages[0];
    const d = page.display ?? new PageTransform({ left: 0, bottom: 0, right: page.width, top: page.height }, 0);
    // A line of at least as many characters as the mark is retyped as the mark (so the edit stays on the page), when
    // poppler can read it in the original: it lies inside the visible box and pdftotext finds each of its words there
    // (the words of a line set in vertical columns come out in another order). A line poppler cannot read (drawn outside the crop box, in a
    // font without a way back to Unicode, or in content poppler rejects) could not show whether the edit came back.
    // Without such a line the mark is added in the middle of the page.
    const readable = bare(was.pages[0] ?? '');
    const visible = (r: Rect) => r.x >= d.cropLeft - 1 && r.y >= d.cropBottom - 1 && r.x + r.width <= d.cropLeft + d.cropWidth + 1 && r.y + r.height <= d.cropBottom + d.cropHeight + 1;
    const target = page.runs.find(
      (r) => !r.locked && !r.text.includes('\n') && r.text.trim().length >= EDIT_MARK.length && visible(r.bounds) && r.text.split(/\s+/).every((word) => readable.includes(bare(word))),
    );
    if (target) store.dispatch(new EditTextCommand(0, target.id, EDIT_MARK));
    else {
      // At 5 % from the left of the page as shown and half way down, at a size that fits (Helvetica is about 0.6 em a
      // character); the text reads upright on a turned page, so it runs to the right as shown.
      const [x, y] = d.invert(0.05 * d.displayWidth, 0.5 * d.displayHeight);
      const insert = new InsertTextCommand(0, x, y, EDIT_MARK);
      store.dispatch(insert);
      const size = Math.min(12, (0.8 * d.displayWidth) / (0.6 * EDIT_MARK.length), 0.4 * d.displayHeight);
      if (insert.createdId && size < 12) store.dispatch(new SetFontSizeCommand(0, insert.createdId, size));
    }
    const failed = store.getState().error;
    if (failed) return { file, outcome: 'edit-refused', detail: failed };
    let saved: Uint8Array;
    try {
      saved = await exportBytes(doc);
    } catch (error) {
      return { file, outcome: 'save-refused', detail: error instanceof Error ? error.message : String(error) };
    }

    const after = scratch();
    writeFileSync(after, saved);
    // CORPUS_KEEP names a folder that keeps each saved file for a closer look.
    if (process.env.CORPUS_KEEP) writeFileSync(`${process.env.CORPUS_KEEP}/${file.replace(/\.pdf$/i, '')}.saved.pdf`, saved);
    const inputStatus = qpdfStatus(before);
    const savedStatus = qpdfStatus(after);
    const now = pagesText(after);
    // An input poppler cannot read at all (no pages) has no text to compare with.
    const comparable = was.pages.length > 0;
    if ((savedStatus === 2 && inputStatus !== 2) || (now.syntaxErrors && !was.syntaxErrors) || (comparable && now.pages.length !== was.pages.length)) {
      return { file, outcome: 'invalid-save', detail: `qpdf ${inputStatus} -> ${savedStatus}, syntax errors ${was.syntaxErrors} -> ${now.syntaxErrors}, pages ${was.pages.length} -> ${now.pages.length}` };
    }
    if (!bare(now.pages[0] ?? '').includes(EDIT_MARK)) return { file, outcome: 'lost-edit', detail: target ? `edited "${target.text.slice(0, 40)}"` : 'inserted text' };
    const changed = comparable ? now.pages.flatMap((text, k) => (k > 0 && text !== was.pages[k] ? [k + 1] : [])) : [];
    if (changed.length) return { file, outcome: 'changed-pages', detail: `pages ${changed.join(', ')}` };
    return { file, outcome: 'ok', detail: target ? 'retyped a run' : 'inserted text' };
  } finally {
    store.dispose();
  }
}
