import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { useSignedInApp } from './harness';

describe('workbench on a narrow screen in Chromium', () => {
  const app = useSignedInApp();

  const strip = '[data-testid="narrow-strip"]';
  /** Waits until the strip rests on a panel and that panel is the one the page reports as shown. */
  const settledOn = (page: Page, panel: 'tools' | 'workspace') =>
    page.waitForFunction(
      ([selector, expected]) => {
        const el = document.querySelector<HTMLElement>(selector)!;
        const target = expected === 'workspace' ? el.clientWidth : 0;
        const shown = document.querySelector<HTMLElement>('[data-layout="narrow"]')?.dataset.panel;
        return Math.abs(el.scrollLeft - target) < 2 && shown === expected;
      },
      [strip, panel] as const,
    );

  it('snaps between the two panels by switcher, swipe and tool choice, and gives way to the wide layout', async () => {
    const page = await app.browser().context.newPage();
    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.setViewportSize({ width: 390, height: 780 });
    await page.goto(app.server().url + '/');
    await page.locator('[data-layout="narrow"]').waitFor();
    await settledOn(page, 'tools');

    await page.getByRole('tab', { name: 'Workspace' }).click();
    await settledOn(page, 'workspace');

    // Let go a little past half way back: the strip snaps to the tools.
    await page.$eval(strip, (el) => void (el.scrollLeft = 130));
    await settledOn(page, 'tools');

    // Where the engine does not snap, the panel more than half in view counts as shown.
    await page.$eval(strip, (el) => {
      el.style.scrollSnapType = 'none';
      el.scrollLeft = 250;
    });
    await page.waitForFunction(() => document.querySelector<HTMLElement>('[data-layout="narrow"]')?.dataset.panel === 'workspace');
    await page.$eval(strip, (el) => void (el.style.scrollSnapType = ''));
    await page.getByRole('tab', { name: 'Tools' }).click();
    await settledOn(page, 'tools');

    // Page editing works in the workspace.
    await page.locator('[data-testid="tool-entry"][data-tool-id="multiTool"] a').first().click();
    await settledOn(page, 'workspace');

    await page.setViewportSize({ width: 1200, height: 780 });
    await page.getByTestId('quick-rail').waitFor();
    expect(await page.locator('[data-layout="narrow"]').count()).toBe(0);
    expect(errors).toEqual([]);
    expect(app.browser().offline).toEqual([]);
    await page.close();
  });
});
