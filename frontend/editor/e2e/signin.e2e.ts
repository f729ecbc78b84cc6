import { afterEach, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { appConfigRoute, launchBrowser, serveStatic, type Browser, type StaticServer } from './harness';
import { installFakeShell } from './fakeShell';

let server: StaticServer | undefined;
let browser: Browser | undefined;
afterEach(async () => {
  await browser?.close();
  await server?.close();
  browser = server = undefined;
});

async function openSignedOut(): Promise<{ page: Page; errors: string[] }> {
  server = await serveStatic(undefined, appConfigRoute);
  browser = await launchBrowser();
  await installFakeShell(browser.context, { token: null, backendPort: Number(new URL(server.url).port) });
  const page = await browser.context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(server.url + '/');
  await page.getByRole('heading', { name: 'Sign in' }).waitFor();
  return { page, errors };
}

async function signIn(page: Page, email: string, password: string) {
  await page.getByLabel('Email address').fill(email);
  await page.getByLabel('Password').fill(password);
  await page.getByRole('button', { name: 'Sign in', exact: true }).click();
}

describe('account sign-in against the training-service stand-in', () => {
  it('signs in and reaches the workbench, whose server becomes healthy', async () => {
    const { page, errors } = await openSignedOut();
    await signIn(page, 'ada@example.org', 'correct-horse-1');
    await page.getByTestId('workbench').waitFor({ state: 'attached' });
    await page.locator('[data-testid="backend-status"][data-status="healthy"]').waitFor({ state: 'attached' });
    expect(await page.evaluate(() => window.__FAKE_SHELL__!.token())).toMatch(/^[0-9a-f]{48}$/);
    expect(await page.evaluate(() => (window as { __LUDRIN_BACKEND_STATUS__?: { baseUrl: string } }).__LUDRIN_BACKEND_STATUS__?.baseUrl)).toBe(
      server!.url,
    );

    // The session survives a reload: the stored token is checked with the service again.
    await page.reload();
    await page.getByTestId('workbench').waitFor({ state: 'attached' });
    expect(errors).toEqual([]);
    expect(browser!.offline).toEqual([]);
  });

  it('shows the service error for a wrong password and the terms screen for pending terms', async () => {
    const { page } = await openSignedOut();
    await signIn(page, 'ada@example.org', 'wrong-password');
    await expect(page.getByRole('alert').textContent()).resolves.toBe('The email or password is not right.');

    await signIn(page, 'terms@example.org', 'new-terms-1');
    await page.getByRole('heading', { name: 'Updated terms' }).waitFor();
    await page.getByRole('button', { name: 'I accept' }).click();
    await page.getByTestId('workbench').waitFor({ state: 'attached' });
    expect(inject('trainingOrigin')).toMatch(/^http:\/\/127\.0\.0\.1:\d+$/);
  });
});
