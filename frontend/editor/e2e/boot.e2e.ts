import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser, serveStatic, type Browser, type StaticServer } from './harness';

describe('boot', () => {
  let server: StaticServer;
  let browser: Browser;
  beforeAll(async () => {
    server = await serveStatic();
    browser = await launchBrowser();
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });

  it('renders the app from the built assets without leaving loopback', async () => {
    const page = await browser.context.newPage();
    await page.goto(server.url + '/');
    await expect(page.getByTestId('app-root').isVisible()).resolves.toBe(true);
    expect(browser.offline).toEqual([]);
  });
});
