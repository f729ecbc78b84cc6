import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import { appConfigRoute, launchSignedInBrowser, serveStatic, type Browser, type StaticServer } from './harness';

// The list's place on screen needs a real layout, which jsdom does not have.
describe('global search in Chromium', () => {
  let server: StaticServer;
  let browser: Browser;
  beforeAll(async () => {
    server = await serveStatic(undefined, appConfigRoute);
    browser = await launchSignedInBrowser(server, inject('trainingOrigin'));
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });

  it.each([
    ['a wide window', 1280],
    ['a window narrower than the list', 700],
  ])('Ctrl+K opens the list under the field, at least 760 px wide where it fits, 8 px clear of the edges: %s', async (_name, width) => {
    const page = await browser.context.newPage();
    await page.setViewportSize({ width, height: 800 });
    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(server.url + '/');
    const field = page.getByRole('combobox', { name: 'Super search' });
    await field.waitFor();
    await page.keyboard.press('Control+K');
    await expect.poll(() => field.evaluate((el) => el === document.activeElement)).toBe(true);
    await field.fill('compress');
    const panel = page.getByTestId('super-search-panel');
    await panel.getByRole('option').first().waitFor();
    const [box, fieldBox] = [(await panel.boundingBox())!, (await field.boundingBox())!];
    expect(box.width).toBeGreaterThanOrEqual(Math.min(760, width - 16) - 1);
    expect(box.x).toBeGreaterThanOrEqual(8 - 0.5);
    expect(box.x + box.width).toBeLessThanOrEqual(width - 8 + 0.5);
    expect(box.y).toBeGreaterThanOrEqual(fieldBox.y + fieldBox.height - 0.5);

    await page.mouse.click(width - 4, 790);
    await panel.waitFor({ state: 'detached' });
    expect(errors).toEqual([]);
    await page.close();
  });
});
