import { rgbaToBgra } from '../../tools/adjustContrast/colorAdjustment';
import { copyIn, free, heapU8 } from '../../documents/engine/pdfiumMemory';
import { leafPtrs, multiply, type EditorPage, type ImageObject, type Matrix, type Rect } from '../model/types';
import { PageCommand, TargetCommand, findRun, type PageEdit } from './pageEdit';

// Commands on the order of objects, on images and on shapes.

const BITMAP_BGRA = 4;
let created = 0;
let warnedZOrder = false;

export type ZOrderMode = 'to-front' | 'to-back' | 'forward' | 'backward';

/** The first index an object block of n at [first, last] moves to, or null when it stays. */
export function zOrderTarget(mode: ZOrderMode, count: number, first: number, last: number, n: number): number | null {
  switch (mode) {
    case 'to-front':
      return last === count - 1 && last - first + 1 === n ? null : count - n;
    case 'to-back':
      return first === 0 && last - first + 1 === n ? null : 0;
    case 'forward':
      return last === count - 1 ? null : last + 2 - n;
    case 'backward':
      return first === 0 ? null : first - 1;
  }
}

/** Moves a run's or image's objects as one block in the page's drawing order. */
export class ChangeZOrderCommand extends PageCommand {
  readonly type = 'change-z-order';

  constructor(
    pageIndex: number,
    readonly targetId: string,
    readonly mode: ZOrderMode,
  ) {
    super(pageIndex);
  }

  protected perform(edit: PageEdit, page: EditorPage): boolean {
    const m = edit.doc.module;
    if (typeof m.FPDFPage_InsertObjectAtIndex !== 'function') {
      if (!warnedZOrder) console.warn('[z-order] FPDFPage_InsertObjectAtIndex unavailable - ChangeZOrderCommand is a no-op for this PDFium build');
      warnedZOrder = true;
      return false;
    }
    const run = findRun(page, this.targetId);
    const image = page.images.find((i) => i.id === this.targetId);
    const ptrs = run ? leafPtrs(run) : image ? [image.pdfiumObjPtr] : [];
    if ((run ?? image)?.locked) return false;
    const objects = edit.pageObjects();
    const indices = ptrs.map((p) => objects.indexOf(p)).filter((i) => i >= 0).sort((a, b) => a - b);
    const n = indices.length;
    if (!n || n === objects.length) return false;
    const target = zOrderTarget(this.mode, objects.length, indices[0], indices[n - 1], n);
    if (target === null) return false;
    const block = indices.map((i) => objects[i]);
    for (const ptr of block) edit.remove(ptr);
    block.forEach((ptr, k) => edit.insert(ptr, target + k));
    return true;
  }
}

/** RGBA pixels or JPEG bytes of an image to place. */
export interface ImageSource {
  pixels?: { data: Uint8Array | Uint8ClampedArray; width: number; height: number };
  jpeg?: Uint8Array;
}

/** Fills an engine image object from the source. */
function fillImage(edit: PageEdit, image: number, source: ImageSource): void {
  const m = edit.doc.module;
  if (source.jpeg) {
    const mem = copyIn(m, source.jpeg);
    try {
      if (!m.EPDFImageObj_SetJpeg(edit.page.pagePtr, 0, image, mem, source.jpeg.length)) throw new Error('The engine refused the JPEG image');
    } finally {
      free(m, mem);
    }
    return;
  }
  const px = source.pixels;
  if (!px) throw new Error('No image data');
  const bitmap = m.FPDFBitmap_CreateEx(px.width, px.height, BITMAP_BGRA, 0, 0);
  if (!bitmap) throw new Error('The engine could not make a bitmap');
  try {
    const buffer = m.FPDFBitmap_GetBuffer(bitmap);
    const stride = m.FPDFBitmap_GetStride(bitmap);
    const heap = heapU8(m);
    rgbaToBgra(px.data, px.width, px.height, heap.subarray(buffer, buffer + stride * px.height), stride);
    if (!m.FPDFImageObj_SetBitmap(0, 0, image, bitmap)) throw new Error('The engine refused the image');
  } finally {
    m.FPDFBitmap_Destroy(bitmap);
  }
}

function newImage(edit: PageEdit, source: ImageSource): number {
  const m = edit.doc.module;
  const ptr = m.FPDFPageObj_NewImageObj(edit.doc.docPtr);
  if (!ptr) throw new Error('The engine could not make an image');
  try {
    fillImage(edit, ptr, source);
  } catch (error) {
    m.FPDFPageObj_Destroy(ptr);
    throw error;
  }
  return ptr;
}

function unitSquareBounds(mx: Matrix): Rect {
  const xs = [mx.e, mx.e + mx.a, mx.e + mx.c, mx.e + mx.a + mx.c];
  const ys = [mx.f, mx.f + mx.b, mx.f + mx.d, mx.f + mx.b + mx.d];
  return { x: Math.min(...xs), y: Math.min(...ys), width: Math.max(...xs) - Math.min(...xs), height: Math.max(...ys) - Math.min(...ys) };
}

/** A new image object, turned with the page rotation around its centre. */
export class InsertImageCommand extends PageCommand {
  readonly type = 'insert-image';
  createdId: string | null = null;
  private ptr = 0;

  constructor(
    pageIndex: number,
    readonly source: ImageSource,
    readonly rect: Rect,
  ) {
    super(pageIndex);
  }

  protected perform(edit: PageEdit, page: EditorPage): boolean {
    // Redo puts the very same object back.
    if (!this.ptr) this.ptr = newImage(edit, this.source);
    const { x, y, width, height } = this.rect;
    let matrix: Matrix = { a: width, b: 0, c: 0, d: height, e: x, f: y };
    const turns = page.display.rotate;
    if (turns) {
      const [cx, cy] = [x + width / 2, y + height / 2];
      const angle = (turns * Math.PI) / 2;
      const [cos, sin] = [Math.round(Math.cos(angle)), Math.round(Math.sin(angle))];
      const turn: Matrix = { a: cos, b: sin, c: -sin, d: cos, e: cx - cos * cx + sin * cy, f: cy - sin * cx - cos * cy };
      matrix = multiply(matrix, turn);
    }
    edit.doc.objects.setMatrix(this.ptr, matrix);
    edit.insert(this.ptr);
    created += 1;
    this.createdId ??= `p${page.index}-new-img-${created}-${this.ptr}`;
    page.images.push({
      id: this.createdId,
      pageIndex: page.index,
      pdfiumObjPtr: this.ptr,
      containerPtr: 0,
      bounds: unitSquareBounds(matrix),
      matrix,
      dirty: true,
      locked: false,
      mcid: null,
      artifact: false,
    });
    return true;
  }
}

/** A command on one image of the page itself; a locked image, or one inside a form XObject, is left alone. */
abstract class ImageCommand extends TargetCommand<ImageObject> {
  get imageId(): string {
    return this.targetId;
  }

  protected find(page: EditorPage): ImageObject | null {
    const image = page.images.find((i) => i.id === this.targetId);
    return image && !image.locked && image.containerPtr === 0 ? image : null;
  }
}

/** A new image in an old one's place, drawing order and matrix. */
export class ReplaceImageCommand extends ImageCommand {
  readonly type = 'replace-image';
  private ptr = 0;

  constructor(
    pageIndex: number,
    imageId: string,
    readonly source: ImageSource,
  ) {
    super(pageIndex, imageId);
  }

  protected change(edit: PageEdit, page: EditorPage, image: ImageObject): boolean {
    const index = edit.indexOf(image.pdfiumObjPtr);
    if (index < 0) return false;
    if (!this.ptr) this.ptr = newImage(edit, this.source);
    edit.doc.objects.setMatrix(this.ptr, image.matrix);
    edit.remove(image.pdfiumObjPtr);
    edit.insert(this.ptr, index);
    image.pdfiumObjPtr = this.ptr;
    image.dirty = true;
    return true;
  }
}

/** Removes an image; revert puts it back at its old place in the drawing order. */
export class DeleteImageCommand extends ImageCommand {
  readonly type = 'delete-image';

  constructor(
    pageIndex: number,
    imageId: string,
  ) {
    super(pageIndex, imageId);
  }

  protected change(edit: PageEdit, page: EditorPage, image: ImageObject): boolean {
    edit.remove(image.pdfiumObjPtr);
    page.images = page.images.filter((i) => i !== image);
    return true;
  }
}

/** Moves and resizes an image to new bounds. */
export class SetImageTransformCommand extends ImageCommand {
  readonly type = 'set-image-transform';

  constructor(
    pageIndex: number,
    imageId: string,
    readonly nextBounds: Rect,
  ) {
    super(pageIndex, imageId);
  }

  protected change(edit: PageEdit, page: EditorPage, image: ImageObject): boolean {
    const b = image.bounds;
    if (!b || b.width <= 0 || b.height <= 0) return false;
    const nb = this.nextBounds;
    if (nb.width <= 0 || nb.height <= 0) return false;
    // Map the old bounds onto the new ones, keeping any turn or mirror of the image.
    const sx = nb.width / b.width;
    const sy = nb.height / b.height;
    const fit: Matrix = { a: sx, b: 0, c: 0, d: sy, e: nb.x - b.x * sx, f: nb.y - b.y * sy };
    const matrix = multiply(image.matrix, fit);
    edit.setMatrix(image.pdfiumObjPtr, matrix);
    image.matrix = matrix;
    image.bounds = unitSquareBounds(matrix);
    image.dirty = true;
    return true;
  }
}

export type ImageTurn = 'rotate-ccw' | 'rotate-cw' | 'flip-h' | 'flip-v';

const TURNS: Record<ImageTurn, [number, number, number, number]> = {
  'rotate-ccw': [0, 1, -1, 0],
  'rotate-cw': [0, -1, 1, 0],
  'flip-h': [-1, 0, 0, 1],
  'flip-v': [1, 0, 0, -1],
};

/** The image matrix turned or mirrored about its centre. */
export function turnAboutCentre(mx: Matrix, mode: ImageTurn): Matrix {
  const cx = mx.e + (mx.a + mx.c) / 2;
  const cy = mx.f + (mx.b + mx.d) / 2;
  const [a, b, c, d] = TURNS[mode];
  const turn: Matrix = { a, b, c, d, e: cx - a * cx - c * cy, f: cy - b * cx - d * cy };
  const out = multiply(mx, turn);
  const clean = (v: number): number => (Math.abs(v - Math.round(v)) < 1e-9 ? Math.round(v) : v) || 0;
  return { a: clean(out.a), b: clean(out.b), c: clean(out.c), d: clean(out.d), e: clean(out.e), f: clean(out.f) };
}

/** Turns or mirrors an image about its centre. */
export class TransformImageCommand extends ImageCommand {
  readonly type = 'transform-image';

  constructor(
    pageIndex: number,
    imageId: string,
    readonly mode: ImageTurn,
  ) {
    super(pageIndex, imageId);
  }

  protected change(edit: PageEdit, page: EditorPage, image: ImageObject): boolean {
    const matrix = turnAboutCentre(image.matrix, this.mode);
    edit.setMatrix(image.pdfiumObjPtr, matrix);
    image.matrix = matrix;
    image.bounds = unitSquareBounds(matrix);
    image.dirty = true;
    return true;
  }
}

/** Moves a page-level path object. */
export class MoveShapeCommand extends PageCommand {
  readonly type = 'move-shape';

  constructor(
    pageIndex: number,
    readonly shapeId: string,
    readonly dx: number,
    readonly dy: number,
  ) {
    super(pageIndex);
  }

  protected perform(edit: PageEdit, page: EditorPage): boolean {
    const shape = page.shapes.find((s) => s.id === this.shapeId);
    if (!shape || shape.containerPtr !== 0 || (this.dx === 0 && this.dy === 0)) return false;
    edit.translate(shape.pdfiumObjPtr, this.dx, this.dy);
    shape.bounds = { ...shape.bounds, x: shape.bounds.x + this.dx, y: shape.bounds.y + this.dy };
    return true;
  }
}

/** Removes a page-level path; a path inside a form XObject is hidden by drawing it with nothing. */
export class DeleteShapeCommand extends PageCommand {
  readonly type = 'delete-shape';

  constructor(
    pageIndex: number,
    readonly shapeId: string,
  ) {
    super(pageIndex);
  }

  protected perform(edit: PageEdit, page: EditorPage): boolean {
    const shape = page.shapes.find((s) => s.id === this.shapeId);
    if (!shape) return false;
    if (shape.containerPtr) edit.setDrawMode(shape.pdfiumObjPtr, 0, false);
    else edit.remove(shape.pdfiumObjPtr);
    page.shapes = page.shapes.filter((s) => s !== shape);
    return true;
  }
}
