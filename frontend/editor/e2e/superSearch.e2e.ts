import { describe, expect, it } from 'vitest';
import { useSignedInApp } from './harness';

// The list's place on screen needs a real layout, which jsdom does not have.
describe('global search in Chromium', () => {
  const app = useSignedInApp();

  it.each([
    ['a wide window', 1280],
    ['a window narrower than the list', 700],
  ])('Ctrl+K opens the list under the field, at least 760 px wide where it fits, 8 px clear of the edges: %s', async (_name, width) => {
    const page = await app.browser().context.newPage();
    await page.setViewportSize({ width, height: 800 });
    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(app.server().url + '/');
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
