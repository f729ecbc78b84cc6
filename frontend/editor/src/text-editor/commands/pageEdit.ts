import type { EditorDocument } from '../model/editorDocument';
import { OBJ_FORM } from '../model/engineObjects';
import { populate } from '../model/populate';
import {
  applyMatrix,
  leafPtrs,
  type EditorPage,
  type ImageObject,
  type Matrix,
  type Rect,
  type Rgba,
  type ShapeObject,
  type TextRun,
} from '../model/types';
import { RolledBackError, type EditorCommand } from '../store/commandHistory';

// The base of the editing commands: each engine change is recorded with its inverse, so that a
// command reverts exactly what it did, and the page model is restored from a copy taken before.

interface PageModel {
  runs: TextRun[];
  images: ImageObject[];
  shapes: ShapeObject[];
  rules: EditorPage['rules'];
  fills: EditorPage['fills'];
  tables: EditorPage['tables'];
}

function copyModel(page: EditorPage): PageModel {
  return structuredClone({
    runs: page.runs,
    images: page.images,
    shapes: page.shapes,
    rules: page.rules,
    fills: page.fills,
    tables: page.tables,
  });
}

/** Form XObjects are followed this deep when looking for the forms around an object. */
const MAX_FORM_DEPTH = 16;

/** For each object of a page inside a form XObject, the forms around it, outermost first. */
const formChains = new WeakMap<EditorPage, Map<number, number[]>>();

function chainsOf(doc: EditorDocument, page: EditorPage): Map<number, number[]> {
  let chains = formChains.get(page);
  if (chains) return chains;
  const found = new Map<number, number[]>();
  const m = doc.module;
  const visit = (form: number, outer: number[], depth: number): void => {
    const chain = [...outer, form];
    const count = m.FPDFFormObj_CountObjects(form);
    for (let k = 0; k < count; k += 1) {
      const ptr = m.FPDFFormObj_GetObject(form, k);
      if (!ptr) continue;
      found.set(ptr, chain);
      if (depth < MAX_FORM_DEPTH && doc.objects.type(ptr) === OBJ_FORM) visit(ptr, chain, depth + 1);
    }
  };
  const count = m.FPDFPage_CountObjects(page.pagePtr);
  for (let i = 0; i < count; i += 1) {
    const ptr = m.FPDFPage_GetObject(page.pagePtr, i);
    if (ptr && doc.objects.type(ptr) === OBJ_FORM) visit(ptr, [], 1);
  }
  formChains.set(page, found);
  return found;
}

/**
 * Puts the objects of a form XObject drawn at page level on the page itself, in its place in the
 * drawing order and with its placement, and takes the form off the page. The page then draws the
 * same as before, but from objects of its own: an edit of them is written into this page's content
 * when it is saved, and the form (which other pages may draw too) is left as the file has it. The
 * form object is kept by the document until it closes.
 */
function dissolveForm(doc: EditorDocument, page: EditorPage, form: number): void {
  const m = doc.module;
  const count = m.FPDFPage_CountObjects(page.pagePtr);
  let at = -1;
  for (let i = 0; i < count && at < 0; i += 1) if (m.FPDFPage_GetObject(page.pagePtr, i) === form) at = i;
  if (at < 0) throw new Error('The form holding the object is not on the page');
  const fm = doc.objects.matrix(form);
  const children = Array.from({ length: m.FPDFFormObj_CountObjects(form) }, (_, k) => m.FPDFFormObj_GetObject(form, k)).filter((p) => p);
  for (const child of children) {
    if (!m.FPDFFormObj_RemoveObject(form, child)) throw new Error('The engine refused to take an object out of a form');
  }
  if (!m.FPDFPage_RemoveObject(page.pagePtr, form)) throw new Error('The engine refused to remove an object');
  doc.dissolvedForms.add(form);
  children.forEach((child, k) => {
    m.FPDFPageObj_Transform(child, fm.a, fm.b, fm.c, fm.d, fm.e, fm.f);
    m.FPDFPageObj_TransformClipPath(child, fm.a, fm.b, fm.c, fm.d, fm.e, fm.f);
    if (!m.FPDFPage_InsertObjectAtIndex(page.pagePtr, child, at + k)) throw new Error('The engine refused to insert an object');
  });
  const chains = chainsOf(doc, page);
  for (const [ptr, chain] of chains) {
    if (chain[0] !== form) continue;
    if (chain.length === 1) chains.delete(ptr);
    else chains.set(ptr, chain.slice(1));
  }
  page.needsGenerateContent = true;
}

/** Engine changes to one page with their inverses. */
export class PageEdit {
  private readonly undo: (() => void)[] = [];

  constructor(
    readonly doc: EditorDocument,
    readonly page: EditorPage,
  ) {}

  get changed(): boolean {
    return this.undo.length > 0;
  }

  private get m() {
    return this.doc.module;
  }

  /** The page-level objects in drawing order. */
  pageObjects(): number[] {
    const count = this.m.FPDFPage_CountObjects(this.page.pagePtr);
    return Array.from({ length: count }, (_, i) => this.m.FPDFPage_GetObject(this.page.pagePtr, i));
  }

  indexOf(ptr: number): number {
    return this.pageObjects().indexOf(ptr);
  }

  /**
   * Makes an object inside form XObjects one of the page's own (the forms around it are dissolved
   * on this page, see dissolveForm), so that changing it changes this page alone; nothing for an
   * object at page level. Not undone: the page draws the same either way.
   */
  own(ptr: number): void {
    const chain = chainsOf(this.doc, this.page).get(ptr);
    for (const form of chain ?? []) dissolveForm(this.doc, this.page, form);
  }

  /** Whether the object sits inside a form XObject of the page. */
  inForm(ptr: number): boolean {
    return chainsOf(this.doc, this.page).has(ptr);
  }

  /** Takes an object off the page (one inside a form XObject is first made the page's own). */
  remove(ptr: number): void {
    this.own(ptr);
    const index = this.indexOf(ptr);
    if (index < 0) return;
    if (!this.m.FPDFPage_RemoveObject(this.page.pagePtr, ptr)) throw new Error('The engine refused to remove an object');
    this.undo.push(() => {
      this.m.FPDFPage_InsertObjectAtIndex(this.page.pagePtr, ptr, index);
    });
  }

  /** Puts an object on the page, at the end or at an index. */
  insert(ptr: number, index?: number): void {
    if (index === undefined) this.m.FPDFPage_InsertObject(this.page.pagePtr, ptr);
    else if (!this.m.FPDFPage_InsertObjectAtIndex(this.page.pagePtr, ptr, index)) {
      throw new Error('The engine refused to insert an object');
    }
    this.undo.push(() => {
      this.m.FPDFPage_RemoveObject(this.page.pagePtr, ptr);
    });
  }

  setText(ptr: number, text: string, oldText: string): boolean {
    this.own(ptr);
    if (!this.doc.objects.setText(ptr, text)) return false;
    this.undo.push(() => {
      this.doc.objects.setText(ptr, oldText);
    });
    return true;
  }

  setMatrix(ptr: number, matrix: Matrix): void {
    this.own(ptr);
    const old = this.doc.objects.matrix(ptr);
    if (!this.doc.objects.setMatrix(ptr, matrix)) throw new Error('The engine refused to set a matrix');
    this.undo.push(() => {
      this.doc.objects.setMatrix(ptr, old);
    });
  }

  /** Moves an object by (dx, dy) in page space. */
  translate(ptr: number, dx: number, dy: number): void {
    this.own(ptr);
    const m = this.doc.objects.matrix(ptr);
    this.setMatrix(ptr, { ...m, e: m.e + dx, f: m.f + dy });
  }

  setFill(ptr: number, c: Rgba): void {
    this.own(ptr);
    const old = this.doc.objects.fill(ptr);
    if (!this.m.FPDFPageObj_SetFillColor(ptr, c.r, c.g, c.b, c.a)) throw new Error('The engine refused a colour');
    if (old) this.undo.push(() => this.m.FPDFPageObj_SetFillColor(ptr, old.r, old.g, old.b, old.a));
  }

  setStroke(ptr: number, c: Rgba | null, width: number): void {
    this.own(ptr);
    const old = this.doc.objects.stroke(ptr);
    const oldWidth = this.doc.objects.strokeWidth(ptr);
    const oldMode = this.m.FPDFTextObj_GetTextRenderMode(ptr);
    if (c) this.m.FPDFPageObj_SetStrokeColor(ptr, c.r, c.g, c.b, c.a);
    this.m.FPDFPageObj_SetStrokeWidth(ptr, Math.max(0, width));
    // Fill only (0) or fill and stroke (2).
    this.m.FPDFTextObj_SetTextRenderMode(ptr, c && width > 0 ? 2 : 0);
    this.undo.push(() => {
      if (old) this.m.FPDFPageObj_SetStrokeColor(ptr, old.r, old.g, old.b, old.a);
      this.m.FPDFPageObj_SetStrokeWidth(ptr, oldWidth);
      this.m.FPDFTextObj_SetTextRenderMode(ptr, oldMode);
    });
  }

  setDrawMode(ptr: number, fillMode: number, stroke: boolean): void {
    this.own(ptr);
    const old = this.doc.objects.drawMode(ptr);
    this.m.FPDFPath_SetDrawMode(ptr, fillMode, stroke);
    this.undo.push(() => this.m.FPDFPath_SetDrawMode(ptr, old.fillMode, old.stroke));
  }

  /** Records an inverse for a change made outside these helpers. */
  onUndo(inverse: () => void): void {
    this.undo.push(inverse);
  }

  /** Undoes every recorded change, newest first. */
  rollback(): void {
    while (this.undo.length) this.undo.pop()!();
  }
}

/** The page-space bounds of an object at page level. */
export function objectBounds(doc: EditorDocument, ptr: number): Rect | null {
  return doc.objects.bounds(ptr);
}

export function unionRects(rects: readonly Rect[]): Rect | null {
  if (!rects.length) return null;
  const x = Math.min(...rects.map((r) => r.x));
  const y = Math.min(...rects.map((r) => r.y));
  const right = Math.max(...rects.map((r) => r.x + r.width));
  const top = Math.max(...rects.map((r) => r.y + r.height));
  return { x, y, width: right - x, height: top - y };
}

export function translateRect(r: Rect, dx: number, dy: number): Rect {
  return { ...r, x: r.x + dx, y: r.y + dy };
}

export { applyMatrix };

/**
 * A command on one page. perform() makes its changes through the PageEdit; a command whose target
 * is gone does nothing. When perform fails, what it did is undone and the failure is raised as
 * rolled back, so the document is known to be intact.
 */
export abstract class PageCommand implements EditorCommand {
  abstract readonly type: string;
  private edit: PageEdit | null = null;
  private before: PageModel | null = null;

  constructor(readonly pageIndex: number) {}

  /** Makes the change; answers false when there was nothing to do. */
  protected abstract perform(edit: PageEdit, page: EditorPage): boolean | void;

  /** Whether the change needs the page's content stream to be written again. */
  protected get regenerates(): boolean {
    return true;
  }

  apply(doc: EditorDocument): void {
    const page = doc.page(this.pageIndex);
    if (!page.loaded) populate(doc, page, 'auto');
    const before = copyModel(page);
    const edit = new PageEdit(doc, page);
    let acted: boolean | void;
    try {
      acted = this.perform(edit, page);
    } catch (error) {
      edit.rollback();
      Object.assign(page, before);
      throw new RolledBackError(error);
    }
    if (acted === false && !edit.changed) {
      this.edit = null;
      this.before = null;
      return;
    }
    this.edit = edit;
    this.before = before;
    this.touched(page, edit.changed);
    if (this.regenerates) page.needsGenerateContent = true;
  }

  revert(doc: EditorDocument): void {
    if (!this.edit || !this.before) return;
    const page = doc.page(this.pageIndex);
    const changed = this.edit.changed;
    this.edit.rollback();
    Object.assign(page, copyModelFrom(this.before));
    this.edit = null;
    this.before = null;
    this.touched(page, changed);
  }

  /**
   * A change of the page's content marks it for writing when saved; one of the editor's own model only
   * (taking a table on for editing, locking, grouping) just shows again.
   */
  private touched(page: EditorPage, contentChanged: boolean): void {
    if (contentChanged || this.regenerates) markDirty(page);
    else page.revision += 1;
  }
}

function copyModelFrom(model: PageModel): PageModel {
  return structuredClone(model);
}

/** Marks a page changed (raising its revision). */
export function markDirty(page: EditorPage): void {
  page.dirty = true;
  page.revision += 1;
}

export function findRun(page: EditorPage, runId: string): TextRun | null {
  return page.runs.find((r) => r.id === runId) ?? null;
}

/**
 * A command on one object of the page found by its id: it does nothing when the object is gone (or
 * refused by `find`), else makes its change.
 */
export abstract class TargetCommand<T> extends PageCommand {
  constructor(
    pageIndex: number,
    readonly targetId: string,
  ) {
    super(pageIndex);
  }

  protected abstract find(page: EditorPage): T | null;

  /** Makes the change on the found object; answers false when there was nothing to do. */
  protected abstract change(edit: PageEdit, page: EditorPage, target: T): boolean;

  protected perform(edit: PageEdit, page: EditorPage): boolean {
    const target = this.find(page);
    return target !== null && this.change(edit, page, target);
  }
}

/** A command on one text run; a locked run is left alone. */
export abstract class RunCommand extends TargetCommand<TextRun> {
  get runId(): string {
    return this.targetId;
  }

  protected find(page: EditorPage): TextRun | null {
    const run = findRun(page, this.targetId);
    return run && !run.locked ? run : null;
  }

  /** A change of the file's content first makes the run's objects inside form XObjects this page's own. */
  protected perform(edit: PageEdit, page: EditorPage): boolean {
    const run = this.find(page);
    if (run && this.regenerates) for (const ptr of leafPtrs(run)) edit.own(ptr);
    return super.perform(edit, page);
  }
}
