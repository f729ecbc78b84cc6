// The workbench's own wiring, driven through the real entry page, provider tree and processing server: what a tool
// run works on and shows afterwards, the session that comes back on reload, the suggested next tools, the rail on the
// other pages and the Unlock screen of a locked PDF.
import { describe, expect, it } from 'vitest';
import { spawnSync } from 'node:child_process';
import { readFile, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import JSZip from 'jszip';
import type { Page } from 'playwright-core';
import { useAppWithProcessingServer } from './harness';
import { findOrBuildServerJar } from './processingServer';
import { pdfFromObjects } from './rawPdf';

/** A one-page PDF whose long uncompressed content stream compression shrinks; `seed` makes each file differ. */
function linesPdf(seed: number): Buffer {
  const ops = Array.from({ length: 3000 }, (_, i) => `${((i + seed) % 500) + 20} ${(i % 700) + 40} m ${(i % 500) + 60} ${(i % 700) + 45} l S`).join('\n');
  return pdfFromObjects([
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>',
    `<< /Length ${Buffer.byteLength(ops)} >>\nstream\n${ops}\nendstream`,
  ]);
}

interface Row {
  id: string;
  name: string;
  open: boolean;
}

/** The file sidebar's rows: the library's newest versions, with the one the viewer shows marked open. */
const sidebarRows = (page: Page): Promise<Row[]> =>
  page.$$eval('[data-testid="file-sidebar-item"]', (items) =>
    items.map((li) => ({
      id: li.getAttribute('data-file-id') ?? '',
      name: li.querySelector('.file-sidebar__name')?.textContent ?? '',
      open: li.hasAttribute('data-open'),
    })),
  );

const shownDocument = (page: Page) => page.getAttribute('[data-testid="viewer-host"]', 'data-document-id');

async function chooseFiles(page: Page, open: () => Promise<void>, files: { name: string; buffer: Buffer }[]) {
  const chooser = page.waitForEvent('filechooser');
  await open();
  await (await chooser).setFiles(files.map((f) => ({ ...f, mimeType: 'application/pdf' })));
}

/** Adds files from the landing view when the workbench is empty, else through the rail's "Open from computer". */
async function addFiles(page: Page, files: { name: string; buffer: Buffer }[]) {
  const landing = page.getByTestId('workbench-landing');
  if (await landing.isVisible()) await chooseFiles(page, () => page.getByRole('button', { name: 'Upload from computer', exact: true }).click(), files);
  else await chooseFiles(page, () => page.locator('[data-rail-item="open"]').click(), files);
}

async function waitForRows(page: Page, check: (rows: Row[]) => boolean): Promise<Row[]> {
  let rows: Row[] = [];
  await expect
    .poll(async () => check((rows = await sidebarRows(page))), { timeout: 30_000, interval: 150 })
    .toBe(true);
  return rows;
}

const jar = await findOrBuildServerJar();

describe.skipIf(!jar)('the workbench wired in the running app', () => {
  const app = useAppWithProcessingServer(jar!, 'ludrin-mounts-');

  const openPage = async (address = '/') => {
    const page = await app.browser().context.newPage();
    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(app.server().url + address);
    return { page, errors };
  };

  it('compress in the viewer changes only the viewed file and shows its new version; a reload brings the view back', async () => {
    const { page, errors } = await openPage();
    // The server offers no recommendations yet; the suggestions then come from this answer.
    await page.route('**/api/v1/proprietary/ui-data/tool-recommendations?**', (route) =>
      route.fulfill({ contentType: 'application/json', body: JSON.stringify({ recommendations: [{ toolKey: 'multiTool', score: 9 }] }) }),
    );
    await page.getByTestId('workbench-landing').waitFor();
    await addFiles(page, [{ name: 'a.pdf', buffer: linesPdf(1) }]);
    await page.getByTestId('viewer-host').waitFor({ timeout: 30_000 });
    await addFiles(page, [{ name: 'b.pdf', buffer: linesPdf(2) }]);
    await waitForRows(page, (rows) => rows.length === 2 && rows.find((r) => r.open)?.name === 'b.pdf');
    // A second file added while the viewer is shown keeps the viewer, on the new file.
    expect(await page.getByTestId('file-editor').count()).toBe(0);
    await addFiles(page, [{ name: 'c.pdf', buffer: linesPdf(3) }]);
    const before = await waitForRows(page, (rows) => rows.length === 3 && rows.find((r) => r.open)?.name === 'c.pdf');
    const viewed = before.find((r) => r.name === 'c.pdf')!;
    await expect.poll(() => shownDocument(page), { timeout: 30_000 }).toBe(viewed.id);

    await page.locator('[data-testid="tool-entry"][data-tool-id="compress"] a').click();
    const run = page.locator('[data-testid="compress-run"]:not([disabled])');
    await run.waitFor({ timeout: 30_000 });
    // The run works on the file in the viewer, and says so.
    expect(await run.textContent()).toContain('this file');
    await run.click();
    await page.locator('[data-testid="tool-review"] [data-testid="tool-undo"]').waitFor({ timeout: 60_000 });

    const after = await waitForRows(page, (rows) => rows.length === 3 && !rows.some((r) => r.id === viewed.id));
    const others = before.filter((r) => r.name !== 'c.pdf').map((r) => r.id).sort();
    expect(after.filter((r) => r.name !== 'c.pdf').map((r) => r.id).sort()).toEqual(others);
    const newVersion = after.find((r) => r.name === 'c.pdf')!;
    expect(newVersion.open).toBe(true);
    await expect.poll(() => shownDocument(page), { timeout: 30_000 }).toBe(newVersion.id);

    // The suggested next tools follow the review, and one of them opens its tool.
    const suggestion = page.locator('[data-testid="tool-suggestions"] [data-tool-id="multiTool"]');
    await suggestion.waitFor();
    expect(await page.getByTestId('tool-suggestions').textContent()).toContain('Edit your new file(s)');

    // The result's thumbnail previews it in the viewer; closing the preview returns to the tool and the file.
    await page.locator('img.tool-review__thumb').click();
    const closePreview = page.getByRole('button', { name: 'Close preview' });
    await closePreview.waitFor();
    await closePreview.click();
    await closePreview.waitFor({ state: 'detached' });
    await page.locator('[data-testid="tool-panel"][data-tool-id="compress"]').waitFor();
    await expect.poll(() => shownDocument(page), { timeout: 30_000 }).toBe(newVersion.id);

    // Reload: the three files, the viewer and the file it showed come back.
    await page.waitForTimeout(500);
    await page.reload();
    await expect.poll(() => shownDocument(page), { timeout: 30_000 }).toBe(newVersion.id);
    expect((await sidebarRows(page)).filter((r) => r.id !== newVersion.id).map((r) => r.id).sort()).toEqual(others);
    expect(await page.getAttribute('.workbench-bar__views [aria-selected="true"]', 'data-view')).toBe('viewer');

    expect(errors).toEqual([]);
    expect(app.browser().offline).toEqual([]);
    await page.close();
  });

  it('compress over all open files downloads one archive of the results', async () => {
    const { page, errors } = await openPage();
    await page.getByTestId('workbench-landing').waitFor();
    // The picker's full list: every subcategory under its own heading, every tool with a glyph of its own.
    await page.getByRole('button', { name: 'View all tools' }).click();
    const picker = page.locator('[data-testid="tool-picker"][data-layout="full"]');
    await picker.waitFor();
    await picker.locator('.tool-picker__heading', { hasText: 'Document Security' }).waitFor();
    // Blocks further down are drawn as they come near the visible part of the panel.
    const lastHeading = picker.locator('.tool-picker__heading', { hasText: 'Developer Tools' });
    await expect
      .poll(async () => {
        await picker.evaluate((el) => el.lastElementChild?.scrollIntoView());
        return lastHeading.count();
      })
      .toBe(1);
    expect(await picker.locator('[data-tool-id="addStamp"] .tool-entry__link svg').getAttribute('data-missing-icon')).toBeNull();
    expect(await picker.locator('[data-missing-icon]').count()).toBe(0);
    const inputs = [1, 2, 3].map((n) => ({ name: `part-${n}.pdf`, buffer: linesPdf(10 + n) }));
    await addFiles(page, inputs);
    // The library also lists the files of the earlier tests.
    await waitForRows(page, (rows) => inputs.every((f) => rows.some((r) => r.name === f.name)));
    await page.locator('.workbench-bar__views [data-view="fileEditor"]').click();
    await page.locator('[data-testid="tool-entry"][data-tool-id="compress"] a').click();
    const run = page.locator('[data-testid="compress-run"]:not([disabled])');
    await run.waitFor({ timeout: 30_000 });
    expect(await run.textContent()).toContain('3 files');
    await run.click();
    await page.locator('[data-testid="tool-download"]').waitFor({ timeout: 60_000 });

    const [download] = await Promise.all([page.waitForEvent('download'), page.click('[data-testid="tool-download"]')]);
    expect(download.suggestedFilename()).toBe('compress_results.zip');
    const saved = path.join(app.workDir(), 'results.zip');
    await download.saveAs(saved);
    const archive = await JSZip.loadAsync(await readFile(saved));
    const names = Object.keys(archive.files).sort();
    expect(names).toEqual(inputs.map((f) => f.name));
    for (const name of names) {
      const bytes = await archive.files[name].async('nodebuffer');
      expect(bytes.subarray(0, 5).toString('latin1')).toBe('%PDF-');
      expect(bytes.length).toBeLessThan(inputs.find((f) => f.name === name)!.buffer.length);
    }
    expect(errors).toEqual([]);
    await page.close();
  });

  it('a tool address names the page; leaving the workbench puts the page\'s own description back', async () => {
    const { page, errors } = await openPage('/compress-pdf');
    const description = () => page.getAttribute('meta[name="description"]', 'content');
    // The entry page's own description, as served.
    const entryPage = await (await fetch(`${app.server().url}/index.html`)).text();
    const shellDescription = entryPage.match(/<meta name="description" content="([^"]*)"/)?.[1];
    expect(shellDescription).toBeTruthy();
    await page.waitForFunction(() => document.title === 'Compress PDF - Ludrin Rivor');
    expect(await description()).toBe('Compress PDFs to reduce their file size.');
    // The address may already have become the tool's own path, which the table names alike.
    expect(await page.getAttribute('meta[property="og:url"]', 'content')).toMatch(new RegExp(`^${app.server().url}/compress(-pdf)?$`));
    // Once the address has become the tool's own path, go to the settings page the way a link would.
    await page.waitForFunction(() => location.pathname === '/compress');
    await page.evaluate(() => {
      history.pushState({}, '', '/settings');
      dispatchEvent(new PopStateEvent('popstate'));
    });
    await page.getByTestId('settings-page').waitFor({ state: 'attached' });
    await expect.poll(description).toBe(shellDescription);
    expect(await page.locator('meta[property="og:title"]').count()).toBe(0);
    expect(errors).toEqual([]);
    await page.close();
  });

  it('"/settings" and "/docs" carry the quick-navigation rail, whose Editor item leads back to the workbench', async () => {
    for (const address of ['/settings', '/docs']) {
      const { page, errors } = await openPage(address);
      await page.getByTestId('quick-rail').waitFor();
      await page.getByTestId(address === '/settings' ? 'settings-page' : 'manual-page').waitFor({ state: 'attached' });
      await page.locator('[data-rail-item="editor"]').click();
      await page.getByTestId('workbench').waitFor();
      expect(new URL(page.url()).pathname).toBe('/');
      expect(errors).toEqual([]);
      await page.close();
    }
  });

  it('with the full-screen tool panel mode the tool list covers the workbench; choosing a tool gives the panel back', async () => {
    const page = await app.browser().context.newPage();
    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.addInitScript(() => localStorage.setItem('vantorelpdf_preferences', JSON.stringify({ defaultToolPanelMode: 'fullscreen' })));
    await page.goto(app.server().url + '/');
    const surface = page.getByTestId('tool-picker-fullscreen');
    await surface.waitFor();
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute('data-testid'))).toBe('tool-search');
    expect(await page.getByTestId('tool-panel-frame').count()).toBe(0);
    await surface.locator('.tool-picker__heading', { hasText: 'Recommended' }).waitFor();
    await surface.locator('[data-testid="tool-entry"][data-tool-id="compress"] a').first().click();
    await page.locator('[data-testid="tool-panel"][data-tool-id="compress"]').waitFor();
    expect(await surface.count()).toBe(0);
    expect(errors).toEqual([]);
    // The preference is the browser's: the other tests start from the side panel again.
    await page.evaluate(() => localStorage.removeItem('vantorelpdf_preferences'));
    await page.close();
  });

  it('a locked PDF whose password was skipped shows the Unlock screen until it is unlocked', async () => {
    const plain = path.join(app.workDir(), 'plain.pdf');
    const locked = path.join(app.workDir(), 'locked.pdf');
    await writeFile(plain, linesPdf(7));
    const encrypt = spawnSync('qpdf', ['--encrypt', 'secret-1', 'owner-1', '256', '--', plain, locked], { encoding: 'utf8' });
    expect(encrypt.status, encrypt.stderr).toBe(0);

    const { page, errors } = await openPage();
    await page.getByTestId('workbench-landing').waitFor();
    await addFiles(page, [{ name: 'locked.pdf', buffer: await readFile(locked) }]);
    await page.getByRole('button', { name: 'Skip for now' }).click();
    const lockScreen = page.getByTestId('viewer-locked');
    await lockScreen.waitFor({ timeout: 30_000 });
    // The file's bytes are in by now; the screen stays and the engine is never handed the locked file.
    await page.waitForTimeout(1500);
    expect(await lockScreen.isVisible()).toBe(true);
    expect(await page.getByTestId('viewer-host').count()).toBe(0);

    await lockScreen.getByRole('button', { name: 'Unlock' }).click();
    await page.getByLabel('PDF password').fill('secret-1');
    await page.getByRole('button', { name: 'Unlock & Continue' }).click();
    await page.locator('[data-testid="viewer-host"][data-loaded="true"]').waitFor({ timeout: 30_000 });
    expect(await lockScreen.count()).toBe(0);
    expect(errors).toEqual([]);
    await page.close();
  });
});
