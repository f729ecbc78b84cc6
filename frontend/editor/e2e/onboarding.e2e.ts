// First start in the real app: the onboarding and its tour, the start-up requirements of a server with accounts, the
// cookie consent, the cloud-drive import through fake provider scripts, and the hidden game.
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { PDFDocument, rgb } from 'pdf-lib';
import { launchBrowser, serveStatic, standInToken, type Browser, type StaticServer } from './harness';
import { installFakeShell } from './fakeShell';
// @ts-expect-error plain JavaScript module without types
import { startAccountServer } from '../../../tests/stand-ins/identity/account-server.mjs';

interface AccountStandIn {
  origin: string;
  port: number;
  token: string;
  state: {
    config: Record<string, unknown>;
    account: Record<string, unknown>;
    password: string;
    driveFiles: Map<string, { id: string; name: string; mimeType: string; bytes: Buffer }>;
    requests: string[];
  };
  close(): Promise<void>;
}

const FIRST_PASSWORD = 'first-pass-for-test';
let server: StaticServer;
let account: AccountStandIn;
let browser: Browser;

beforeAll(async () => {
  server = await serveStatic();
  account = await startAccountServer({ pageOrigin: () => server.url, password: FIRST_PASSWORD });
  browser = await launchBrowser({ firstStart: true });
  await installFakeShell(browser.context, { token: await standInToken(inject('trainingOrigin')), backendPort: account.port });
});
afterAll(async () => {
  await browser?.close();
  await account?.close();
  await server?.close();
});

async function openPage(): Promise<Page> {
  const page = await browser.context.newPage();
  await page.goto(server.url + '/');
  return page;
}

/** Solid-coloured pages, one colour per page. */
async function colouredPdf(colours: [number, number, number][]): Promise<Buffer> {
  const doc = await PDFDocument.create();
  for (const [r, g, b] of colours) {
    doc.addPage([300, 400]).drawRectangle({ x: 0, y: 0, width: 300, height: 400, color: rgb(r, g, b) });
  }
  return Buffer.from(await doc.save());
}

async function boxOf(page: Page, selector: string) {
  return page.evaluate((s) => {
    const r = document.querySelector(s)!.getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height };
  }, selector);
}

async function expectHighlightAround(page: Page, step: number, selector: string) {
  await page.locator(`[data-testid="guided-tour"][data-step="${step}"][data-ready="true"]`).waitFor();
  const target = await boxOf(page, selector);
  const highlight = async () => {
    const h = (await page.getByTestId('tour-highlight').boundingBox())!;
    return [h.x, h.y, h.width, h.height].map(Math.round);
  };
  await expect.poll(highlight, { timeout: 5_000 }).toEqual([target.x - 10, target.y - 10, target.width + 20, target.height + 20].map(Math.round));
}

/** The flourish: press on the brand mark, circle once around it, let go. */
async function flourish(page: Page) {
  const mark = (await page.locator('.quick-rail__home').first().boundingBox())!;
  const cx = mark.x + mark.width / 2;
  const cy = mark.y + mark.height / 2;
  await page.mouse.move(cx + 18, cy);
  await page.mouse.down();
  for (let i = 1; i <= 28; i++) {
    const a = (i / 24) * 2 * Math.PI;
    await page.mouse.move(cx + 18 * Math.cos(a), cy + 18 * Math.sin(a));
  }
  await page.mouse.up();
}

describe('first start', () => {
  it('shows the onboarding once, its tour highlights the steps, and it never comes back after completion', async () => {
    account.state.config = { enableLogin: false, appVersion: '3.3.0' };
    const page = await openPage();
    const slide = page.getByRole('dialog', { name: 'Onboarding' });
    await slide.getByText('Welcome to Ludrin Rivor').waitFor();
    // No download address is configured: no slide offers a download it cannot give.
    expect(await slide.getByText('Step 1 of 2').isVisible()).toBe(true);
    await slide.getByRole('button', { name: 'Next →' }).click();
    await slide.getByText('Tour Overview').waitFor();
    expect(await slide.getByRole('button', { name: 'Download →' }).count()).toBe(0);
    await slide.getByRole('button', { name: 'Show me around' }).click();

    await expectHighlightAround(page, 1, '.quick-rail');
    expect(await page.getByTestId('tour-content').textContent()).toContain('quick access rail');
    await page.keyboard.press('ArrowRight');
    await expectHighlightAround(page, 2, '.tool-panel');
    await page.keyboard.press('Escape');
    await page.getByTestId('guided-tour').waitFor({ state: 'detached' });
    expect(await page.evaluate(() => localStorage.getItem('onboarding::completed'))).toBe('true');

    // Once the introduction was seen, the tool-panel question comes, once.
    const prompt = page.getByRole('dialog', { name: 'Choose how you browse tools' });
    await prompt.getByRole('button', { name: 'Use sidebar mode' }).click();
    await prompt.waitFor({ state: 'detached' });

    await page.reload();
    await page.getByTestId('workbench-landing').waitFor();
    await page.getByTestId('tool-picker').first().waitFor();
    expect(await page.getByRole('dialog').count()).toBe(0);
    await page.close();
  });
});

describe('first start, closed at once', () => {
  it('the welcome closes by its close button and by Esc, ending the introduction', async () => {
    account.state.config = { enableLogin: false, appVersion: '3.3.0' };
    const page = await openPage();
    const slide = page.getByRole('dialog', { name: 'Onboarding' });
    for (const close of [() => slide.getByRole('button', { name: 'Close' }).click(), () => page.keyboard.press('Escape')]) {
      await page.evaluate(() => localStorage.removeItem('onboarding::completed'));
      await page.reload();
      await slide.getByText('Welcome to Ludrin Rivor').waitFor();
      await close();
      await slide.waitFor({ state: 'detached' });
      expect(await page.evaluate(() => localStorage.getItem('onboarding::completed'))).toBe('true');
    }
    await page.close();
  });
});

describe('start-up requirements', () => {
  it('a forced password change holds the workbench back until the user has set their own password', async () => {
    account.state.config = { enableLogin: true, isAdmin: false, enableAnalytics: false, appVersion: '3.3.0' };
    account.state.account.changeCredsFlag = true;
    const page = await openPage();
    await page.evaluate((token) => localStorage.setItem('vantorel_jwt', token), account.token);
    await page.reload();
    const slide = page.getByRole('dialog', { name: 'Set Your Password' });
    await slide.waitFor();
    expect(await slide.getByText('admin', { exact: true }).isVisible()).toBe(true);
    expect(await page.getByTestId('workbench').count()).toBe(0);

    const field = (label: string) => slide.getByLabel(label, { exact: true });
    await field('Current password').fill(FIRST_PASSWORD);
    await field('New password').fill('short');
    await field('Confirm new password').fill('short');
    await slide.getByRole('button', { name: 'Change Password' }).click();
    await slide.getByText('Password must be at least 8 characters').waitFor();
    expect(account.state.requests).not.toContain('POST /api/v1/user/change-password-on-login');

    await field('New password').fill('my-own-password-1');
    await field('Confirm new password').fill('my-own-password-1');
    await slide.getByRole('button', { name: 'Change Password' }).click();
    await page.getByText('Password changed successfully! Please log in again.').waitFor();
    // Signed out and back at the start: no session, so nothing holds the workbench any more.
    await page.waitForURL((url) => url.pathname.endsWith('/login'));
    await page.getByTestId('workbench').waitFor();
    expect(account.state.password).toBe('my-own-password-1');
    expect(await page.evaluate(() => localStorage.getItem('vantorel_jwt'))).toBeNull();
    await page.close();
  });
});

describe('cookie consent', () => {
  it('keeps the choices made in the bar and in the preferences across reloads', async () => {
    account.state.config = { enableLogin: false, enableAnalytics: true, appVersion: '3.3.0' };
    const page = await openPage();
    const bar = page.getByRole('dialog', { name: 'How we use Cookies' });
    await bar.waitFor();
    await bar.getByRole('button', { name: 'No Thanks' }).click();
    await bar.waitFor({ state: 'detached' });

    await page.reload();
    await page.waitForFunction(() => Boolean(window.CookieConsent?.getCookie()));
    expect(await bar.count()).toBe(0);
    expect(await page.evaluate(() => window.CookieConsent!.acceptedService('posthog', 'analytics'))).toBe(false);

    await page.evaluate(() => window.CookieConsent!.showPreferences());
    const prefs = page.getByRole('dialog', { name: 'Consent Preferences Center' });
    await prefs.getByLabel('PostHog Analytics').check();
    await prefs.getByRole('button', { name: 'Save preferences' }).click();
    await page.reload();
    await page.waitForFunction(() => Boolean(window.CookieConsent?.getCookie()));
    expect(await page.evaluate(() => [window.CookieConsent!.acceptedService('posthog', 'analytics'), window.CookieConsent!.acceptedService('scarf', 'analytics')])).toEqual([true, false]);
    expect(await bar.count()).toBe(0);
    await page.close();
  });
});

describe('cloud-drive import', () => {
  it('adds the file picked in the drive picker to the workbench', async () => {
    account.state.config = {
      enableLogin: false,
      appVersion: '3.3.0',
      googleDriveEnabled: true,
      googleDriveClientId: 'client-1.apps',
      googleDriveApiKey: 'api-key-1',
      googleDriveAppId: '4242',
      googleDriveApiScriptUrl: `${account.origin}/fake-google/api.js`,
      googleDriveIdentityScriptUrl: `${account.origin}/fake-google/gsi.js`,
    };
    account.state.driveFiles.set('drive-file-1', {
      id: 'drive-file-1',
      name: 'FromDrive.pdf',
      mimeType: 'application/pdf',
      bytes: await colouredPdf([[0.2, 0.6, 0.9]]),
    });
    const page = await openPage();
    await page.getByRole('button', { name: 'Open from Google Drive' }).click();
    const picker = page.getByRole('dialog', { name: 'Fake drive picker' });
    await picker.getByRole('button', { name: 'FromDrive.pdf' }).click();
    await page.locator('.file-sidebar').getByText('FromDrive.pdf').first().waitFor();

    await page.getByRole('button', { name: 'Open from Google Drive' }).click();
    await picker.getByRole('button', { name: 'Cancel' }).click();
    const seen = await page.evaluate(() => (window as unknown as { __fakeDrive: Record<string, unknown> }).__fakeDrive);
    expect(seen).toMatchObject({
      clientId: 'client-1.apps',
      scope: 'https://www.googleapis.com/auth/drive.readonly',
      prompts: ['consent', ''],
      downloads: [{ fileId: 'drive-file-1', alt: 'media' }],
    });
    const [first] = seen.pickers as { key: string; appId: string; views: { drives: boolean; folders: boolean }[]; features: string[] }[];
    expect(first).toMatchObject({ key: 'api-key-1', appId: '4242', features: ['multiselect'] });
    expect(first.views.map((v) => [v.folders, v.drives])).toEqual([[true, false], [true, true]]);
    // The token stays in the page's memory.
    expect(await page.evaluate(() => JSON.stringify({ ...sessionStorage }) + JSON.stringify({ ...localStorage }))).not.toContain('fake-access-');

    // The file chooser offers the drive as a source: while its picker is open, Escape leaves the chooser alone; the
    // picked file joins the chooser's uploads, selected, and is added with the rest.
    account.state.driveFiles.set('drive-file-2', { id: 'drive-file-2', name: 'Second.pdf', mimeType: 'application/pdf', bytes: await colouredPdf([[0.9, 0.6, 0.2]]) });
    await page.locator('[data-testid="file-sidebar"] [data-action="add"]').click();
    const chooser = page.getByTestId('file-chooser');
    await chooser.waitFor();
    await chooser.getByRole('button', { name: 'Google Drive' }).click();
    await picker.waitFor();
    await page.keyboard.press('Escape');
    expect(await chooser.isVisible()).toBe(true);
    await picker.getByRole('button', { name: 'Second.pdf' }).click();
    const picked = chooser.locator('[data-testid="chooser-entry"][data-selected]');
    await expect.poll(() => picked.locator('.files-entry__name').allTextContents()).toEqual(['Second.pdf']);
    expect(await picked.locator('.files-entry__type').textContent()).toBe('New');
    await page.getByRole('button', { name: 'Add 1 file' }).click();
    await chooser.waitFor({ state: 'detached' });
    await page.locator('.file-sidebar').getByText('Second.pdf').first().waitFor();
    expect(await page.evaluate(() => (window as unknown as { __fakeDrive: { downloads: unknown[]; prompts: unknown[] } }).__fakeDrive.downloads.length)).toBe(2);
    await page.close();
  });
});

describe('hidden game', () => {
  const RED: [number, number, number] = [0.9, 0.1, 0.1];
  const GREEN: [number, number, number] = [0.1, 0.8, 0.2];
  const BLUE: [number, number, number] = [0.1, 0.2, 0.9];

  async function workbenchWithPages(): Promise<Page> {
    const page = await browser.context.newPage();
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await page.goto(server.url + '/');
    await page.getByTestId('workbench-landing').waitFor();
    const chooser = page.waitForEvent('filechooser');
    await page.getByRole('button', { name: 'Upload from computer', exact: true }).click();
    await (await chooser).setFiles([
      { name: 'one.pdf', mimeType: 'application/pdf', buffer: await colouredPdf([RED]) },
      { name: 'two.pdf', mimeType: 'application/pdf', buffer: await colouredPdf([GREEN, BLUE]) },
    ]);
    await page.locator('.file-sidebar').getByText('two.pdf').first().waitFor();
    return page;
  }

  it('opens only with the flag, and its bricks are the thumbnails of the open pages', async () => {
    account.state.config = { enableLogin: false, appVersion: '3.3.0' };
    let page = await openPage();
    await page.getByTestId('workbench-landing').waitFor();
    await flourish(page);
    await page.getByTestId('quick-rail').first().waitFor();
    expect(await page.getByTestId('brick-game').count()).toBe(0);
    await page.close();

    account.state.config = { enableLogin: false, appVersion: '3.3.0', enableEasterEggs: true };
    page = await workbenchWithPages();
    await flourish(page);
    const game = page.getByRole('dialog', { name: 'Hidden game' });
    await game.waitFor();
    const canvas = page.getByTestId('brick-game-canvas');
    // Page 1 of each file, then page 2: one, two, two's second page.
    await expect.poll(() => canvas.getAttribute('data-brick-images-ready'), { timeout: 20_000 }).toBe('3');
    expect((await canvas.getAttribute('data-bricks'))!.split(',').map((k) => k.split('#')[1])).toEqual(['1', '1', '2']);

    // Sample the middle of the first four bricks on the canvas: red, green, blue, then red again.
    const colours = await page.waitForFunction(() => {
      const c = document.querySelector<HTMLCanvasElement>('[data-testid="brick-game-canvas"]')!;
      const ctx = c.getContext('2d')!;
      const ratio = c.width / c.getBoundingClientRect().width;
      const cssW = c.getBoundingClientRect().width;
      const cssH = c.getBoundingClientRect().height;
      const scale = Math.min(cssW / 800, cssH / 560);
      const ox = (cssW - 800 * scale) / 2;
      const oy = (cssH - 560 * scale) / 2;
      const out = [0, 1, 2, 3].map((col) => {
        const fx = 45.5 + col * 55 + 20;
        const fy = 64 + 45;
        const px = ctx.getImageData(Math.round((ox + fx * scale) * ratio), Math.round((oy + fy * scale) * ratio), 1, 1).data;
        return [px[0], px[1], px[2]].map((v) => (v > 128 ? 1 : 0)).join('');
      });
      return out.join(' ') === '100 010 001 100' ? out : null;
    }, undefined, { timeout: 20_000 });
    expect(await colours.jsonValue()).toEqual(['100', '010', '001', '100']);
    await page.getByRole('button', { name: 'Close game' }).click();
    await game.waitFor({ state: 'detached' });
    await page.close();
  });
});
