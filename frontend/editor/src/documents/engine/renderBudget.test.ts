import { describe, expect, it } from 'vitest';
import { useEngineBinaryServer } from './testing/engineBinaryServer';
import { blackImagesPdf, type PlacedImage } from './testing/fixturePdfs';
import { getEngine } from './pdfiumModule';
import { closeDocument, openDocumentSync, renderPagePixels } from './pdfiumEngine';
import { PREVIEW_BUDGET, budgetedSize, type RenderBudget } from './renderBudget';

// Preview renders within a budget, on the real engine: images past it are never decoded (a 40000×40000 image would
// keep the engine busy for about 20 s, far past the test's time limit) and show as grey areas of their shape; a page
// too large for the bitmap budget is drawn smaller.

useEngineBinaryServer();

const BOMB = 40000;
const A4: [number, number] = [595, 842];

/** Renders page 1 at scale 1: the bitmap size, and the grey level at a point (page points from the bottom left). */
async function draw(bytes: Uint8Array, budget: RenderBudget | undefined) {
  const m = await getEngine();
  const doc = openDocumentSync(m, bytes.slice());
  try {
    return renderPagePixels(m, doc, 0, 1, true, (px, w, h) => {
      const copy = new Uint8ClampedArray(px);
      return { w, h, grey: (x: number, y: number) => copy[(Math.round(h - y) * w + Math.round(x)) * 4] };
    }, budget)!;
  } finally {
    closeDocument(m, doc);
  }
}

const GREY = 0xc8;
const BLACK = 0;
const WHITE = 255;

describe('preview render budget', () => {
  const small = { ...PREVIEW_BUDGET, maxImagePixels: 15_000 };
  const cases: Array<{ name: string; images: PlacedImage[]; budget: RenderBudget; expected: Array<[number, number, number]> }> = [
    {
      name: 'a 40000×40000 image on an A4 page shows as a grey area, white around it',
      images: [{ pixels: BOMB, x: 100, y: 100, size: 200 }],
      budget: PREVIEW_BUDGET,
      expected: [[200, 200, GREY], [110, 290, GREY], [50, 50, WHITE], [350, 200, WHITE]],
    },
    {
      name: 'the same image drawn through a shrinking form: grey where the form puts it',
      images: [{ pixels: BOMB, x: 300, y: 500, size: 100, inForm: true }],
      budget: PREVIEW_BUDGET,
      expected: [[350, 550, GREY], [305, 595, GREY], [290, 550, WHITE], [350, 610, WHITE]],
    },
    {
      name: 'a small image is drawn',
      images: [{ pixels: 100, x: 100, y: 100, size: 100 }],
      budget: PREVIEW_BUDGET,
      expected: [[150, 150, BLACK], [250, 150, WHITE]],
    },
    {
      name: 'the budget counts every image of the page: the first fits, the second is left out',
      images: [
        { pixels: 100, x: 100, y: 100, size: 100 },
        { pixels: 100, x: 300, y: 100, size: 100 },
      ],
      budget: small,
      expected: [[150, 150, BLACK], [350, 150, GREY]],
    },
  ];

  it.each(cases)('$name', async ({ images, budget, expected }) => {
    const page = await draw(await blackImagesPdf(...A4, images), budget);
    expect([page.w, page.h]).toEqual(A4);
    expect(expected.map(([x, y]) => page.grey(x, y))).toEqual(expected.map(([, , g]) => g));
  });

  it('without a budget the small images are all drawn', async () => {
    const page = await draw(await blackImagesPdf(...A4, cases[3].images), undefined);
    expect([page.grey(150, 150), page.grey(350, 150)]).toEqual([BLACK, BLACK]);
  });

  it('draws a page too large for the bitmap budget smaller, keeping its shape', async () => {
    const page = await draw(await blackImagesPdf(14400, 7200, [{ pixels: BOMB, x: 0, y: 0, size: 7200 }]), PREVIEW_BUDGET);
    expect(page.w * page.h).toBeLessThanOrEqual(PREVIEW_BUDGET.maxPixels);
    expect(page.w / page.h).toBeCloseTo(2, 2);
    expect(page.w).toBeGreaterThan(1900);
    // Budget sizes: unchanged within it, fitted (never above it) past it, never below one pixel.
    expect(budgetedSize(612, 792, 2, PREVIEW_BUDGET.maxPixels)).toEqual({ w: 1224, h: 1584 });
    expect(budgetedSize(40000, 40000, 1, 4_000_000)).toEqual({ w: 2000, h: 2000 });
    expect([budgetedSize(1e6, 0.001, 1, 100), budgetedSize(0.001, 1e6, 1, 100)]).toEqual([{ w: 100, h: 1 }, { w: 1, h: 100 }]);
  });
});
