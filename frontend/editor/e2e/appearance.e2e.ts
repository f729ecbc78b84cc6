import { afterEach, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { appConfigRoute, launchBrowser, serveStatic, standInToken, type Browser, type StaticServer } from './harness';
import { installFakeShell } from './fakeShell';

let server: StaticServer | undefined;
let browser: Browser | undefined;
afterEach(async () => {
  await browser?.close();
  await server?.close();
  browser = server = undefined;
});

async function start(systemScheme: 'light' | 'dark', storage: Record<string, string>): Promise<Page> {
  server = await serveStatic(undefined, appConfigRoute);
  browser = await launchBrowser({ colorScheme: systemScheme });
  const token = await standInToken(inject('trainingOrigin'));
  await installFakeShell(browser.context, { token, backendPort: Number(new URL(server.url).port) });
  await browser.context.addInitScript((entries) => {
    if (sessionStorage.getItem('seeded')) return;
    sessionStorage.setItem('seeded', '1');
    for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
  }, storage);
  return browser.context.newPage();
}

const paintedScheme = (page: Page) =>
  page.evaluate(() => ({
    theme: document.documentElement.getAttribute('data-theme'),
    kit: document.documentElement.getAttribute('data-mantine-color-scheme'),
    background: getComputedStyle(document.body).backgroundColor,
    appStarted: document.getElementById('root')!.childElementCount > 0,
  }));

describe('first paint', () => {
  it.each([
    ['stored dark, system light', 'light', { vantorelpdf_preferences: '{"theme":"dark"}' }, 'dark'],
    ['stored light, system dark', 'dark', { vantorelpdf_preferences: '{"theme":"light"}' }, 'light'],
    ['nothing stored, system dark', 'dark', {}, 'dark'],
  ] as const)('is already in the right scheme before the app runs: %s', async (_name, system, storage, expected) => {
    const page = await start(system, storage);
    // Hold the app's script back so what is on screen is the entry page alone.
    let release!: () => void;
    const released = new Promise<void>((resolve) => (release = resolve));
    await page.route(/\/assets\/index-[^/]*\.js$/, async (route) => {
      await released;
      await route.continue();
    });
    await page.goto(server!.url + '/', { waitUntil: 'commit' });
    await page.waitForFunction(() => document.readyState !== 'loading' || document.body !== null);
    await page.waitForFunction(() => getComputedStyle(document.body).backgroundColor !== 'rgba(0, 0, 0, 0)');
    const before = await paintedScheme(page);
    expect(before).toMatchObject({ theme: expected, kit: expected, appStarted: false });

    release();
    await page.getByTestId('workbench').waitFor({ state: 'attached' });
    const after = await paintedScheme(page);
    expect(after).toMatchObject({ theme: expected, kit: expected, background: before.background });
  });

  it('the dark and light backgrounds differ', async () => {
    const page = await start('dark', {});
    await page.goto(server!.url + '/');
    await page.getByTestId('workbench').waitFor({ state: 'attached' });
    const dark = await paintedScheme(page);
    await page.emulateMedia({ colorScheme: 'light' });
    await page.waitForFunction(() => document.documentElement.getAttribute('data-theme') === 'light');
    const light = await paintedScheme(page);
    expect(light.background).not.toBe(dark.background);
    expect(light.kit).toBe('light');
  });
});

describe('right to left', () => {
  it('an Arabic choice lays the page out right to left; English restores left to right', async () => {
    const page = await start('light', { i18nextLng: 'ar-AR', 'i18nextLng-source': '3' });
    await page.goto(server!.url + '/');
    await page.getByTestId('workbench').waitFor({ state: 'attached' });
    await page.waitForFunction(() => (window as any).i18next.t('close') === 'إغلاق');
    const arabic = await page.evaluate(() => ({
      dir: document.documentElement.dir,
      lang: document.documentElement.lang,
      direction: getComputedStyle(document.querySelector('.app-frame')!).direction,
    }));
    expect(arabic).toEqual({ dir: 'rtl', lang: 'ar-AR', direction: 'rtl' });

    await page.evaluate(() => (window as any).i18next.changeLanguage('en-US'));
    const english = await page.evaluate(() => ({
      dir: document.documentElement.dir,
      direction: getComputedStyle(document.querySelector('.app-frame')!).direction,
      close: (window as any).i18next.t('close'),
    }));
    expect(english).toEqual({ dir: 'ltr', direction: 'ltr', close: 'Close' });
  });

  it('a missing translation file falls back to English without a page error', async () => {
    const page = await start('light', { i18nextLng: 'de-DE', 'i18nextLng-source': '3' });
    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.route(/\/locales\/de-DE\//, (route) => route.fulfill({ status: 404, body: '' }));
    await page.goto(server!.url + '/');
    await page.getByTestId('workbench').waitFor({ state: 'attached' });
    await page.waitForFunction(() => (window as any).i18next.isInitialized);
    expect(await page.evaluate(() => (window as any).i18next.t('errorBoundary.title'))).toBe('Something went wrong');
    expect(await page.locator('html').getAttribute('lang')).toBe('de-DE');
    expect(errors).toEqual([]);
  });
});
