// Maps page space (points) to display space (the page box turned as the page is shown, in points,
// origin at its lower left corner) and back.

export interface Box {
  left: number;
  bottom: number;
  right: number;
  top: number;
}

export class PageTransform {
  readonly a: number;
  readonly b: number;
  readonly c: number;
  readonly d: number;
  readonly e: number;
  readonly f: number;
  readonly cropLeft: number;
  readonly cropBottom: number;
  readonly cropWidth: number;
  readonly cropHeight: number;
  readonly rotate: number;
  readonly displayWidth: number;
  readonly displayHeight: number;

  constructor(box: Box, quarterTurns: number) {
    const rotate = ((Math.round(quarterTurns) % 4) + 4) % 4;
    const width = box.right - box.left;
    const height = box.top - box.bottom;
    const { left, bottom } = box;
    // x' = a·x + c·y + e, y' = b·x + d·y + f
    const forms: [number, number, number, number, number, number][] = [
      [1, 0, 0, 1, -left, -bottom],
      [0, -1, 1, 0, -bottom, width + left],
      [-1, 0, 0, -1, width + left, height + bottom],
      [0, 1, -1, 0, height + bottom, -left],
    ];
    [this.a, this.b, this.c, this.d, this.e, this.f] = forms[rotate];
    this.cropLeft = left;
    this.cropBottom = bottom;
    this.cropWidth = width;
    this.cropHeight = height;
    this.rotate = rotate;
    this.displayWidth = rotate % 2 ? height : width;
    this.displayHeight = rotate % 2 ? width : height;
  }

  apply(x: number, y: number): [number, number] {
    return [this.a * x + this.c * y + this.e, this.b * x + this.d * y + this.f];
  }

  applyVector(x: number, y: number): [number, number] {
    return [this.a * x + this.c * y, this.b * x + this.d * y];
  }

  invertVector(x: number, y: number): [number, number] {
    const det = this.a * this.d - this.b * this.c;
    if (Math.abs(det) < 1e-12) return [x, y];
    return [(this.d * x - this.c * y) / det, (-this.b * x + this.a * y) / det];
  }

  invert(x: number, y: number): [number, number] {
    const det = this.a * this.d - this.b * this.c;
    if (Math.abs(det) < 1e-12) return [x, y];
    return this.invertVector(x - this.e, y - this.f);
  }
}

/**
 * The page box: the engine's bounding box, else the intersection of crop box and media box (the
 * media box when they do not meet); boxes with a side of 0 or less are ignored.
 */
export function pageBox(bbox: Box | null, crop: Box | null, media: Box | null): Box | null {
  const usable = (b: Box | null): b is Box => !!b && b.right - b.left > 0 && b.top - b.bottom > 0;
  if (usable(bbox)) return bbox;
  if (usable(crop) && usable(media)) {
    const cut = {
      left: Math.max(crop.left, media.left),
      bottom: Math.max(crop.bottom, media.bottom),
      right: Math.min(crop.right, media.right),
      top: Math.min(crop.top, media.top),
    };
    return usable(cut) ? cut : media;
  }
  if (usable(media)) return media;
  return usable(crop) ? crop : null;
}
