import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { useSignedInApp } from './harness';

// The settings page, the account changes against the training-service stand-in and the manual, in the built app.
describe('settings and manual in Chromium', () => {
  // Its own account: this file changes the name and password while other files sign in as Ada.
  const app = useSignedInApp({ email: 'grace@example.org', password: 'analytical-engine-1' });
  let page: Page;
  const errors: string[] = [];
  const path = () => page.evaluate(() => location.pathname + location.hash);
  // The app first checks the sign-in with the stand-in, then routes.
  const settled = { timeout: 10_000 };

  beforeAll(async () => {
    page = await app.browser().context.newPage();
    await page.setViewportSize({ width: 1280, height: 800 });
    page.on('pageerror', (e) => errors.push(e.message));
  });
  afterAll(async () => {
    expect(errors).toEqual([]);
    expect(app.browser().offline).toEqual([]);
  });

  it('opens each item by its address and anchor', async () => {
    await page.goto(app.server().url + '/settings');
    await page.getByTestId('settings-card-account').waitFor();
    expect(await path()).toBe('/settings/general');
    // The keyboard shortcuts start collapsed unless the address names them.
    expect(await page.getByTestId('settings-card-hotkeys').getAttribute('data-open')).toBe('false');

    // An alias leads to the item that holds it, with the card opened and in view.
    await page.goto(app.server().url + '/settings/legal');
    await expect.poll(path, settled).toBe('/settings/about#legal');
    await expect.poll(() => page.locator('#legal').evaluate((el) => {
      const box = el.getBoundingClientRect();
      const root = document.querySelector('[data-testid="settings-content"]')!.getBoundingClientRect();
      return Math.abs(box.top - root.top) < 4;
    }), settled).toBe(true);

    // The item's anchors are listed under it; a collapsed card opens when its anchor is chosen.
    await page.getByTestId('settings-nav').getByRole('button', { name: 'Frontend Licenses' }).click();
    const licences = page.getByTestId('settings-card-frontendThirdPartyLicenses');
    await expect.poll(() => licences.getAttribute('data-open'), settled).toBe('true');
    await expect.poll(path, settled).toBe('/settings/about#frontendThirdPartyLicenses');
    expect(await licences.getByRole('row', { name: /^react\s/ }).count()).toBeGreaterThan(0);
    await page.getByTestId('settings-card-license').locator('button').first().click();
    await page.getByTestId('settings-missing-NOTICE.txt').waitFor();

    await page.goto(app.server().url + '/settings/hotkeys');
    await expect.poll(path, settled).toBe('/settings/general#hotkeys');
    await expect.poll(() => page.getByTestId('settings-card-hotkeys').getAttribute('data-open'), settled).toBe('true');

    // The global search on the page finds a row and goes to it.
    await page.locator('#settings-search-input').fill('file limit');
    await page.getByRole('option', { name: /Auto-unzip file limit/ }).click();
    await expect.poll(path, settled).toBe('/settings/general#setting-auto-unzip-file-limit');
  });

  it('the rail marks Settings alone while the settings page is shown', async () => {
    await page.goto(app.server().url + '/files');
    const pressed = (id: string) => page.locator(`[data-rail-item="${id}"]`).getAttribute('aria-pressed');
    await expect.poll(() => pressed('files'), settled).toBe('true');
    await page.locator('[data-rail-item="settings"]').click();
    await page.getByTestId('settings-card-account').waitFor();
    expect(await pressed('settings')).toBe('true');
    for (const id of ['files', 'editor', 'reader', 'sign', 'automate']) expect([id, await pressed(id)]).toEqual([id, 'false']);
  });

  it('keeps changed settings after a reload', async () => {
    await page.goto(app.server().url + '/settings/general#downloads');
    // With login off on the server, the administrator banner shows until it is dismissed, also after a reload.
    const banner = page.locator('.settings-admin-banner');
    await banner.getByText('For System Administrators').waitFor();
    expect(await banner.textContent()).toContain('Configure SECURITY_ENABLELOGIN=true and DISABLE_ADDITIONAL_FEATURES=false');
    await banner.getByRole('button', { name: 'Dismiss' }).click();
    await expect.poll(() => banner.count(), settled).toBe(0);
    await page.locator('#setting-theme-input').selectOption('dark');
    const limit = page.locator('#setting-auto-unzip-file-limit-input');
    for (const [typed, stored] of [['0', '4'], ['7', '7']]) {
      await limit.fill(typed);
      await limit.blur();
      await expect.poll(() => limit.inputValue(), settled).toBe(stored);
    }
    await page.reload();
    await expect.poll(() => page.locator('#setting-theme-input').inputValue(), settled).toBe('dark');
    expect(await banner.count()).toBe(0);
    expect(await page.evaluate(() => document.documentElement.getAttribute('data-mantine-color-scheme'))).toBe('dark');
    expect(await page.locator('#setting-auto-unzip-file-limit-input').inputValue()).toBe('7');
    await page.locator('#setting-theme-input').selectOption('light');
  });

  it('uses a shortcut changed in the settings in the workbench, and refuses one another tool has', async () => {
    await page.goto(app.server().url + '/settings/general#hotkeys');
    const row = page.getByTestId('hotkey-row-rotate');
    await row.getByRole('button', { name: 'Change shortcut' }).click();
    await row.getByRole('button', { name: 'Press keys… (Esc to cancel)' }).waitFor();
    await page.keyboard.press('Control+Alt+Digit3');
    await row.getByRole('alert').filter({ hasText: /^Shortcut already used by .+\.$/ }).waitFor();
    await page.keyboard.press('KeyR');
    await row.getByRole('alert').filter({ hasText: 'Include Ctrl, Alt, or another modifier in your shortcut.' }).waitFor();
    await page.keyboard.press('Control+Alt+KeyR');
    await expect.poll(() => page.getByTestId('hotkey-binding-rotate').textContent(), settled).toBe('Ctrl + Alt + R');
    await row.getByText('Custom').waitFor();

    await page.getByTestId('settings-page-back').click();
    await page.getByTestId('quick-rail').waitFor();
    await page.keyboard.press('Control+Alt+KeyR');
    await page.locator('[data-testid="tool-panel"][data-tool-id="rotate"]').waitFor();
  });

  it('changes the display name and the password at the training service', async () => {
    const origin = inject('trainingOrigin');
    await page.goto(app.server().url + '/settings/account');
    await expect.poll(path, settled).toBe('/settings/general#account');
    const name = page.getByTestId('settings-account-name');
    await expect.poll(() => name.textContent(), settled).toBe('Grace Example');
    const nameField = page.locator('#setting-account-name-input');
    try {
      // Typed but unsent input is not left behind without asking, neither for another item nor through the rail.
      await nameField.fill('Grace Unsaved');
      await page.getByTestId('settings-nav-about').click();
      await page.getByRole('button', { name: 'Keep Editing' }).click();
      await page.locator('[data-rail-item="editor"]').click();
      await page.getByTestId('navigation-keep-working').click();
      expect(await path()).toBe('/settings/general#account');
      expect(await nameField.inputValue()).toBe('Grace Unsaved');

      await nameField.fill('Grace Renamed');
      await page.getByRole('button', { name: 'Change name' }).click();
      await expect.poll(() => name.textContent(), settled).toBe('Grace Renamed');
      await page.getByTestId('settings-account-name-status').filter({ hasText: 'Your name was changed.' }).waitFor();

      const form = page.getByTestId('settings-account-password-form');
      await page.locator('#setting-account-current-password').fill('wrong-password');
      await page.locator('#setting-account-new-password').fill('battery-staple-2');
      await page.locator('#setting-account-confirm-password').fill('battery-staple-2');
      await form.getByRole('button', { name: 'Change password' }).click();
      await page.getByTestId('settings-account-password-status').filter({ hasText: 'The current password is not right.' }).waitFor();
      await page.locator('#setting-account-current-password').fill('analytical-engine-1');
      await form.getByRole('button', { name: 'Change password' }).click();
      await page.getByTestId('settings-account-password-status').filter({ hasText: 'Your password was changed.' }).waitFor();
      // The passwords leave the form once used, and the new one signs in.
      expect(await page.locator('#setting-account-current-password').inputValue()).toBe('');
      const login = (password: string) =>
        fetch(`${origin}/training/api/v1/auth-login.php`, {
          method: 'POST',
          headers: { 'content-type': 'application/json' },
          body: JSON.stringify({ email: 'grace@example.org', password, device: 'e2e' }),
        }).then((r) => r.status);
      expect(await login('battery-staple-2')).toBe(200);
      expect(await login('analytical-engine-1')).toBe(401);
    } finally {
      // The account is as seeded again for the next test in this file.
      const token = await page.evaluate(() => window.__FAKE_SHELL__?.token());
      const call = (file: string, body: unknown) =>
        fetch(`${origin}/training/api/v1/${file}`, {
          method: 'POST',
          headers: { 'content-type': 'application/json', authorization: `Bearer ${token}` },
          body: JSON.stringify(body),
        });
      await call('account-profile.php', { full_name: 'Grace Example' });
      await call('account-password.php', { current_password: 'battery-staple-2', new_password: 'analytical-engine-1' });
    }
  });

  it('opens the manual at a page from the address, without fetching it, and follows page links', async () => {
    await page.goto(app.server().url + '/');
    await page.getByTestId('quick-rail').waitFor();
    const before = app.server().requests.length;
    await page.locator('[data-rail-item="docs"]').click();
    const body = page.getByTestId('manual-page-body');
    await body.getByRole('heading', { level: 1, name: 'Getting started' }).waitFor();

    await page.goto(app.server().url + '/docs#install%2Fserver');
    await body.getByRole('heading', { level: 1, name: 'Server' }).waitFor();
    expect(await body.locator('.manual-page-body__eyebrow').textContent()).toBe('Install');
    expect(await page.getByTestId('manual-section-install').getAttribute('data-open')).toBe('true');
    expect(await page.getByTestId('manual-toc').getByRole('button').allTextContents()).toEqual(['Requirements', 'Run', 'Logs']);

    await body.getByRole('link', { name: 'external programs' }).first().click();
    await body.getByRole('heading', { level: 1, name: 'External tools' }).waitFor();
    expect(await path()).toBe('/docs#install/external-tools');
    // Only the app's own files were asked for: the pages travel inside it.
    const asked = app.server().requests.slice(before).filter((p) => !/\.(js|css|woff2?|svg|png|ico|toml|json|wasm|mjs|ttf)$/.test(p) && p !== '/docs');
    expect(asked.filter((p) => p.startsWith('/api/') === false)).toEqual([]);
  });
});
