import { describe, expect, it } from 'vitest';
import { pageLayout, pdfNameFor, reducedSize } from './imageToPdf';
import { detectionInterval, straightenedSize, thumbnailStrip } from './scannerLibrary';
import { exportBounds } from './signStrokes';

describe('photos as PDF pages', () => {
  it.each([
    // image, format, stretch → page, placement
    [[1000, 1000], 'A4', false, [595.276, 841.89], [0, (841.89 - 595.276) / 2, 595.276, 595.276]],
    [[4000, 3000], 'A4', false, [841.89, 595.276], [(841.89 - 793.7013) / 2, 0, 793.7013, 595.276]],
    [[300, 600], 'letter', true, [612, 792], [0, 0, 612, 792]],
    [[640, 480], 'keep', false, [640, 480], [0, 0, 640, 480]],
  ])('%j on %s (stretch %s)', (image, format, stretch, page, place) => {
    const layout = pageLayout(image[0], image[1], format as string, stretch as boolean);
    expect([layout.page.width, layout.page.height]).toEqual(page);
    const got = [layout.place.left, layout.place.bottom, layout.place.width, layout.place.height];
    got.forEach((v, i) => expect(v).toBeCloseTo((place as number[])[i], 3));
  });

  it('shrinks only images whose longer side passes 1,200 px, and names the PDF after the photo', () => {
    expect(reducedSize(4000, 3000)).toEqual({ width: 1200, height: 900 });
    expect(reducedSize(900, 1600)).toEqual({ width: 675, height: 1200 });
    expect(reducedSize(1200, 800)).toEqual({ width: 1200, height: 800 });
    expect(pdfNameFor('scan-17-0.jpg')).toBe('scan-17-0.pdf');
    expect(pdfNameFor('photo.final.png')).toBe('photo.final.pdf');
    expect(pdfNameFor('noext')).toBe('noext.pdf');
  });
});

describe('scanner geometry', () => {
  it('sizes the straightened sheet by the means of its opposite edges', () => {
    const corners = { topLeftCorner: { x: 0, y: 0 }, topRightCorner: { x: 100, y: 0 }, bottomLeftCorner: { x: 0, y: 50 }, bottomRightCorner: { x: 110, y: 52 } };
    expect(straightenedSize(corners)).toEqual({ width: 105, height: 51 });
  });

  it('adapts the detection interval to the average of the last detections, after five', () => {
    expect(detectionInterval([5, 5, 5, 5], 333)).toBe(333);
    expect(detectionInterval([10, 10, 10, 10, 10], 333)).toBe(200);
    expect(detectionInterval([30, 30, 30, 30, 30], 1000)).toBe(333);
    expect(detectionInterval([60, 60, 60, 60, 60], 333)).toBe(500);
    expect(detectionInterval([90, 90, 90, 90, 90], 333)).toBe(1000);
  });

  it('takes the largest thumbnail whose rows fit in a quarter of the screen', () => {
    // 390 × 844: a budget of 202.56 px; 30 images of 52 px (6 a row) need 5 rows of 56 px = 280, of 44 px (7) 5 × 48 = 240,
    // of 38 px (8 a row) 4 × 42 = 168.
    expect(thumbnailStrip(30, 390, 844)).toEqual({ size: 38, maxHeight: 844 * 0.24 });
    expect(thumbnailStrip(3, 390, 844).size).toBe(52);
    expect(thumbnailStrip(400, 200, 300)).toEqual({ size: 20, maxHeight: 300 * 0.45 });
  });
});

describe('phone signature export', () => {
  it('cuts a single medium dot to 27.5 px square, clipped to the drawing area', () => {
    const dot = [{ color: '#101010', size: 3.5, points: [{ x: 100, y: 80 }] }];
    expect(exportBounds(dot, 300, 200)).toEqual({ x: 86.25, y: 66.25, width: 27.5, height: 27.5 });
    expect(Math.round(exportBounds(dot, 300, 200)!.width)).toBe(28);
    expect(exportBounds([{ color: '#101010', size: 6, points: [{ x: 2, y: 2 }] }], 300, 200)).toEqual({ x: 0, y: 0, width: 17, height: 17 });
    expect(exportBounds([], 300, 200)).toBeNull();
  });
});
