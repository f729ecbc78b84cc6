import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { useSignedInApp } from './harness';

describe('boot and routes', () => {
  // A signed-in account; the processing server answers on the same loopback server.
  const app = useSignedInApp();

  async function open(path: string): Promise<{ page: Page; errors: string[] }> {
    const page = await app.browser().context.newPage();
    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(app.server().url + path);
    return { page, errors };
  }

  it('boots the workbench from the built assets without leaving loopback', async () => {
    const { page, errors } = await open('/');
    await page.getByTestId('workbench').waitFor({ state: 'attached' });
    expect(await page.locator('html').getAttribute('lang')).toBe('en-US');
    expect(await page.locator('html').getAttribute('dir')).toBe('ltr');
    expect(await page.evaluate(() => getComputedStyle(document.body).fontFamily)).toContain('DM Sans');
    expect(errors).toEqual([]);
    expect(app.browser().offline).toEqual([]);
    await page.close();
  });

  it.each([
    ['/settings/general', 'settings-page'],
    ['/docs', 'manual-page'],
    ['/merge', 'workbench'],
    ['/mobile-scanner', 'mobile-scanner-page'],
    ['/mobile-sign', 'mobile-sign-page'],
  ])('%s shows %s', async (path, testId) => {
    const { page } = await open(path);
    await page.getByTestId(testId).waitFor({ state: 'attached' });
    // Phone pages render outside the workbench's frame and providers.
    expect(await page.locator('.app-frame').count()).toBe(path.startsWith('/mobile') ? 0 : 1);
    await page.close();
  });
});
