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

/**
 * An image element's natural size and its colours (RGBA) at points given as shares of its width and height, read once
 * the image is decoded.
 */
export const imageColours = (image: Locator, points: Array<[number, number]>) =>
  image.evaluate(async (img: HTMLImageElement, at: Array<[number, number]>) => {
    await img.decode();
    const canvas = document.createElement('canvas');
    canvas.width = img.naturalWidth;
    canvas.height = img.naturalHeight;
    const ctx = canvas.getContext('2d')!;
    ctx.drawImage(img, 0, 0);
    const colour = ([x, y]: [number, number]) => [...ctx.getImageData(Math.min(canvas.width - 1, Math.round(x * canvas.width)), Math.min(canvas.height - 1, Math.round(y * canvas.height)), 1, 1).data];
    return { width: img.naturalWidth, height: img.naturalHeight, colours: at.map(colour) };
  }, points);
