import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { launchBrowser, serveTestPage, type Browser, type StaticServer } from './harness';

// The widget gallery is built on its own (it is not part of the shipped app) and shown in both schemes.
const here = fileURLToPath(new URL('.', import.meta.url));
const screenshotDir = process.env.KIT_SCREENSHOT_DIR ?? path.join(here, '..', 'test-results', 'kit');

let server: StaticServer;

beforeAll(async () => {
  server = await serveTestPage('kit-gallery', { withPublic: true });
  await mkdir(screenshotDir, { recursive: true });
});

afterAll(async () => {
  await server?.close();
});

async function openGallery(browser: Browser, theme: 'light' | 'dark'): Promise<{ page: Page; errors: string[] }> {
  await browser.context.addInitScript((mode) => {
    localStorage.setItem('vantorelpdf_preferences', JSON.stringify({ theme: mode }));
  }, theme);
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1280, height: 900 });
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${server.url}/`);
  await page.getByTestId('gallery').waitFor();
  await page.evaluate(() => document.fonts.ready);
  return { page, errors };
}

describe.each(['light', 'dark'] as const)('kit gallery in the %s scheme', (theme) => {
  let browser: Browser;
  let page: Page;
  let errors: string[];
  beforeAll(async () => {
    browser = await launchBrowser({ colorScheme: theme === 'light' ? 'dark' : 'light' });
    ({ page, errors } = await openGallery(browser, theme));
  });
  afterAll(async () => {
    await browser?.close();
  });

  it('paints every widget from the scheme tokens', async () => {
    const facts = await page.evaluate(() => {
      const root = document.documentElement;
      const bg = (selector: string) => getComputedStyle(document.querySelector(selector)!).backgroundColor;
      return {
        theme: root.getAttribute('data-theme'),
        kit: root.getAttribute('data-mantine-color-scheme'),
        body: getComputedStyle(document.body).backgroundColor,
        primaryButton: bg('.kra-btn--primary.kra-acc-default'),
        surface: bg('.kra-surface'),
        missing: [...document.querySelectorAll('[data-missing-icon]')].map((el) => el.getAttribute('data-missing-icon')),
        glyphs: document.querySelectorAll('[data-section="Product glyphs"] .kra-icon--glyph').length,
        brands: document.querySelectorAll('.kra-icon--brand').length,
      };
    });
    expect(facts).toMatchObject({ theme, kit: theme, missing: ['not-a-real-icon'], glyphs: 33 });
    expect(facts.brands).toBeGreaterThanOrEqual(37);
    expect(facts.body).not.toBe(facts.surface);
    expect(facts.primaryButton).not.toBe('rgba(0, 0, 0, 0)');
    expect(errors).toEqual([]);
  });

  it('shows the queued toasts, merged with a count, once the provider is mounted', async () => {
    const upload = page.locator('.toast-item--error');
    await expect.poll(() => upload.count()).toBe(1);
    expect(await upload.locator('.toast-count-badge').textContent()).toBe('3');
    expect(await page.locator('.toast-container--top-right .toast-action-button').textContent()).toBe('Undo');
    const width = await page.locator('.toast-progress-bar').evaluate((el) => (el as HTMLElement).style.width);
    expect(width).toBe('40%');
  });

  it('opens the dropdown, moves with the keys and shows the tooltip and the modal', async () => {
    await page.getByRole('button', { name: 'Actions' }).click();
    const menu = page.getByRole('menu', { name: 'File actions' });
    await menu.waitFor();
    await page.keyboard.press('ArrowDown');
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('Rename');
    await page.screenshot({ path: path.join(screenshotDir, `kit-${theme}.png`), fullPage: true });
    await page.keyboard.press('Escape');
    await menu.waitFor({ state: 'detached' });

    const opener = page.getByRole('button', { name: 'Open dialog' });
    await opener.hover();
    await page.getByRole('tooltip').waitFor();
    expect(await page.getByRole('tooltip').textContent()).toBe('Opens the dialog');
    await opener.click();
    const dialog = page.getByRole('dialog', { name: 'Rename file' });
    await dialog.waitFor();
    expect(await page.evaluate(() => document.body.style.overflow)).toBe('hidden');
    const backdrop = await page.locator('.kra-modal__backdrop').evaluate((el) => getComputedStyle(el).backgroundColor);
    expect(backdrop).not.toBe('rgba(0, 0, 0, 0)');
    for (let i = 0; i < 6; i += 1) await page.keyboard.press('Tab');
    expect(await dialog.evaluate((el) => el.contains(document.activeElement))).toBe(true);
    await page.screenshot({ path: path.join(screenshotDir, `kit-${theme}-modal.png`) });
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('Open dialog');
    expect(errors).toEqual([]);
    expect(browser.offline).toEqual([]);
  });
});
