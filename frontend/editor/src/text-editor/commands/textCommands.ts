import i18n from '../../app/i18n/instance';
import { blankRun, leafPtrs, type EditorPage, type LineSlot, type Matrix, type Rgba, type TextRun } from '../model/types';
import type { EditorCommand } from '../store/commandHistory';
import { PageCommand, RunCommand, findRun, unionRects, type PageEdit } from './pageEdit';
import { coverScannedRun } from './scannedText';
import { standardFontWritesAll } from '../model/fallbackFont';
import { emitText, standardFontFor, drawsText, type EmittedPiece } from '../emission/emitText';

export { standardFontFor };

// Commands on text runs.

const BLACK: Rgba = { r: 0, g: 0, b: 0, a: 255 };
const DEVICE = 'device:';
let created = 0;

const runName = (run: TextRun): string => run.text.split('\n')[0].slice(0, 24);

/** The engine handle of a document font id ("pdf:{ptr}:{family}"), or 0 for standard fonts. */
function fontPtrOf(fontId: string): number {
  const ptr = /^pdf:(\d+):/.exec(fontId)?.[1];
  return ptr ? Number(ptr) : 0;
}

const rotationOf = (matrix: Matrix) => ({ cos: matrix.a, sin: matrix.b });

/** Draws one line of new text in a standard font (Unicode fallback for what it cannot write); answers the new object. */
export function emitLine(edit: PageEdit, fontName: string, size: number, text: string, matrix: Matrix, fill: Rgba): number {
  const pieces = emitText({ edit, text, x: matrix.e, y: matrix.f, fontSize: size, fill, originalFontPtr: 0, originalFontSubset: false, fallbackFamily: fontName, rotation: rotationOf(matrix) });
  if (!pieces.length) throw new Error('None of the text can be written');
  return pieces[0].ptr;
}

/** The device font face of a font id ("device:{face}"), or null. */
const deviceFaceOf = (fontId: string): string | null => (fontId.startsWith(DEVICE) ? fontId.slice(DEVICE.length) : null);

/**
 * The font a run's new text is written in: its own when it can draw the text, a chosen device face,
 * else the family's standard font.
 */
function runFont(run: TextRun, fontId = run.fontId, subset = run.fontSubset) {
  const standard = fontId.startsWith('base14:') ? fontId.slice(7) : (deviceFaceOf(fontId) ?? standardFontFor(run.fontName));
  return { originalFontPtr: fontPtrOf(fontId), originalFontSubset: subset, fallbackFamily: standard };
}

/** The font id of text written with `font` (a run keeps a device face it was given). */
function writtenFontId(fontId: string, font: ReturnType<typeof runFont>): string {
  if (font.originalFontPtr || deviceFaceOf(fontId)) return fontId;
  return `base14:${font.fallbackFamily}`;
}

/** One line of a run's new text at (x, baseline); answers the objects written. */
function emitRunLine(edit: PageEdit, run: TextRun, font: ReturnType<typeof runFont>, size: number, text: string, x: number, baseline: number, rotation = rotationOf(placement(run, x, baseline))): EmittedPiece[] {
  return emitText({ edit, text, x, y: baseline, fontSize: size, fill: run.fill, ...font, rotation, charSpacingPt: run.charSpacingPt, tagMarks: run.tagMarks });
}

/** A quarter turn clockwise: text that reads downwards. */
const DOWNWARDS = { cos: 0, sin: -1 };

/** Unit matrix of a run without its scale, placed at a point. */
function placement(run: TextRun, x: number, y: number): Matrix {
  const scale = Math.hypot(run.matrix.a, run.matrix.b) || 1;
  return { a: run.matrix.a / scale, b: run.matrix.b / scale, c: run.matrix.c / scale, d: run.matrix.d / scale, e: x, f: y };
}

interface WrittenLine {
  pieces: EmittedPiece[];
  text: string;
  baseline: number;
  x: number;
}

/** Rebuilds a run's text, bounds and pointers after its objects were replaced by new lines. */
function adoptLines(edit: PageEdit, run: TextRun, lines: WrittenLine[], fontId: string, subset: boolean, text: string): void {
  const ptrs = lines.flatMap((l) => l.pieces.map((p) => p.ptr));
  const boundsOf = ptrs.map((p) => edit.doc.objects.bounds(p)).filter((b) => b !== null);
  run.text = text;
  run.fontId = fontId;
  if (fontId.startsWith('base14:')) run.fontName = fontId.slice(7);
  run.fontName = deviceFaceOf(fontId) ?? run.fontName;
  run.fontSubset = subset;
  run.mergedFromPtrs = null;
  run.mergedFromTexts = null;
  run.mergedFromBounds = null;
  run.mergedFromCharStarts = null;
  run.containerPtr = 0;
  run.topLevelContainerPtr = 0;
  run.charStartsX = null;
  run.charEndsX = null;
  run.charPositionsKey = null;
  run.dirty = true;
  if (ptrs.length) {
    run.pdfiumObjPtr = ptrs[0];
    run.matrix = edit.doc.objects.matrix(ptrs[0]);
  }
  run.bounds = unionRects(boundsOf) ?? run.bounds;
  const textLines = text.split('\n');
  if (textLines.length > 1) {
    let at = 0;
    const slots: LineSlot[] = [];
    textLines.forEach((t, k) => {
      const line = lines.find((l) => l.text === t && !slots.some((s) => s.mergedFromPtrs[0] === l.pieces[0]?.ptr));
      slots.push({
        startChar: at,
        endChar: at + t.length,
        baselineY: line?.baseline ?? run.matrix.f - k * (run.paragraphLineHeight ?? run.fontSize * 1.2),
        matrixE: line?.x ?? run.matrix.e,
        containerPtr: 0,
        fontId: run.fontId,
        fontSize: run.fontSize,
        fontSubset: subset,
        mergedFromPtrs: line ? line.pieces.map((p) => p.ptr) : [],
        mergedFromTexts: line ? line.pieces.map((p) => p.text) : [],
        mergedFromBounds: [],
        mergedFromCharStarts: line ? line.pieces.map((p) => p.start) : [],
      });
      at += t.length + 1;
    });
    run.paragraphLineHeight ??= run.fontSize * 1.2;
    run.paragraphLineSlots = slots;
    run.paragraphMemberPtrs = lines.map((l) => l.pieces[0]?.ptr ?? 0);
    run.paragraphMemberContainers = lines.map(() => 0);
    run.paragraphMemberFs = lines.map((l) => l.baseline);
    run.paragraphLeafPtrs = ptrs;
    run.paragraphLeafContainers = ptrs.map(() => 0);
  } else {
    run.paragraphLineSlots = null;
    run.paragraphMemberPtrs = null;
    run.paragraphMemberContainers = null;
    run.paragraphMemberFs = null;
    run.paragraphLeafPtrs = null;
    run.paragraphLeafContainers = null;
    const pieces = lines[0]?.pieces ?? [];
    if (pieces.length > 1) {
      run.mergedFromPtrs = pieces.map((p) => p.ptr);
      run.mergedFromTexts = pieces.map((p) => p.text);
      run.mergedFromCharStarts = pieces.map((p) => p.start);
      run.mergedFromBounds = pieces.map((p) => {
        const b = edit.doc.objects.bounds(p.ptr);
        return b ? { x: b.x, right: b.x + b.width } : { x: run.bounds.x, right: run.bounds.x };
      });
    }
  }
}

/** Removes the run's objects and draws its new text line by line at its origin, in its own font where it can. */
function overlay(edit: PageEdit, run: TextRun, next: string): void {
  leafPtrs(run).forEach((ptr) => edit.remove(ptr));
  const font = runFont(run);
  const lineHeight = run.paragraphLineHeight ?? run.fontSize * 1.2;
  const x = run.paragraphLineSlots?.[0]?.matrixE ?? run.matrix.e;
  const y = run.paragraphLineSlots?.[0]?.baselineY ?? run.matrix.f;
  const lines = next.split('\n').flatMap((t, k) => {
    if (!t.trim()) return [];
    if (run.vertical && !run.paragraphLineSlots) {
      // A column of a vertical font starts at the top centre of its first character: the new text reads down the
      // column from there (turned, its letters stand to the right of the line, so the line is set half a letter left),
      // and each further line is the next column to the left.
      const column = x - 0.35 * run.fontSize - k * lineHeight;
      return [{ pieces: emitRunLine(edit, run, font, run.fontSize, t, column, y, DOWNWARDS), text: t, baseline: y, x: column }];
    }
    const baseline = y - k * lineHeight;
    return [{ pieces: emitRunLine(edit, run, font, run.fontSize, t, x, baseline), text: t, baseline, x }];
  });
  adoptLines(edit, run, lines, writtenFontId(run.fontId, font), font.originalFontPtr ? run.fontSubset : false, next);
}

function commonPrefix(a: string, b: string): number {
  let k = 0;
  while (k < a.length && k < b.length && a[k] === b[k]) k += 1;
  return k;
}

function commonSuffix(a: string, b: string, prefix: number): number {
  let k = 0;
  while (k < a.length - prefix && k < b.length - prefix && a[a.length - 1 - k] === b[b.length - 1 - k]) k += 1;
  return k;
}

/**
 * One-line runs of several objects: only the pieces the change touches are rewritten. Answers
 * false when the change spans words (a rewritten piece would hold white space).
 */
function piecewise(edit: PageEdit, run: TextRun, next: string): boolean {
  const ptrs = run.mergedFromPtrs;
  const texts = run.mergedFromTexts;
  const starts = run.mergedFromCharStarts;
  if (!ptrs || !texts || !starts || ptrs.length < 2 || next.includes('\n')) return false;
  const old = run.text;
  const p = commonPrefix(old, next);
  const s = commonSuffix(old, next, p);
  const oldEnd = old.length - s;
  const inserted = next.slice(p, next.length - s);
  const pieces = ptrs.map((ptr, k) => ({ ptr, text: texts[k], start: starts[k], end: starts[k] + texts[k].length }));
  // Pieces the changed span overlaps; a pure insertion belongs to the piece it follows.
  let touched = pieces.filter((pc) => pc.start < oldEnd && pc.end > p);
  if (!touched.length) {
    const anchor = [...pieces].reverse().find((pc) => pc.end <= p) ?? pieces[0];
    if (anchor.end < p || (anchor.end === p && p < old.length && /\s/.test(old[p - 1] ?? ''))) return false;
    touched = [anchor];
  }
  const first = touched[0];
  const last = touched[touched.length - 1];
  const keptHead = old.slice(first.start, Math.max(first.start, Math.min(p, first.end)));
  const keptTail = old.slice(Math.min(last.end, Math.max(oldEnd, last.start)), last.end);
  const rewritten = keptHead + inserted + keptTail;
  if (/\s/.test(rewritten)) return false;
  if (rewritten === '' && touched.length === pieces.length) return false;
  if (!fontWrites(edit, run, inserted)) return false;
  if (rewritten === '') edit.remove(first.ptr);
  else if (!edit.setText(first.ptr, rewritten, first.text) || !drawsText(edit, first.ptr, rewritten)) return false;
  for (const pc of touched.slice(1)) edit.remove(pc.ptr);
  // The model: the joined text and the piece records.
  const kept = pieces.filter((pc) => !touched.includes(pc) || (pc === first && rewritten !== ''));
  const shift = next.length - old.length;
  run.text = next;
  run.mergedFromPtrs = kept.map((pc) => pc.ptr);
  run.mergedFromTexts = kept.map((pc) => (pc === first ? rewritten : pc.text));
  run.mergedFromCharStarts = kept.map((pc) => (pc.start > first.start ? pc.start + shift : pc.start));
  run.mergedFromBounds = kept.map((pc) => {
    const b = edit.doc.objects.bounds(pc.ptr);
    return b ? { x: b.x, right: b.x + b.width } : { x: run.bounds.x, right: run.bounds.x };
  });
  run.pdfiumObjPtr = kept[0]?.ptr ?? run.pdfiumObjPtr;
  run.bounds = unionRects(kept.map((pc) => edit.doc.objects.bounds(pc.ptr)).filter((b) => b !== null)) ?? run.bounds;
  run.dirty = true;
  return true;
}

/** Paragraphs whose change stays within one line with the same line count: that line alone is rewritten. */
function oneLineOfParagraph(edit: PageEdit, run: TextRun, next: string): boolean {
  const slots = run.paragraphLineSlots;
  if (!slots || slots.length < 2) return false;
  const oldLines = run.text.split('\n');
  const newLines = next.split('\n');
  if (oldLines.length !== newLines.length || oldLines.length !== slots.length) return false;
  const changed = oldLines.flatMap((l, k) => (l === newLines[k] ? [] : [k]));
  if (changed.length !== 1) return false;
  const k = changed[0];
  const slot = slots[k];
  const lineText = newLines[k];
  const inPlace =
    slot.mergedFromPtrs.length === 1 &&
    !/ {2}/.test(lineText) &&
    lineText.trim() &&
    edit.setText(slot.mergedFromPtrs[0], lineText, oldLines[k]) &&
    drawsText(edit, slot.mergedFromPtrs[0], lineText);
  if (inPlace) slot.mergedFromTexts = [lineText];
  else {
    slot.mergedFromPtrs.forEach((ptr) => edit.remove(ptr));
    const pieces = lineText.trim() ? emitRunLine(edit, run, runFont(run, slot.fontId, slot.fontSubset), slot.fontSize, lineText, slot.matrixE, slot.baselineY) : [];
    const ptrs = pieces.map((p) => p.ptr);
    const leaves = run.paragraphLeafPtrs ?? [];
    const firstLeaf = leaves.indexOf(slot.mergedFromPtrs[0]);
    const newLeaves = leaves.filter((p) => !slot.mergedFromPtrs.includes(p));
    newLeaves.splice(Math.max(0, firstLeaf), 0, ...ptrs);
    run.paragraphLeafPtrs = newLeaves;
    run.paragraphLeafContainers = newLeaves.map((p) => (ptrs.includes(p) ? 0 : (run.paragraphLeafContainers?.[leaves.indexOf(p)] ?? 0)));
    slot.mergedFromPtrs = ptrs;
    slot.mergedFromTexts = pieces.map((p) => p.text);
    slot.mergedFromCharStarts = pieces.map((p) => p.start);
    slot.containerPtr = 0;
  }
  let at = 0;
  slots.forEach((sl, j) => {
    sl.startChar = at;
    sl.endChar = at + newLines[j].length;
    at += newLines[j].length + 1;
  });
  run.text = next;
  run.dirty = true;
  run.charPositionsKey = null;
  return true;
}

const isScanned = (run: TextRun): boolean => run.renderMode === 3 || run.scanEdit;

/** Covers a scanned run's words in the paper colour once; later edits draw over the same cover. */
function coverOnce(edit: PageEdit, page: EditorPage, run: TextRun): void {
  if (run.scanEdit) return;
  const { cover, ink } = coverScannedRun(edit, page, run.bounds);
  run.coverRectPtr = cover;
  run.fill = ink;
  run.scanEdit = true;
}

/** Scanned text: the scanned words are covered and the new text is drawn visibly in the ink colour. */
function scannedEdit(edit: PageEdit, page: EditorPage, run: TextRun, next: string): void {
  coverOnce(edit, page, run);
  overlay(edit, run, next);
  run.renderMode = 0;
}

/**
 * A paragraph (or a one-line run) whose line count changes: the changed lines are replaced, new
 * lines are written in the slots' places and the lines after them move by whole line heights.
 * Unchanged lines keep their objects.
 */
function changeLineCount(edit: PageEdit, run: TextRun, next: string): boolean {
  const slots = run.paragraphLineSlots ?? (run.text.includes('\n') ? null : splitLines(run));
  const oldLines = run.text.split('\n');
  const newLines = next.split('\n');
  if (!slots || oldLines.length !== slots.length || newLines.length === oldLines.length) return false;
  // A one-line run takes part only when the new lines are appended below it.
  if (!run.paragraphLineSlots && !next.startsWith(`${run.text}\n`)) return false;
  let head = 0;
  while (head < oldLines.length && head < newLines.length && oldLines[head] === newLines[head]) head += 1;
  let tail = 0;
  while (
    tail < oldLines.length - head &&
    tail < newLines.length - head &&
    oldLines[oldLines.length - 1 - tail] === newLines[newLines.length - 1 - tail]
  ) {
    tail += 1;
  }
  const lineHeight = run.paragraphLineHeight ?? run.fontSize * 1.2;
  const firstBaseline = slots[0].baselineY;
  const left = slots[0].matrixE;
  const removed = slots.slice(head, slots.length - tail);
  for (const slot of removed) slot.mergedFromPtrs.forEach((ptr) => edit.remove(ptr));
  const model = removed[0] ?? slots[Math.max(0, head - 1)];
  const font = runFont(run, model.fontId, model.fontSubset);
  const added: LineSlot[] = newLines.slice(head, newLines.length - tail).map((text, j) => {
    const baselineY = firstBaseline - (head + j) * lineHeight;
    const x = removed[j]?.matrixE ?? left;
    const pieces = text.trim() ? emitRunLine(edit, run, font, model.fontSize, text, x, baselineY) : [];
    return {
      ...model,
      startChar: 0,
      endChar: 0,
      baselineY,
      matrixE: x,
      containerPtr: 0,
      fontId: writtenFontId(model.fontId, font),
      fontSubset: font.originalFontPtr ? model.fontSubset : false,
      mergedFromPtrs: pieces.map((p) => p.ptr),
      mergedFromTexts: pieces.map((p) => p.text),
      mergedFromBounds: [],
      mergedFromCharStarts: pieces.map((p) => p.start),
    };
  });
  // Lines after the change move up or down by the change in line count.
  const shift = -(added.length - removed.length) * lineHeight;
  const following = slots.slice(slots.length - tail);
  for (const slot of following) {
    for (const ptr of slot.mergedFromPtrs) {
      edit.translate(ptr, 0, shift);
    }
    slot.baselineY += shift;
  }
  const all = [...slots.slice(0, head), ...added, ...following];
  let at = 0;
  all.forEach((slot, j) => {
    slot.startChar = at;
    slot.endChar = at + newLines[j].length;
    at += newLines[j].length + 1;
  });
  run.text = next;
  run.paragraphLineHeight = lineHeight;
  run.paragraphLineSlots = all;
  run.paragraphLeafPtrs = all.flatMap((sl) => sl.mergedFromPtrs);
  run.paragraphLeafContainers = all.flatMap((sl) => sl.mergedFromPtrs.map(() => sl.containerPtr));
  run.paragraphMemberPtrs = all.map((sl) => sl.mergedFromPtrs[0] ?? 0);
  run.paragraphMemberContainers = all.map((sl) => sl.containerPtr);
  run.paragraphMemberFs = all.map((sl) => sl.baselineY);
  run.paragraphSoftStarts ??= [];
  run.mergedFromPtrs = null;
  run.mergedFromTexts = null;
  run.mergedFromBounds = null;
  run.mergedFromCharStarts = null;
  const leaves = run.paragraphLeafPtrs;
  run.pdfiumObjPtr = leaves[0] ?? run.pdfiumObjPtr;
  run.bounds = unionRects(leaves.map((p) => edit.doc.objects.bounds(p)).filter((b) => b !== null)) ?? run.bounds;
  run.charPositionsKey = null;
  run.dirty = true;
  return true;
}

/**
 * How the run's font draws: from a whole program embedded in the file ("program", its own glyphs for any text),
 * from glyphs the file defines one by one without a program ("own-glyphs", a Type 3 font: only the characters
 * it has), or otherwise ("other": a standard or not embedded font).
 */
function fontKind(edit: PageEdit, run: TextRun): 'program' | 'own-glyphs' | 'other' {
  if (run.fontId.startsWith('base14:')) return 'other';
  const m = edit.doc.module;
  const font = m.FPDFTextObj_GetFont(run.pdfiumObjPtr);
  if (!font || m.FPDFFont_GetIsEmbedded(font) !== 1) return 'other';
  return edit.doc.objects.fontDataSize(font) > 0 ? 'program' : 'own-glyphs';
}

/**
 * Whether the run's own font can write `added` in place: a standard font its Windows Latin
 * characters, a subset or a Type 3 font only characters the run already shows (their glyphs are in
 * the file), a whole embedded program anything. A font the file does not embed that shows other than
 * Windows Latin text (a CJK or symbol font) has codes of its own: only the characters the run shows
 * have codes that readers map back to them.
 */
function fontWrites(edit: PageEdit, run: TextRun, added: string): boolean {
  const kind = fontKind(edit, run);
  const ownCodes = kind === 'other' && !run.fontId.startsWith('base14:') && !standardFontWritesAll(run.text);
  if (run.fontSubset || kind === 'own-glyphs' || ownCodes) return [...added].every((ch) => run.text.includes(ch));
  return kind === 'program' || standardFontWritesAll(added);
}

/** Replaces the text of a run, choosing one way of writing it on first application. */
export class EditTextCommand extends RunCommand {
  readonly type = 'edit-text';
  private previousText: string | null = null;

  constructor(
    pageIndex: number,
    runId: string,
    readonly nextText: string,
  ) {
    super(pageIndex, runId);
  }

  protected change(edit: PageEdit, page: EditorPage, run: TextRun): boolean {
    if (run.text === this.nextText) return false;
    this.previousText = run.text;
    const next = this.nextText;
    if (isScanned(run)) {
      scannedEdit(edit, page, run, next);
      return true;
    }
    if (oneLineOfParagraph(edit, run, next)) return true;
    if (changeLineCount(edit, run, next)) return true;
    if (!run.paragraphLineSlots && piecewise(edit, run, next)) return true;
    const simple =
      !run.paragraphLineSlots &&
      !/\n| {2}/.test(next) &&
      leafPtrs(run).length === 1 &&
      (run.fontId.startsWith('base14:') || !run.mergedFromPtrs) &&
      fontWrites(edit, run, next);
    if (simple && next.trim() && edit.setText(run.pdfiumObjPtr, next, run.text) && drawsText(edit, run.pdfiumObjPtr, next)) {
      run.text = next;
      run.dirty = true;
      run.charPositionsKey = null;
      const b = edit.doc.objects.bounds(run.pdfiumObjPtr);
      if (b) run.bounds = b;
      return true;
    }
    overlay(edit, run, next);
    return true;
  }

  coalesceKey(): string {
    return `edit-text:${this.pageIndex}:${this.runId}`;
  }

  /** A line break typed right after another edit of the run joins that step whatever the time. */
  coalesceIgnoresTimeWindow(previous: EditorCommand): boolean {
    const before = this.previousText;
    if (before === null || !(previous.coalesceKey?.() === this.coalesceKey())) return false;
    const p = commonPrefix(before, this.nextText);
    const s = commonSuffix(before, this.nextText, p);
    return before.length - s === p && /^\n+$/.test(this.nextText.slice(p, this.nextText.length - s));
  }

  describe(): string {
    return i18n.t('pdfTextEditor.commands.typeInto', { run: this.runId, defaultValue: 'Type into {{run}}' });
  }
}

/** A new run in Helvetica 12 pt, black, with its baseline at (x, y), turned with the page. */
export class InsertTextCommand extends PageCommand {
  readonly type = 'insert-text';
  createdId: string | null = null;

  constructor(
    pageIndex: number,
    readonly x: number,
    readonly y: number,
    readonly text = 'Text',
  ) {
    super(pageIndex);
  }

  protected perform(edit: PageEdit, page: EditorPage): boolean {
    const turn = (page.display.rotate * Math.PI) / 2;
    const [cos, sin] = [Math.round(Math.cos(turn)), Math.round(Math.sin(turn))];
    // Text reads upright on a turned page: rotate it against the page's turn.
    const matrix: Matrix = { a: cos, b: sin, c: -sin, d: cos, e: this.x, f: this.y };
    // Redo brings the run back under the same id, so the later steps of the history still find it.
    this.createdId = insertRun(edit, page, this.text, matrix, 'Helvetica', 12, BLACK, this.createdId).id;
    return true;
  }
}

/** Writes a one-line run of new text in a standard font and adds it to the page model (under `id` when given). */
export function insertRun(edit: PageEdit, page: EditorPage, text: string, matrix: Matrix, fontName: string, size: number, fill: Rgba, id: string | null = null): TextRun {
  const ptr = emitLine(edit, fontName, size, text, matrix, fill);
  created += 1;
  const run = blankRun({
    id: id ?? `p${page.index}-new-${created}-${ptr}`,
    pageIndex: page.index,
    pdfiumObjPtr: ptr,
    bounds: edit.doc.objects.bounds(ptr) ?? { x: matrix.e, y: matrix.f, width: 0, height: size },
    matrix,
    text,
    fontId: `base14:${fontName}`,
    fontName,
    fontSize: size,
    fill: { ...fill },
    dirty: true,
  });
  page.runs.push(run);
  return run;
}

/** Moves every object of a run by (dx, dy). */
export class MoveTextRunCommand extends RunCommand {
  readonly type = 'move-text-run';

  constructor(
    pageIndex: number,
    runId: string,
    readonly dx: number,
    readonly dy: number,
  ) {
    super(pageIndex, runId);
  }

  protected change(edit: PageEdit, page: EditorPage, run: TextRun): boolean {
    if ((this.dx === 0 && this.dy === 0)) return false;
    moveRun(edit, run, this.dx, this.dy);
    return true;
  }
}

/** Moves every object of a run by (dx, dy) in page space, and its model with it. */
export function moveRun(edit: PageEdit, run: TextRun, dx: number, dy: number): void {
  leafPtrs(run).forEach((ptr) => edit.translate(ptr, dx, dy));
  run.bounds = { ...run.bounds, x: run.bounds.x + dx, y: run.bounds.y + dy };
  run.matrix = { ...run.matrix, e: run.matrix.e + dx, f: run.matrix.f + dy };
  run.charStartsX = run.charStartsX?.map((v) => v + dx) ?? null;
  run.charEndsX = run.charEndsX?.map((v) => v + dx) ?? null;
  run.mergedFromBounds = run.mergedFromBounds?.map((b) => ({ x: b.x + dx, right: b.right + dx })) ?? null;
  run.paragraphMemberFs = run.paragraphMemberFs?.map((f) => f + dy) ?? null;
  for (const slot of run.paragraphLineSlots ?? []) {
    slot.baselineY += dy;
    slot.matrixE += dx;
    slot.mergedFromBounds = slot.mergedFromBounds.map((b) => ({ x: b.x + dx, right: b.right + dx }));
  }
  run.dirty = true;
}

/** A copy of a run's text in a standard font, 12 pt to the right and 12 pt down. */
export class DuplicateRunCommand extends PageCommand {
  readonly type = 'duplicate-run';
  createdId: string | null = null;

  constructor(
    pageIndex: number,
    readonly runId: string,
  ) {
    super(pageIndex);
  }

  protected perform(edit: PageEdit, page: EditorPage): boolean {
    const run = findRun(page, this.runId);
    if (!run) return false;
    const text = run.text.replace(/\n/g, ' ');
    const fontName = run.fontId.startsWith('base14:') ? run.fontId.slice(7) : standardFontFor(run.fontName);
    const matrix = placement(run, run.matrix.e + 12, run.matrix.f - 12);
    this.createdId = insertRun(edit, page, text, matrix, fontName, Math.max(4, run.fontSize), run.fill, this.createdId).id;
    return true;
  }
}

/** Sets the fill colour of every object of a run. */
export class SetColourCommand extends RunCommand {
  readonly type = 'set-colour';

  constructor(
    pageIndex: number,
    runId: string,
    readonly nextFill: Rgba,
  ) {
    super(pageIndex, runId);
  }

  protected change(edit: PageEdit, page: EditorPage, run: TextRun): boolean {
    for (const ptr of leafPtrs(run)) edit.setFill(ptr, this.nextFill);
    run.fill = { ...this.nextFill };
    run.dirty = true;
    return true;
  }

  coalesceKey(): string {
    return 'set-colour';
  }

  describe(): string {
    return i18n.t('pdfTextEditor.commands.setColour', { run: this.runId, defaultValue: 'Set colour on {{run}}' });
  }
}

/** Sets (or removes, with null) the glyph outline of a run's objects. */
export class SetTextOutlineCommand extends RunCommand {
  readonly type = 'set-text-outline';

  constructor(
    pageIndex: number,
    runId: string,
    readonly stroke: Rgba | null,
    readonly width: number,
  ) {
    super(pageIndex, runId);
  }

  protected change(edit: PageEdit, page: EditorPage, run: TextRun): boolean {
    const width = Math.max(0, this.width);
    for (const ptr of leafPtrs(run)) edit.setStroke(ptr, this.stroke, width);
    run.stroke = this.stroke ? { ...this.stroke } : null;
    run.strokeWidth = width;
    run.renderMode = this.stroke && width > 0 ? 2 : 0;
    run.dirty = true;
    return true;
  }

  coalesceKey(): string {
    return 'set-text-outline';
  }

  describe(): string {
    return i18n.t('pdfTextEditor.commands.setOutline', { run: this.runId, defaultValue: 'Set outline on {{run}}' });
  }
}

/** Scales a run's objects to a new font size about their own origins. */
export class SetFontSizeCommand extends RunCommand {
  readonly type = 'set-font-size';

  constructor(
    pageIndex: number,
    runId: string,
    readonly nextSize: number,
  ) {
    super(pageIndex, runId);
  }

  protected change(edit: PageEdit, _page: EditorPage, run: TextRun): boolean {
    return setRunFontSize(edit, run, this.nextSize);
  }

  coalesceKey(): string {
    return `set-font-size:${this.pageIndex}:${this.runId}`;
  }
}

/** Scales a run's objects about its origin to a new font size; answers false when there is nothing to do. */
export function setRunFontSize(edit: PageEdit, run: TextRun, nextSize: number): boolean {
  if (!(nextSize > 0) || Math.abs(nextSize - run.fontSize) < 1e-6) return false;
  const k = nextSize / run.fontSize;
  const originX = run.matrix.e;
  const originY = run.matrix.f;
  leafPtrs(run).forEach((ptr) => {
    edit.own(ptr);
    const mx = edit.doc.objects.matrix(ptr);
    // Scale about the run's origin so that the pieces keep their places relative to each other.
    edit.setMatrix(ptr, { a: mx.a * k, b: mx.b * k, c: mx.c * k, d: mx.d * k, e: originX + (mx.e - originX) * k, f: originY + (mx.f - originY) * k });
  });
  run.fontSize = nextSize;
  if (run.paragraphLineHeight) run.paragraphLineHeight *= k;
  run.bounds = unionRects(leafPtrs(run).map((p) => edit.doc.objects.bounds(p)).filter((b) => b !== null)) ?? run.bounds;
  run.charPositionsKey = null;
  run.dirty = true;
  return true;
}

/**
 * Re-writes a run's text in another font: a standard family or font name, a document font by its id
 * ("pdf:{ptr}:{family}") or a device face read beforehand ("device:{face}").
 */
export class SetFontFamilyCommand extends RunCommand {
  readonly type = 'set-font-family';

  constructor(
    pageIndex: number,
    runId: string,
    readonly nextFamily: string,
  ) {
    super(pageIndex, runId);
  }

  protected change(edit: PageEdit, page: EditorPage, run: TextRun): boolean {
    const next = this.nextFamily;
    let target: { fontId: string; fontName: string; subset: boolean };
    if (next.startsWith('pdf:')) {
      const user = edit.doc.loadedPages().flatMap((p) => p.runs).find((r) => r.fontId === next);
      if (!user) return false;
      target = { fontId: next, fontName: user.fontName, subset: user.fontSubset };
    } else if (deviceFaceOf(next)) target = { fontId: next, fontName: deviceFaceOf(next)!, subset: false };
    else {
      const fontName = standardFontFor(next);
      target = { fontId: `base14:${fontName}`, fontName, subset: false };
    }
    if (run.fontId === target.fontId) return false;
    run.fontId = target.fontId;
    run.fontName = target.fontName;
    run.fontSubset = target.subset;
    // A paragraph's lines all take the new font.
    for (const slot of run.paragraphLineSlots ?? []) {
      slot.fontId = target.fontId;
      slot.fontSubset = target.subset;
    }
    overlay(edit, run, run.text);
    return true;
  }
}

/** The editor-only lock of a run or image (never written to the file). */
export class SetLockCommand extends PageCommand {
  readonly type = 'set-lock';

  constructor(
    pageIndex: number,
    readonly targetId: string,
    readonly locked: boolean,
  ) {
    super(pageIndex);
  }

  protected get regenerates(): boolean {
    return false;
  }

  protected perform(_edit: PageEdit, page: EditorPage): boolean {
    const target = findRun(page, this.targetId) ?? page.images.find((i) => i.id === this.targetId);
    if (!target || target.locked === this.locked) return false;
    target.locked = this.locked;
    return true;
  }
}

/** Removes every object of a run. */
export class DeleteObjectCommand extends RunCommand {
  readonly type = 'delete-object';

  constructor(
    pageIndex: number,
    runId: string,
  ) {
    super(pageIndex, runId);
  }

  protected change(edit: PageEdit, page: EditorPage, run: TextRun): boolean {
    // Scanned words stay in the page image: they are covered as well.
    if (isScanned(run)) coverOnce(edit, page, run);
    deleteRun(edit, page, run);
    return true;
  }
}

/** Takes a run's objects off the page and the run out of the page model. */
export function deleteRun(edit: PageEdit, page: EditorPage, run: TextRun): void {
  leafPtrs(run).forEach((ptr) => edit.remove(ptr));
  page.runs = page.runs.filter((r) => r !== run);
}

/** Makes one paragraph of several runs, ordered top to bottom, represented by the topmost. */
export class MergeRunsCommand extends PageCommand {
  readonly type = 'merge-runs';

  constructor(
    pageIndex: number,
    readonly runIds: string[],
  ) {
    super(pageIndex);
  }

  protected get regenerates(): boolean {
    return false;
  }

  protected perform(_edit: PageEdit, page: EditorPage): boolean {
    const runs = this.runIds.map((id) => findRun(page, id)).filter((r): r is TextRun => !!r && !r.locked);
    if (runs.length < 2) return false;
    runs.sort((p, q) => q.matrix.f - p.matrix.f || p.bounds.x - q.bounds.x);
    const lines = runs.flatMap((r) => splitLines(r));
    const top = runs[0];
    const gaps = lines.slice(1).map((l, k) => lines[k].baselineY - l.baselineY).filter((g) => g > 0);
    const merged: TextRun = {
      ...top,
      text: runs.map((r) => r.text).join('\n'),
      bounds: unionRects(runs.map((r) => r.bounds))!,
      mergedFromPtrs: null,
      mergedFromTexts: null,
      mergedFromBounds: null,
      mergedFromCharStarts: null,
      charStartsX: null,
      charEndsX: null,
      charPositionsKey: null,
      paragraphLineHeight: gaps.length ? gaps.sort((a, b) => a - b)[gaps.length >> 1] : top.fontSize * 1.2,
      paragraphLineSlots: [],
      paragraphMemberPtrs: lines.map((l) => l.mergedFromPtrs[0] ?? 0),
      paragraphMemberContainers: lines.map((l) => l.containerPtr),
      paragraphMemberFs: lines.map((l) => l.baselineY),
      paragraphLeafPtrs: lines.flatMap((l) => l.mergedFromPtrs),
      paragraphLeafContainers: lines.flatMap((l) => l.mergedFromPtrs.map(() => l.containerPtr)),
      dirty: true,
    };
    let at = 0;
    merged.paragraphLineSlots = lines.map((l) => {
      const length = l.endChar - l.startChar;
      const slot = { ...l, startChar: at, endChar: at + length };
      at += length + 1;
      return slot;
    });
    page.runs = page.runs.flatMap((r) => (r === top ? [merged] : runs.includes(r) ? [] : [r]));
    return true;
  }

  describe(): string {
    return i18n.t('pdfTextEditor.commands.mergeRuns', { count: this.runIds.length, defaultValue: 'Merge {{count}} runs into a paragraph' });
  }
}

/** The line slots of a run (one slot for a one-line run). */
function splitLines(run: TextRun): LineSlot[] {
  if (run.paragraphLineSlots?.length) return run.paragraphLineSlots.map((s) => ({ ...s }));
  return [
    {
      startChar: 0,
      endChar: run.text.length,
      baselineY: run.matrix.f,
      matrixE: run.matrix.e,
      containerPtr: run.containerPtr,
      fontId: run.fontId,
      fontSize: run.fontSize,
      fontSubset: run.fontSubset,
      mergedFromPtrs: run.mergedFromPtrs ?? [run.pdfiumObjPtr],
      mergedFromTexts: run.mergedFromTexts ?? [run.text],
      mergedFromBounds: run.mergedFromBounds ?? [{ x: run.bounds.x, right: run.bounds.x + run.bounds.width }],
      mergedFromCharStarts: run.mergedFromCharStarts ?? [0],
    },
  ];
}

/** Splits a paragraph of two or more lines into one run per line. */
export class UngroupParagraphCommand extends RunCommand {
  readonly type = 'ungroup-paragraph';

  constructor(
    pageIndex: number,
    runId: string,
  ) {
    super(pageIndex, runId);
  }

  protected get regenerates(): boolean {
    return false;
  }

  protected change(edit: PageEdit, page: EditorPage, run: TextRun): boolean {
    return ungroupRun(edit, page, run) !== null;
  }

  describe(): string {
    return i18n.t('pdfTextEditor.commands.ungroupParagraph', { run: this.runId, defaultValue: 'Ungroup paragraph {{run}}' });
  }
}

/** Splits a paragraph run into one run per line in the page model; answers the lines, or null for a one-line run. */
export function ungroupRun(edit: PageEdit, page: EditorPage, run: TextRun): TextRun[] | null {
  const slots = run.paragraphLineSlots;
  if (!slots || slots.length < 2) return null;
  const texts = run.text.split('\n');
  const lines = slots.map((slot, i) => {
    const ptrs = slot.mergedFromPtrs;
    const bounds = unionRects(ptrs.map((p) => edit.doc.objects.bounds(p)).filter((b) => b !== null)) ?? run.bounds;
    return blankRun({
      ...run,
      id: `${run.id}-line-${i}-${ptrs[0] ?? 0}`,
      pdfiumObjPtr: ptrs[0] ?? 0,
      bounds,
      matrix: { ...run.matrix, e: slot.matrixE, f: slot.baselineY },
      text: texts[i] ?? '',
      fontId: slot.fontId,
      fontSize: slot.fontSize,
      fontSubset: slot.fontSubset,
      containerPtr: slot.containerPtr,
      mergedFromPtrs: ptrs.length > 1 ? [...ptrs] : null,
      mergedFromTexts: ptrs.length > 1 ? [...slot.mergedFromTexts] : null,
      mergedFromBounds: ptrs.length > 1 ? slot.mergedFromBounds.map((b) => ({ ...b })) : null,
      mergedFromCharStarts: ptrs.length > 1 ? [...slot.mergedFromCharStarts] : null,
      paragraphLineHeight: null,
      paragraphMemberPtrs: null,
      paragraphMemberContainers: null,
      paragraphMemberFs: null,
      paragraphLeafPtrs: null,
      paragraphLeafContainers: null,
      paragraphLineSlots: null,
      paragraphSoftStarts: null,
      charStartsX: null,
      charEndsX: null,
      charPositionsKey: null,
      dirty: true,
    });
  });
  page.runs = page.runs.flatMap((r) => (r === run ? lines : [r]));
  return lines;
}

/** Moves each line of a paragraph so that its left edge, right edge or centre matches the paragraph. */
export class AlignParagraphLinesCommand extends RunCommand {
  readonly type = 'align-paragraph-lines';

  constructor(
    pageIndex: number,
    runId: string,
    readonly mode: 'left' | 'right' | 'center',
  ) {
    super(pageIndex, runId);
  }

  protected change(edit: PageEdit, _page: EditorPage, run: TextRun): boolean {
    const slots = run.paragraphLineSlots;
    if (!slots || slots.length < 2) return false;
    const extents = slots.map((s) => unionRects(s.mergedFromPtrs.map((p) => edit.doc.objects.bounds(p)).filter((b) => b !== null)));
    const known = extents.filter((e) => e !== null);
    if (!known.length) return false;
    const left = Math.min(...known.map((e) => e.x));
    const right = Math.max(...known.map((e) => e.x + e.width));
    let moved = false;
    slots.forEach((slot, k) => {
      const e = extents[k];
      if (!e) return;
      const shift = this.mode === 'left' ? left - e.x : this.mode === 'right' ? right - (e.x + e.width) : (left + right) / 2 - (e.x + e.width / 2);
      if (Math.abs(shift) < 0.01) return;
      for (const ptr of slot.mergedFromPtrs) edit.translate(ptr, shift, 0);
      slot.matrixE += shift;
      slot.mergedFromBounds = slot.mergedFromBounds.map((b) => ({ x: b.x + shift, right: b.right + shift }));
      moved = true;
    });
    if (!moved) return false;
    run.bounds = unionRects(leafPtrs(run).map((p) => edit.doc.objects.bounds(p)).filter((b) => b !== null)) ?? run.bounds;
    run.charPositionsKey = null;
    run.dirty = true;
    return true;
  }
}

/** A piece of a run that reflow moves as a whole. */
interface FlowPiece {
  ptr: number;
  container: number;
  text: string;
  x: number;
  right: number;
  baseline: number;
  /** The piece follows a line break of the text. */
  breakBefore: boolean;
}

function flowPieces(edit: PageEdit, run: TextRun): FlowPiece[] {
  const slots = run.paragraphLineSlots ?? splitLines(run);
  return slots.flatMap((slot, line) =>
    slot.mergedFromPtrs.flatMap((ptr, k) => {
      const b = edit.doc.objects.bounds(ptr);
      if (!b) return [];
      return [
        {
          ptr,
          container: slot.containerPtr,
          text: (slot.mergedFromTexts[k] ?? '').trim(),
          x: b.x,
          right: b.x + b.width,
          baseline: edit.doc.objects.matrix(ptr).f,
          breakBefore: line > 0 && k === 0 && /\n/.test(run.text),
        },
      ];
    }),
  );
}

/** Where each piece goes: its new left edge and baseline. */
export function layOutPieces(
  pieces: readonly { x: number; right: number; baseline: number; breakBefore: boolean }[],
  left: number,
  top: number,
  width: number,
  lineHeight: number,
  typicalGap: number,
): { x: number; baseline: number }[] {
  const out: { x: number; baseline: number }[] = [];
  let cursor = left;
  let baseline = top;
  let onLine = 0;
  pieces.forEach((p, k) => {
    const w = p.right - p.x;
    const prev = pieces[k - 1];
    const measured = prev && Math.abs(prev.baseline - p.baseline) < 1 ? p.x - prev.right : null;
    const gap = measured !== null && measured >= 0 ? measured : typicalGap;
    let x = onLine ? cursor + gap : left;
    if (onLine && (p.breakBefore || x + w > left + width)) {
      baseline -= lineHeight;
      x = left;
      onLine = 0;
    }
    out.push({ x, baseline });
    cursor = x + w;
    onLine += 1;
  });
  return out;
}

/** Re-breaks a run into lines no wider than a width by moving its pieces (never rewriting them). */
export class ReflowWrapCommand extends RunCommand {
  readonly type = 'reflow-wrap';

  constructor(
    pageIndex: number,
    runId: string,
    readonly maxWidthPt: number,
    readonly explicit: boolean,
  ) {
    super(pageIndex, runId);
  }

  protected change(edit: PageEdit, page: EditorPage, run: TextRun): boolean {
    const scale = Math.hypot(run.matrix.a, run.matrix.b);
    if (!(scale > 0) || Math.abs(run.matrix.b) / scale > 0.02 || run.matrix.a <= 0) return false;
    const size = run.fontSize;
    const left = run.bounds.x;
    const pageRight = page.display.cropLeft + page.display.cropWidth;
    const asked = this.explicit ? Math.max(this.maxWidthPt, 4 * size) : this.maxWidthPt;
    const width = Math.max(4 * size, Math.min(asked, pageRight - left));
    const pieces = flowPieces(edit, run);
    if (!pieces.length) return false;
    if (!this.explicit && !pieces.some((p) => p.right > left + width + 0.5)) return false;
    const gaps = pieces.slice(1).flatMap((p, k) => (Math.abs(p.baseline - pieces[k].baseline) < 1 && p.x > pieces[k].right ? [p.x - pieces[k].right] : []));
    const typical = gaps.length ? [...gaps].sort((a, b) => a - b)[gaps.length >> 1] : 0.25 * size;
    const lineHeight = run.paragraphLineHeight ?? size * 1.2;
    const placed = layOutPieces(pieces, left, pieces[0].baseline, width, lineHeight, typical);
    pieces.forEach((p, k) => {
      const dx = placed[k].x - p.x;
      const dy = placed[k].baseline - p.baseline;
      if (Math.abs(dx) < 0.01 && Math.abs(dy) < 0.01) return;
      edit.translate(p.ptr, dx, dy);
    });
    // The model: one line slot per laid-out line.
    const lines: { baseline: number; items: FlowPiece[] }[] = [];
    pieces.forEach((p, k) => {
      const last = lines[lines.length - 1];
      if (last && Math.abs(last.baseline - placed[k].baseline) < 0.01) last.items.push(p);
      else lines.push({ baseline: placed[k].baseline, items: [p] });
    });
    const lineTexts = lines.map((l) => l.items.map((i) => i.text).join(' '));
    const slots: LineSlot[] = [];
    let at = 0;
    lines.forEach((l, k) => {
      slots.push({
        startChar: at,
        endChar: at + lineTexts[k].length,
        baselineY: l.baseline,
        matrixE: left,
        containerPtr: l.items[0].container,
        fontId: run.fontId,
        fontSize: size,
        fontSubset: run.fontSubset,
        mergedFromPtrs: l.items.map((i) => i.ptr),
        mergedFromTexts: l.items.map((i) => i.text),
        mergedFromBounds: l.items.map((i) => {
          const b = edit.doc.objects.bounds(i.ptr)!;
          return { x: b.x, right: b.x + b.width };
        }),
        mergedFromCharStarts: l.items.reduce<number[]>((acc, item, j) => [...acc, j === 0 ? 0 : acc[j - 1] + l.items[j - 1].text.length + 1], []),
      });
      at += lineTexts[k].length + 1;
    });
    run.text = lineTexts.join('\n');
    run.paragraphLineSlots = slots.length > 1 ? slots : null;
    run.paragraphLineHeight = slots.length > 1 ? lineHeight : run.paragraphLineHeight;
    run.paragraphLeafPtrs = slots.length > 1 ? pieces.map((p) => p.ptr) : null;
    run.paragraphLeafContainers = slots.length > 1 ? pieces.map((p) => p.container) : null;
    run.paragraphMemberPtrs = slots.length > 1 ? slots.map((s) => s.mergedFromPtrs[0]) : null;
    run.paragraphMemberContainers = slots.length > 1 ? slots.map((s) => s.containerPtr) : null;
    run.paragraphMemberFs = slots.length > 1 ? slots.map((s) => s.baselineY) : null;
    if (slots.length === 1) {
      run.mergedFromPtrs = pieces.length > 1 ? slots[0].mergedFromPtrs : null;
      run.mergedFromTexts = pieces.length > 1 ? slots[0].mergedFromTexts : null;
      run.mergedFromBounds = pieces.length > 1 ? slots[0].mergedFromBounds : null;
      run.mergedFromCharStarts = pieces.length > 1 ? slots[0].mergedFromCharStarts : null;
    } else {
      run.mergedFromPtrs = null;
      run.mergedFromTexts = null;
      run.mergedFromBounds = null;
      run.mergedFromCharStarts = null;
    }
    run.bounds = unionRects(pieces.map((p) => edit.doc.objects.bounds(p.ptr)).filter((b) => b !== null)) ?? run.bounds;
    run.charPositionsKey = null;
    run.dirty = true;
    if (this.explicit) run.wrapWidthPt = width;
    return true;
  }

  coalesceKey(): string | null {
    return this.explicit ? null : `edit-text:${this.pageIndex}:${this.runId}`;
  }

  /** A wrap caused by typing joins the run's typing step whatever the time. */
  coalesceIgnoresTimeWindow(previous: EditorCommand): boolean {
    return !this.explicit && previous.coalesceKey?.() === this.coalesceKey();
  }

  describe(): string {
    return i18n.t('pdfTextEditor.commands.wrap', { run: this.runId, defaultValue: 'Wrap {{run}}' });
  }
}
