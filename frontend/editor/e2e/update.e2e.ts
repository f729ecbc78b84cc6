import { describe, expect, it } from 'vitest';
import { useSignedInApp } from './harness';

describe('desktop update in Chromium', () => {
  const app = useSignedInApp();

  it('offers a found update on the rail, shows its progress through Hide, and restarts', async () => {
    const page = await app.browser().context.newPage();
    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.clock.install();
    await page.addInitScript(() => void (window.__FAKE_UPDATE__ = { version: '3.4.0' }));
    await page.goto(app.server().url + '/');
    await page.getByTestId('quick-rail').waitFor();
    expect(await page.getByTestId('app-update-button').count()).toBe(0);

    await page.clock.fastForward(15_000);
    const button = page.getByTestId('app-update-button');
    await button.waitFor();
    expect((await button.textContent())?.trim()).toBe('Update');
    await button.click();
    await page.getByRole('dialog').getByText('Update to version 3.4.0').waitFor();
    await page.getByRole('dialog').getByRole('button', { name: 'Update now' }).click();
    await page.getByText('Downloading… 40%').waitFor();
    expect(await page.getByRole('progressbar', { name: 'Update download' }).getAttribute('aria-valuenow')).toBe('40');
    await page.getByRole('dialog').getByRole('button', { name: 'Hide', exact: true }).click();
    await page.getByRole('dialog').waitFor({ state: 'detached' });
    expect((await button.textContent())?.trim()).toBe('Updating 40%');

    await page.evaluate(() => void (window.__FAKE_UPDATE__!.release = true));
    await page.clock.runFor(100);
    await page.waitForFunction(() => window.__FAKE_SHELL__?.restarted === true);
    const calls = await page.evaluate(() => window.__FAKE_SHELL__!.calls);
    expect(calls.filter((c) => c === 'download_and_install_update')).toHaveLength(1);
    expect(calls.indexOf('restart_app')).toBeGreaterThan(calls.indexOf('download_and_install_update'));
    expect(errors).toEqual([]);
    await page.close();
  });
});
