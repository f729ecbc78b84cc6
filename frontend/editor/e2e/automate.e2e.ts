// Automate in the running app against the real processing server: a three-step automation (rotate, page numbers,
// compress) is built in the panel, saved, run on two files and undone, the results checked with qpdf and poppler; then an
// imported automation with a password step is exported and run, its password asked for at run time and stored nowhere;
// one with passwords nested in its settings stores none of them either.
import { describe, expect, it } from 'vitest';
import { spawnSync } from 'node:child_process';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import JSZip from 'jszip';
import type { Page } from 'playwright-core';
import { openWorkbenchWithFiles, useAppWithProcessingServer } from './harness';
import { findOrBuildServerJar } from './processingServer';
import { taggedPdf } from './rawPdf';

const names = (page: Page) => page.$$eval('[data-testid="file-sidebar-item"] .file-sidebar__name', (els) => els.map((e) => e.textContent ?? '').sort());

async function waitForNames(page: Page, wanted: string[]) {
  const deadline = Date.now() + 30_000;
  let seen: string[] = [];
  while (JSON.stringify((seen = await names(page))) !== JSON.stringify([...wanted].sort())) {
    if (Date.now() > deadline) throw new Error(`file list ${JSON.stringify(seen)} never became ${JSON.stringify(wanted)}`);
    await page.waitForTimeout(150);
  }
}

/** Everything the browser keeps for the app: the saved automations and both web storages. */
const storedByBrowser = (page: Page) =>
  page.evaluate(
    () =>
      new Promise<string>((resolve) => {
        const open = indexedDB.open('VantorelPDF_Automations');
        open.onsuccess = () => {
          const all = open.result.transaction('automations').objectStore('automations').getAll();
          all.onsuccess = () => resolve(JSON.stringify(all.result) + JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }));
        };
      }),
  );

const jar = await findOrBuildServerJar();

describe.skipIf(!jar)('Automate in the running app', () => {
  const app = useAppWithProcessingServer(jar!, 'ludrin-automate-');

  /** Chooses the tool of step `index` and saves its settings in the configure dialog after `configure`. */
  async function chooseStep(page: Page, index: number, toolId: string, search: string, configure?: () => Promise<void>) {
    const step = page.getByTestId('automate-step').nth(index);
    await step.getByTestId('automate-step-choose').click();
    await step.getByTestId('automate-tool-search').fill(search);
    await step.locator(`[data-testid="automate-tool-option"][data-tool-id="${toolId}"]`).click();
    await expect.poll(() => step.getByTestId('automate-step-unconfigured').count()).toBe(1);
    await step.getByTestId('automate-step-configure').click();
    await page.getByTestId('automate-configure').waitFor();
    await configure?.();
    await page.getByTestId('automate-configure-save').click();
    await expect.poll(() => step.getByTestId('automate-step-unconfigured').count()).toBe(0);
  }

  it('builds rotate → page numbers → compress in the panel, runs it on two files and undoes it; an imported password step asks at run time', async () => {
    const { page, errors } = await openWorkbenchWithFiles(app, [
      { name: 'alpha.pdf', buffer: taggedPdf('Alpha', 2) },
      { name: 'beta.pdf', buffer: taggedPdf('Beta', 1) },
    ]);
    await waitForNames(page, ['alpha.pdf', 'beta.pdf']);
    await page.locator('.workbench-bar__views [data-view="fileEditor"]').click();
    await page.locator('[data-rail-item="automate"]').click();
    await page.getByTestId('automate-selection').waitFor();

    // Create: name, two steps from the start, a third one added.
    await page.getByTestId('automate-create').click();
    expect(await page.getByTestId('automate-step').count()).toBe(2);
    // Steps offer only what this server runs: it allows no time-stamp authority, and Classify is not provided.
    const first = page.getByTestId('automate-step').nth(0);
    await first.getByTestId('automate-step-choose').click();
    await first.getByTestId('automate-tool-search').fill('compress');
    await first.locator('[data-testid="automate-tool-option"][data-tool-id="compress"]').waitFor();
    for (const [id, search] of [['timestampPdf', 'timestamp'], ['classify', 'classify'], ['classify', 'tags']]) {
      await first.getByTestId('automate-tool-search').fill(search);
      await expect.poll(() => first.locator(`[data-testid="automate-tool-option"][data-tool-id="${id}"]`).count()).toBe(0);
    }
    await first.getByTestId('automate-tool-search').press('Escape');
    await page.getByTestId('automate-name').fill('Batch Prep');
    await chooseStep(page, 0, 'rotate', 'rotate', () => page.getByTestId('rotate-right').click());
    await chooseStep(page, 1, 'addPageNumbers', 'page numbers');
    await page.getByTestId('automate-add-tool').click();
    await chooseStep(page, 2, 'compress', 'compress');
    await page.getByTestId('automate-save').click();

    // The saved automation lists its steps; running it shows its three steps pending.
    const card = page.getByTestId('automate-saved').filter({ hasText: 'Batch Prep' });
    await expect.poll(() => card.textContent()).toMatch(/Rotate.*→.*→.*Compress/);
    await card.getByTestId('automate-card-run').click();
    await page.getByTestId('automate-run-view').waitFor();
    expect(await page.getByTestId('automate-run-step').evaluateAll((els) => els.map((e) => e.getAttribute('data-status')))).toEqual([
      'pending',
      'pending',
      'pending',
    ]);
    await page.locator('[data-testid="automate-run"]:not([disabled])').click();
    await page.locator('[data-testid="tool-review"] [data-testid="tool-undo"]').waitFor({ timeout: 90_000 });
    expect(await page.getByTestId('automate-run-step').evaluateAll((els) => els.map((e) => e.getAttribute('data-status')))).toEqual([
      'completed',
      'completed',
      'completed',
    ]);
    // Each input became a new version named after the automation.
    await waitForNames(page, ['Batch Prep_alpha.pdf', 'Batch Prep_beta.pdf']);

    // The results, downloaded together, are sound PDFs with turned, numbered pages.
    const [download] = await Promise.all([page.waitForEvent('download'), page.getByTestId('tool-download').click()]);
    const archive = path.join(app.workDir(), 'results.zip');
    await download.saveAs(archive);
    const zip = await JSZip.loadAsync(await readFile(archive));
    const outDir = path.join(app.workDir(), 'results');
    await mkdir(outDir, { recursive: true });
    const entries = Object.keys(zip.files).sort();
    expect(entries).toEqual(['Batch Prep_alpha.pdf', 'Batch Prep_beta.pdf']);
    for (const [entry, tag, pages] of [
      ['Batch Prep_alpha.pdf', 'Alpha', 2],
      ['Batch Prep_beta.pdf', 'Beta', 1],
    ] as const) {
      const file = path.join(outDir, entry);
      await writeFile(file, await zip.files[entry].async('nodebuffer'));
      expect(spawnSync('qpdf', ['--check', file]).status).toBe(0);
      const info = spawnSync('pdfinfo', ['-f', '1', '-l', String(pages), file], { encoding: 'utf8' }).stdout;
      expect(info).toMatch(new RegExp(`Pages:\\s+${pages}\\b`));
      expect(info).toMatch(/Page\s+1 rot:\s+90/);
      const text = spawnSync('pdftotext', ['-raw', file, '-'], { encoding: 'utf8' }).stdout;
      const perPage = text.split('\f').slice(0, pages).map((p) => p.replace(/\s+/g, ' ').trim());
      perPage.forEach((words, i) => {
        expect(words).toContain(`${tag} page ${i + 1}`);
        // The page's own text and the added page number, both the page's position.
        expect(words.split(' ').filter((w) => /^\d+$/.test(w))).toEqual([String(i + 1), String(i + 1)]);
      });
    }

    // Undo restores both inputs.
    await page.getByTestId('tool-undo').click();
    await waitForNames(page, ['alpha.pdf', 'beta.pdf']);

    // An imported automation that carried a password keeps none: its export has none either, and the run asks for it.
    await page.getByTestId('automate-back').click();
    await page.getByTestId('automate-create-menu').click();
    await page.getByTestId('automate-import').click();
    const shared = {
      name: 'Lock up',
      operations: [
        { operation: 'sanitize', parameters: { removeJavaScript: true } },
        { operation: 'addPassword', parameters: { password: 'from-the-file', keyLength: 256 } },
      ],
    };
    await page.getByTestId('automate-import-text').fill(JSON.stringify(shared));
    await expect.poll(() => page.getByTestId('automate-import-summary').textContent()).toMatch(/Automate JSON.*Lock up.*2 operation\(s\)/);
    await page.getByTestId('automate-import-submit').click();
    const locked = page.getByTestId('automate-saved').filter({ hasText: 'Lock up' });
    await locked.getByTestId('automate-card-menu').click();
    const [exported] = await Promise.all([page.waitForEvent('download'), page.getByTestId('automate-export').click()]);
    expect(exported.suggestedFilename()).toBe('Lock up.automate.json');
    const exportedText = await readFile(await exported.path(), 'utf8');
    expect(exportedText).not.toContain('from-the-file');
    expect(JSON.parse(exportedText).operations[1]).toMatchObject({ parameters: { password: '' }, secretParameters: ['password'] });

    await locked.getByTestId('automate-card-run').click();
    const run = page.getByTestId('automate-run');
    await page.getByTestId('automate-secret').waitFor();
    expect(await run.isDisabled()).toBe(true);
    await page.getByTestId('automate-secret').fill('typed-now');
    await page.locator('[data-testid="automate-run"]:not([disabled])').click();
    await page.locator('[data-testid="tool-review"] [data-testid="tool-undo"]').waitFor({ timeout: 90_000 });
    await waitForNames(page, ['Lock up_alpha.pdf', 'Lock up_beta.pdf']);
    const [lockedZip] = await Promise.all([page.waitForEvent('download'), page.getByTestId('tool-download').click()]);
    const lockedFiles = await JSZip.loadAsync(await readFile(await lockedZip.path()));
    const lockedFile = path.join(outDir, 'locked.pdf');
    await writeFile(lockedFile, await lockedFiles.files['Lock up_beta.pdf'].async('nodebuffer'));
    // Opening needs the password typed for the run, and only that one.
    expect(spawnSync('qpdf', ['--requires-password', lockedFile]).status).toBe(0);
    expect(spawnSync('qpdf', ['--check', '--password=typed-now', lockedFile]).status).toBe(0);
    expect(spawnSync('qpdf', ['--check', '--password=from-the-file', lockedFile]).status).not.toBe(0);
    // Nothing the browser stored holds the typed password.
    const stored = await storedByBrowser(page);
    expect(stored).toContain('Lock up');
    expect(stored).not.toMatch(/typed-now|from-the-file/);

    // Secrets held deeper in a step's settings (an object, a list) are kept out of storage just the same, and asked for.
    await page.getByTestId('automate-back').click();
    await page.getByTestId('automate-create-menu').click();
    await page.getByTestId('automate-import').click();
    const nested = {
      name: 'Nested keys',
      operations: [{ operation: 'sanitize', parameters: { removeJavaScript: true, remote: { password: 'deep-secret', signers: [{ pin: '97531' }] } } }],
    };
    await page.getByTestId('automate-import-text').fill(JSON.stringify(nested));
    await expect.poll(() => page.getByTestId('automate-import-summary').textContent()).toMatch(/Nested keys/);
    await page.getByTestId('automate-import-submit').click();
    const nestedCard = page.getByTestId('automate-saved').filter({ hasText: 'Nested keys' });
    await nestedCard.waitFor();
    const storedAll = await storedByBrowser(page);
    expect(storedAll).toContain('Nested keys');
    expect(storedAll).toContain('remote.signers.0.pin');
    expect(storedAll).not.toMatch(/deep-secret|97531/);
    await nestedCard.getByTestId('automate-card-run').click();
    await expect.poll(() => page.getByTestId('automate-secret').count()).toBe(2);
    expect(await page.getByTestId('automate-secrets').textContent()).toMatch(/remote\.password.*remote\.signers\.0\.pin/);
    expect(errors).toEqual([]);
  });
});
