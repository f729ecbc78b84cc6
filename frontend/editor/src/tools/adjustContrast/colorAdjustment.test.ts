// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  adjustConcurrency,
  adjustPixel,
  adjustPixels,
  defaultAdjustContrastParameters as d,
  mapWithLimit,
  rgbaToBgra,
  type AdjustContrastParameters,
} from './colorAdjustment';

describe('pixel adjustment', () => {
  it.each<[string, [number, number, number], Partial<AdjustContrastParameters>, [number, number, number]]>([
    ['all at 100 keeps the colour', [12, 200, 99], {}, [12, 200, 99]],
    ['channel factors, clamped', [100, 200, 50], { red: 150, green: 200, blue: 0 }, [150, 255, 0]],
    ['contrast 0 gives mid grey', [0, 90, 255], { contrast: 0 }, [128, 128, 128]],
    ['contrast 200 pushes away from 128', [100, 150, 128], { contrast: 200 }, [72, 172, 128]],
    ['brightness 50 halves', [200, 100, 10], { brightness: 50 }, [100, 50, 5]],
    ['brightness after contrast, both clamped', [250, 10, 128], { contrast: 200, brightness: 150 }, [255, 0, 192]],
    ['saturation 0 gives the lightness grey', [255, 0, 0], { saturation: 0 }, [128, 128, 128]],
    ['saturation 200 of a pale red is clamped to full', [200, 100, 100], { saturation: 200 }, [250, 50, 50]],
    ['a grey has no saturation to raise', [90, 90, 90], { saturation: 200 }, [90, 90, 90]],
  ])('%s', (_label, [r, g, b], change, expected) => {
    expect(adjustPixel(r, g, b, { ...d, ...change })).toEqual(expected);
  });

  it('keeps alpha and adjusts every pixel of a buffer', () => {
    const data = new Uint8ClampedArray([10, 20, 30, 40, 200, 100, 50, 255]);
    adjustPixels(data, { ...d, brightness: 50 });
    expect([...data]).toEqual([5, 10, 15, 40, 100, 50, 25, 255]);
  });

  it('hands pixels to the engine in blue-green-red-alpha order, row by row when the stride is wider', () => {
    const rgba = new Uint8Array([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16]); // 2 x 2
    const dest = new Uint8Array(2 * 12).fill(0xee);
    rgbaToBgra(rgba, 2, 2, dest, 12);
    expect([...dest.subarray(0, 8)]).toEqual([3, 2, 1, 4, 7, 6, 5, 8]);
    expect([...dest.subarray(8, 12)]).toEqual([0xee, 0xee, 0xee, 0xee]);
    expect([...dest.subarray(12, 20)]).toEqual([11, 10, 9, 12, 15, 14, 13, 16]);
  });
});

describe('files at once', () => {
  it.each<[number, number | undefined, number]>([
    [10, undefined, 2],
    [10, 2, 2],
    [10, 4, 3],
    [10, 8, 4],
    [10, 16, 4],
    [1, 16, 1],
    [3, 8, 3],
  ])('%i files with %s threads: %i', (files, threads, expected) => expect(adjustConcurrency(files, threads)).toBe(expected));

  it('never runs more than the limit and keeps the order of the inputs', async () => {
    let running = 0;
    let most = 0;
    const out = await mapWithLimit([30, 5, 20, 1, 10], 2, async (ms, i) => {
      running += 1;
      most = Math.max(most, running);
      await new Promise((r) => setTimeout(r, ms));
      running -= 1;
      return i;
    });
    expect(out).toEqual([0, 1, 2, 3, 4]);
    expect(most).toBe(2);
  });
});
