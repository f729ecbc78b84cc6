import type { EditorDocument } from '../model/editorDocument';
import { populate } from '../model/populate';
import {
  applyMatrix,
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
  pendingFormRemovals: EditorPage['pendingFormRemovals'];
  rules: EditorPage['rules'];
  fills: EditorPage['fills'];
  tables: EditorPage['tables'];
}

function copyModel(page: EditorPage): PageModel {
  return structuredClone({
    runs: page.runs,
    images: page.images,
    shapes: page.shapes,
    pendingFormRemovals: page.pendingFormRemovals,
    rules: page.rules,
    fills: page.fills,
    tables: page.tables,
  });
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

  /** Takes an object off the page (or hides one inside a form XObject until saving removes it). */
  remove(ptr: number, containerPtr = 0): void {
    if (containerPtr) {
      const entry = { containerPtr, objPtr: ptr };
      this.m.FPDFPageObj_SetIsActive(ptr, false);
      this.page.pendingFormRemovals.push(entry);
      this.undo.push(() => {
        this.m.FPDFPageObj_SetIsActive(ptr, true);
        const at = this.page.pendingFormRemovals.indexOf(entry);
        if (at >= 0) this.page.pendingFormRemovals.splice(at, 1);
      });
      return;
    }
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
    if (!this.doc.objects.setText(ptr, text)) return false;
    this.undo.push(() => {
      this.doc.objects.setText(ptr, oldText);
    });
    return true;
  }

  setMatrix(ptr: number, matrix: Matrix): void {
    const old = this.doc.objects.matrix(ptr);
    if (!this.doc.objects.setMatrix(ptr, matrix)) throw new Error('The engine refused to set a matrix');
    this.undo.push(() => {
      this.doc.objects.setMatrix(ptr, old);
    });
  }

  /** Moves an object by (dx, dy) in page space; objects inside forms move by the same page distance. */
  translate(ptr: number, dx: number, dy: number, container: Matrix | null = null): void {
    let [tx, ty] = [dx, dy];
    if (container) {
      const det = container.a * container.d - container.b * container.c;
      if (Math.abs(det) > 1e-12) {
        tx = (container.d * dx - container.c * dy) / det;
        ty = (-container.b * dx + container.a * dy) / det;
      }
    }
    const m = this.doc.objects.matrix(ptr);
    this.setMatrix(ptr, { ...m, e: m.e + tx, f: m.f + ty });
  }

  setFill(ptr: number, c: Rgba): void {
    const old = this.doc.objects.fill(ptr);
    if (!this.m.FPDFPageObj_SetFillColor(ptr, c.r, c.g, c.b, c.a)) throw new Error('The engine refused a colour');
    if (old) this.undo.push(() => this.m.FPDFPageObj_SetFillColor(ptr, old.r, old.g, old.b, old.a));
  }

  setStroke(ptr: number, c: Rgba | null, width: number): void {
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
}
