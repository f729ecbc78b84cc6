import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import { build } from 'vite';
import react from '@vitejs/plugin-react';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { appConfigRoute, launchSignedInBrowser, serveStatic, type Browser, type StaticServer } from './harness';

describe('workbench navigation in Chromium', () => {
  let outDir: string;
  let server: StaticServer;
  let browser: Browser;

  beforeAll(async () => {
    outDir = await mkdtemp(path.join(tmpdir(), 'ludrin-nav-page-'));
    await build({
      root: fileURLToPath(new URL('./nav-page', import.meta.url)),
      publicDir: fileURLToPath(new URL('../public', import.meta.url)),
      configFile: false,
      plugins: [react()],
      logLevel: 'warn',
      base: '/',
      define: { 'import.meta.env.VITE_TRAINING_SERVICE_ORIGIN': JSON.stringify(inject('trainingOrigin')) },
      build: { outDir, emptyOutDir: true, target: 'es2022', chunkSizeWarningLimit: 8000 },
    });
    server = await serveStatic(outDir, appConfigRoute);
    // A signed-in account; the processing server answers on the same loopback server.
    browser = await launchSignedInBrowser(server, inject('trainingOrigin'));
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
    if (outDir) await rm(outDir, { recursive: true, force: true });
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
