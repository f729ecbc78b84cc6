import type { Locator, Page } from 'playwright-core';

/** Share of dark pixels in the first drawn page image of the viewer; -1 while that page has not been drawn. */
export const darkShareOfPageOne = (page: Page) =>
  page.evaluate(async () => {
    const img = document.querySelector<HTMLImageElement>('[data-page-index="0"] img');
    if (!img || !img.complete || img.naturalWidth === 0) return -1;
    const canvas = document.createElement('canvas');
    canvas.width = img.naturalWidth;
    canvas.height = img.naturalHeight;
    const ctx = canvas.getContext('2d')!;
    ctx.drawImage(img, 0, 0);
    const { data } = ctx.getImageData(0, 0, canvas.width, canvas.height);
    let dark = 0;
    for (let i = 0; i < data.length; i += 4) if (data[i] < 60 && data[i + 1] < 60 && data[i + 2] < 60) dark++;
    return dark / (data.length / 4);
  });

/** The RGB colours of an image element at points given as shares of its width and height (0..1). */
export const imageColours = (img: Locator, points: [number, number][]): Promise<number[][]> =>
  img.evaluate(async (el: HTMLImageElement, at) => {
    await el.decode();
    const canvas = document.createElement('canvas');
    canvas.width = el.naturalWidth;
    canvas.height = el.naturalHeight;
    const ctx = canvas.getContext('2d')!;
    ctx.drawImage(el, 0, 0);
    const pick = (v: number, size: number) => Math.min(size - 1, Math.round(v * size));
    return at.map(([x, y]) => [...ctx.getImageData(pick(x, canvas.width), pick(y, canvas.height), 1, 1).data.slice(0, 3)]);
  }, points);
