import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { appConfigRoute, launchSignedInBrowser, serveTestPage, type Browser, type StaticServer } from './harness';

describe('workbench navigation in Chromium', () => {
  let server: StaticServer;
  let browser: Browser;

  beforeAll(async () => {
    server = await serveTestPage('nav-page', {
      withPublic: true,
      define: { 'import.meta.env.VITE_TRAINING_SERVICE_ORIGIN': JSON.stringify(inject('trainingOrigin')) },
      routes: appConfigRoute,
    });
    // A signed-in account; the processing server answers on the same loopback server.
    browser = await launchSignedInBrowser(server, inject('trainingOrigin'));
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });

  const selectedTool = (page: Page) => page.getAttribute('[data-testid="tool-panel"]', 'data-tool-id');
  const pathOf = (page: Page) => new URL(page.url()).pathname;

  it('opens a tool by its address, finds another by a search word, and stops at unsaved work', async () => {
    const page = await browser.context.newPage();
    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(`${server.url}/merge-pdfs`);
    await page.getByTestId('tool-panel').waitFor();
    expect(await selectedTool(page)).toBe('merge');
    // The address becomes the tool's own path.
    await page.waitForFunction(() => location.pathname === '/merge');

    await page.getByTestId('back-to-tools').click();
    await page.waitForFunction(() => location.pathname === '/');
    await page.getByTestId('tool-search').fill('smaller');
    const first = page.locator('[data-testid="tool-entry"]').first();
    expect(await first.getAttribute('data-tool-id')).toBe('compress');
    expect(await first.textContent()).toContain('smaller');
    await first.locator('a').click();
    await page.waitForFunction(() => location.pathname === '/compress');
    expect(await selectedTool(page)).toBe('compress');

    // Unsaved work: leaving the tool waits for the user's answer.
    await page.getByTestId('make-draft').click();
    await page.getByTestId('back-to-tools').click();
    await page.getByText('Unsaved changes', { exact: true }).waitFor();
    await page.getByTestId('navigation-keep-working').click();
    await page.getByText('Unsaved changes', { exact: true }).waitFor({ state: 'detached' });
    expect(await selectedTool(page)).toBe('compress');
    expect(pathOf(page)).toBe('/compress');

    await page.getByTestId('back-to-tools').click();
    await page.getByText('Unsaved changes', { exact: true }).waitFor();
    await page.getByTestId('navigation-discard').click();
    await page.getByTestId('tool-list-panel').waitFor();
    expect(await page.getAttribute('[data-testid="make-draft"]', 'data-dirty')).toBe('false');
    expect(pathOf(page)).toBe('/');
    expect(errors).toEqual([]);
    expect(browser.offline).toEqual([]);
    await page.close();
  });
});
