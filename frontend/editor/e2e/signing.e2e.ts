import { describe, expect, it } from 'vitest';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { PDFDocument, PDFName, PDFNumber, type PDFArray, type PDFDict } from 'pdf-lib';
import { askedForClosedDocument, openWorkbenchWithFiles, useSignedInApp } from './harness';
import { pdfFromObjects } from './rawPdf';
import { newestVersion, pageBox } from './viewerPage';

const PAGE = { width: 595, height: 842 };
const RENDER_DPI = 36;

/** A blank A4 page. */
const blankPdf = () =>
  pdfFromObjects([
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>',
    '<< /Length 0 >>\nstream\n\nendstream',
  ]);

/** Page 1 rendered by poppler as greyscale rows. */
function renderPageOne(file: string) {
  const run = spawnSync('pdftoppm', ['-gray', '-r', String(RENDER_DPI), '-f', '1', '-l', '1', '-singlefile', file], { maxBuffer: 1 << 24 });
  if (run.status !== 0) throw new Error(`pdftoppm failed: ${run.stderr}`);
  const pgm = run.stdout as Buffer;
  const header = pgm.toString('latin1', 0, 64).match(/^P5\s+(\d+)\s+(\d+)\s+255\s/);
  if (!header) throw new Error('not a PGM image');
  const [width, height] = [Number(header[1]), Number(header[2])];
  return { width, height, at: (x: number, y: number) => pgm[header[0].length + y * width + x] };
}

/** Dark pixels of the rendering inside a box given in page points (origin top left). */
function inkIn(image: ReturnType<typeof renderPageOne>, box: { x: number; y: number; width: number; height: number }) {
  const k = RENDER_DPI / 72;
  let dark = 0;
  for (let y = Math.floor(box.y * k); y < Math.min(image.height, Math.ceil((box.y + box.height) * k)); y++)
    for (let x = Math.floor(box.x * k); x < Math.min(image.width, Math.ceil((box.x + box.width) * k)); x++) if (image.at(x, y) < 128) dark++;
  return dark;
}

/** The saved version's page 1, checked by qpdf and drawn by poppler. */
function checkedRendering(bytes: Buffer) {
  const dir = mkdtempSync(path.join(tmpdir(), 'ludrin-sign-'));
  try {
    const file = path.join(dir, 'signed.pdf');
    writeFileSync(file, bytes);
    const check = spawnSync('qpdf', ['--check', file], { encoding: 'utf8' });
    expect(check.status, check.stdout + check.stderr).toBe(0);
    return renderPageOne(file);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

describe('signing', () => {
  const app = useSignedInApp();

  it('a drawn signature placed twice, one moved, is fixed into a new version that shows both', async () => {
    const { page, errors, logged } = await openWorkbenchWithFiles(app, [{ name: 'contract.pdf', buffer: blankPdf() }]);
    const host = page.locator('[data-testid="viewer-host"][data-loaded="true"]');
    await host.waitFor({ timeout: 30_000 });
    const signedFrom = await host.getAttribute('data-document-id');
    await page.locator('[data-page-index="0"]').waitFor({ timeout: 30_000 });
    await page.locator('[data-rail-item="sign"]').click();

    // The typed styles: "Mrs Saint Delafield" first and chosen, each drawn at its preview scale from the app's own fonts.
    const fontFiles: string[] = [];
    page.on('request', (r) => /\.woff2?(\?|$)/.test(r.url()) && fontFiles.push(r.url()));
    await page.getByTestId('signature-create-type').click();
    const styles = page.locator('.signing-fonts [role="radio"]');
    await styles.first().waitFor();
    expect(
      await styles.evaluateAll((els) => els.map((e) => [(e as HTMLElement).style.fontFamily.replace(/"/g, ''), (e as HTMLElement).style.fontSize, e.getAttribute('aria-checked')])),
    ).toEqual([
      ['Mrs Saint Delafield', '39px', 'true'],
      ['Great Vibes', '30px', 'false'],
      ['Dancing Script', '25.5px', 'false'],
      ['Caveat', '28.5px', 'false'],
      ['Homemade Apple', '17.4px', 'false'],
      ['Allura', '33px', 'false'],
    ]);
    expect(await page.evaluate(async () => (await document.fonts.load('39px "Mrs Saint Delafield"', 'Ann')).length)).toBeGreaterThan(0);
    expect(fontFiles.some((u) => u.startsWith(app.server().url) && /mrs-saint-delafield/.test(u))).toBe(true);
    expect(fontFiles.filter((u) => !u.startsWith(app.server().url))).toEqual([]);
    await page.keyboard.press('Escape');
    await page.getByTestId('signature-create-dialog').waitFor({ state: 'detached' });

    // An empty library: draw a new signature and use it without saving it.
    await page.getByTestId('signature-create-draw').click();
    const pad = page.getByTestId('signature-pad');
    const padBox = (await pad.boundingBox())!;
    await page.mouse.move(padBox.x + 30, padBox.y + padBox.height * 0.7);
    await page.mouse.down();
    for (let i = 1; i <= 24; i++) await page.mouse.move(padBox.x + 30 + i * 12, padBox.y + padBox.height * (0.7 - 0.4 * Math.abs(Math.sin(i / 3))), { steps: 2 });
    await page.mouse.up();
    // Saving is offered checked at first; this one is only used.
    expect(await page.getByTestId('signature-create-save').isChecked()).toBe(true);
    await page.getByTestId('signature-create-save').uncheck();
    await page.getByTestId('signature-create-use').click();
    await page.getByTestId('signature-create-dialog').waitFor({ state: 'detached' });
    await expect.poll(() => page.getByTestId('signature-tile').first().getAttribute('data-armed'), { timeout: 10_000 }).toBe('true');

    // The ghost follows the pointer; two clicks place the signature twice.
    let box = await pageBox(page, PAGE.width);
    await page.mouse.move(box.x + 150 * box.scale, box.y + 200 * box.scale, { steps: 3 });
    await page.getByTestId('stamp-ghost').waitFor({ timeout: 10_000 });
    await page.mouse.click(box.x + 150 * box.scale, box.y + 200 * box.scale);
    await expect.poll(() => page.getByTestId('signature-placed-row').count(), { timeout: 10_000 }).toBe(1);
    await page.mouse.click(box.x + 400 * box.scale, box.y + 400 * box.scale);
    await expect.poll(() => page.getByTestId('signature-placed-row').count(), { timeout: 10_000 }).toBe(2);

    // Stop placing and move the second one lower down the page.
    await page.keyboard.press('Escape');
    await expect.poll(() => page.getByTestId('signature-tile').first().getAttribute('data-armed')).toBe(null);
    // "Show" selects the second one alone (and may scroll the page to it: the page is measured after).
    await page.getByTestId('signature-placed-row').nth(1).getByRole('button', { name: 'Show' }).click();
    await page.waitForTimeout(300);
    box = await pageBox(page, PAGE.width);
    await page.mouse.move(box.x + 400 * box.scale, box.y + 400 * box.scale);
    await page.mouse.down();
    for (let i = 1; i <= 15; i++) {
      await page.mouse.move(box.x + (400 + i * 2) * box.scale, box.y + (400 - i * 20) * box.scale);
      await page.waitForTimeout(20);
    }
    await page.mouse.up();

    await page.getByTestId('signature-apply').click();
    await expect.poll(() => newestVersion(page, 'contract'), { timeout: 30_000 }).not.toBeNull();
    await expect.poll(() => page.getByTestId('signature-placed-row').count(), { timeout: 15_000 }).toBe(0);
    // The new version replaced the signed one in the viewer.
    await expect.poll(() => host.getAttribute('data-document-id'), { timeout: 30_000 }).not.toBe(signedFrom);

    const bytes = Buffer.from((await newestVersion(page, 'contract'))!, 'base64');
    const image = checkedRendering(bytes);
    // Ink where the first one was placed, where the second one was moved to, and none where it was before.
    expect(inkIn(image, { x: 90, y: 170, width: 120, height: 60 })).toBeGreaterThan(5);
    expect(inkIn(image, { x: 380, y: 70, width: 120, height: 60 })).toBeGreaterThan(5);
    expect(inkIn(image, { x: 340, y: 380, width: 120, height: 40 })).toBe(0);
    // Both are locked stamps now: nothing is left to move.
    const doc = await PDFDocument.load(bytes);
    const annots = (doc.getPage(0).node.lookup(PDFName.of('Annots')) as PDFArray).asArray().map((ref) => doc.context.lookup(ref) as PDFDict);
    expect(annots.map((a) => String(a.get(PDFName.of('Subtype'))))).toEqual(['/Stamp', '/Stamp']);
    for (const a of annots) expect(((a.get(PDFName.of('F')) as PDFNumber).asNumber() & (64 + 128)) === 64 + 128).toBe(true);
    // Nothing went on asking the engine about the replaced document.
    expect(askedForClosedDocument(logged)).toEqual([]);
    expect(errors).toEqual([]);
    await page.close();
  });

  it('add text places a typed text and applies it as a new version', async () => {
    const { page, errors, logged } = await openWorkbenchWithFiles(app, [{ name: 'memo.pdf', buffer: blankPdf() }]);
    const host = page.locator('[data-testid="viewer-host"][data-loaded="true"]');
    await host.waitFor({ timeout: 30_000 });
    const stampedFrom = await host.getAttribute('data-document-id');
    await page.getByTestId('tool-search').first().fill('Add Text');
    await page.locator('[data-testid="tool-entry"][data-tool-id="addText"] a').first().click();
    await page.getByTestId('stamp-text').fill('APPROVED');
    await expect.poll(() => page.getByTestId('stamp-pause').textContent(), { timeout: 10_000 }).toBe('Pause placement');

    const box = await pageBox(page, PAGE.width);
    await page.mouse.move(box.x + 300 * box.scale, box.y + 500 * box.scale, { steps: 3 });
    await page.getByTestId('stamp-ghost').waitFor({ timeout: 10_000 });
    await page.mouse.click(box.x + 300 * box.scale, box.y + 500 * box.scale);
    const apply = page.locator('[data-testid="stamp-apply"]:not([disabled])');
    await apply.waitFor({ timeout: 10_000 });
    // Leaving for another tool with the text placed but not applied asks first; keeping on leaves it placed.
    await page.getByTestId('back-to-tools').click();
    await page.getByTestId('navigation-warning').waitFor({ timeout: 10_000 });
    await page.getByTestId('navigation-keep-working').click();
    await page.getByTestId('navigation-warning').waitFor({ state: 'detached', timeout: 10_000 });
    expect(await page.locator('[data-testid="tool-panel"]').getAttribute('data-tool-id')).toBe('addText');
    await apply.click();
    await expect.poll(() => newestVersion(page, 'memo'), { timeout: 30_000 }).not.toBeNull();
    await expect.poll(() => host.getAttribute('data-document-id'), { timeout: 30_000 }).not.toBe(stampedFrom);

    const image = checkedRendering(Buffer.from((await newestVersion(page, 'memo'))!, 'base64'));
    expect(inkIn(image, { x: 210, y: 470, width: 180, height: 60 })).toBeGreaterThan(5);
    expect(inkIn(image, { x: 0, y: 0, width: 595, height: 400 })).toBe(0);
    expect(askedForClosedDocument(logged)).toEqual([]);
    expect(errors).toEqual([]);
    await page.close();
  });

  it('the viewer shortcuts rest while signatures are being applied and work again after', async () => {
    const { page, errors } = await openWorkbenchWithFiles(app, [{ name: 'hold.pdf', buffer: blankPdf() }]);
    await page.locator('[data-testid="viewer-host"][data-loaded="true"]').waitFor({ timeout: 30_000 });
    await page.getByTestId('tool-search').first().fill('Add Text');
    await page.locator('[data-testid="tool-entry"][data-tool-id="addText"] a').first().click();
    await page.getByTestId('stamp-text').fill('HOLD');
    const box = await pageBox(page, PAGE.width);
    await page.mouse.move(box.x + 300 * box.scale, box.y + 500 * box.scale, { steps: 3 });
    await page.getByTestId('stamp-ghost').waitFor({ timeout: 10_000 });
    await page.mouse.click(box.x + 300 * box.scale, box.y + 500 * box.scale);
    await page.locator('[data-testid="stamp-apply"]:not([disabled])').waitFor({ timeout: 10_000 });
    const zoom = async () => parseInt(await page.getByTestId('viewer-zoom-percent').inputValue(), 10);
    // The fitted zoom settles once the opened panel has taken its room: the same for four readings in a row (a busy
    // machine may take more than one reading's time to lay the panel out).
    let last = NaN;
    let same = 0;
    await expect.poll(async () => {
      const now = await zoom();
      same = now === last ? same + 1 : 0;
      last = now;
      return same >= 3;
    }, { timeout: 20_000, interval: 300 }).toBe(true);
    const before = await zoom();

    // Zoom in and undo pressed while the apply runs (its button is busy) change nothing.
    const pressedWhileBusy = await page.evaluate(async () => {
      const button = document.querySelector<HTMLButtonElement>('[data-testid="stamp-apply"]')!;
      button.click();
      await new Promise<void>((resolve) => {
        if (button.disabled) return resolve();
        const watch = new MutationObserver(() => button.disabled && (watch.disconnect(), resolve()));
        watch.observe(button, { attributes: true });
      });
      const keys = [new KeyboardEvent('keydown', { key: '=', ctrlKey: true, cancelable: true }), new KeyboardEvent('keydown', { key: 'z', ctrlKey: true, cancelable: true })];
      for (const key of keys) window.dispatchEvent(key);
      return { busy: button.disabled, handled: keys.map((k) => k.defaultPrevented) };
    });
    expect(pressedWhileBusy).toEqual({ busy: true, handled: [false, false] });
    await expect.poll(() => newestVersion(page, 'hold'), { timeout: 30_000 }).not.toBeNull();
    // The new version comes back at the zoom it had: the keys pressed while busy did not zoom in.
    await expect.poll(zoom, { timeout: 10_000 }).toBe(before);
    // Once applied, the same key zooms in.
    await page.keyboard.press('Control+=');
    await expect.poll(zoom, { timeout: 10_000 }).toBeGreaterThan(before);
    expect(errors).toEqual([]);
    await page.close();
  });

  it('a file handed over again while it is open is not added twice and comes back on screen', async () => {
    const first = blankPdf();
    const { page, errors } = await openWorkbenchWithFiles(app, [{ name: 'handed.pdf', buffer: first }]);
    const host = page.locator('[data-testid="viewer-host"][data-loaded="true"]');
    await host.waitFor({ timeout: 30_000 });
    const firstShown = await host.getAttribute('data-document-id');
    const handOver = (path: string, bytes: Buffer) =>
      page.evaluate(([p, b]) => window.__FAKE_SHELL__!.handOver!(p as string, b as number[]), [path, [...bytes]] as const);
    // Another file handed over comes on screen.
    await handOver('/home/ada/other.pdf', blankPdf());
    await expect.poll(() => host.getAttribute('data-document-id'), { timeout: 30_000 }).not.toBe(firstShown);
    // The first one, handed over again from another folder: no second copy, and it is on screen again.
    await handOver('/mnt/copy/handed.pdf', first);
    await expect.poll(() => host.getAttribute('data-document-id'), { timeout: 30_000 }).toBe(firstShown);
    const stored = () =>
      page.evaluate(
        () =>
          new Promise<string[]>((resolve) => {
            const open = indexedDB.open('vantorel-pdf-files');
            open.onsuccess = () => {
              const all = open.result.transaction('files').objectStore('files').getAll();
              all.onsuccess = () => {
                open.result.close();
                resolve((all.result as { name: string }[]).map((r) => r.name).filter((n) => n === 'handed.pdf' || n === 'other.pdf').sort());
              };
            };
          }),
      );
    expect(await stored()).toEqual(['handed.pdf', 'other.pdf']);
    expect(errors).toEqual([]);
    await page.close();
  });
});
