// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { centredPlacement, jpegOrientation } from './imageFile';

// The orientation read from a JPEG's EXIF block, and where an added image is placed.

/** A JPEG start with an APP1 EXIF block whose first directory holds the orientation (or another tag). */
function jpeg(orientation: number | null, little: boolean, tag = 0x0112): Uint8Array {
  const tiff: number[] = little ? [0x49, 0x49, 0x2a, 0x00, 8, 0, 0, 0] : [0x4d, 0x4d, 0x00, 0x2a, 0, 0, 0, 8];
  const u16 = (n: number) => (little ? [n & 0xff, n >> 8] : [n >> 8, n & 0xff]);
  const entry = orientation === null ? [] : [...u16(tag), ...u16(3), ...(little ? [1, 0, 0, 0] : [0, 0, 0, 1]), ...u16(orientation), 0, 0];
  const ifd = [...u16(orientation === null ? 0 : 1), ...entry, 0, 0, 0, 0];
  const body = [0x45, 0x78, 0x69, 0x66, 0, 0, ...tiff, ...ifd];
  const length = body.length + 2;
  return new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 0, 4, 0, 0, 0xff, 0xe1, length >> 8, length & 0xff, ...body, 0xff, 0xda, 0, 2]);
}

describe('added images', () => {
  it.each([
    ['upright, little-endian', jpeg(1, true), 1],
    ['turned, big-endian', jpeg(6, false), 6],
    ['no orientation tag', jpeg(3, true, 0x0110), null],
    ['an empty directory', jpeg(null, true), null],
    ['a PNG', new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0, 0, 0, 0]), null],
    ['a cut-off file', jpeg(1, true).subarray(0, 20), null],
  ])('reads the orientation of %s', (_name, bytes, expected) => {
    expect(jpegOrientation(bytes)).toBe(expected);
  });

  it('centres an image at 40 % of the page width with its aspect ratio', () => {
    expect(centredPlacement({ width: 600, height: 800 }, { width: 200, height: 100 })).toEqual({ x: 180, y: 340, width: 240, height: 120 });
  });
});
