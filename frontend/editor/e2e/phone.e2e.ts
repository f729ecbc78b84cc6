// Phone hand-over against the real processing server: the desktop workbench shows the QR address, a second
// browser emulating a phone opens it, and what the phone sends arrives in the workbench and the signature wallet.
// The photo splitter runs on a composite picture made here.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { inject } from 'vitest';
import { launchBrowser, openWorkbenchWithFiles, standInToken, useAppWithProcessingServer, type Browser } from './harness';
import { installFakeShell } from './fakeShell';
import { png } from './pageImage';
import { findOrBuildServerJar } from './processingServer';

/** Three photos on a white sheet, apart from each other. */
const PHOTOS = [
  { x: 40, y: 50, w: 240, h: 280, c: [170, 40, 40] },
  { x: 330, y: 80, w: 220, h: 220, c: [40, 120, 60] },
  { x: 600, y: 40, w: 260, h: 320, c: [40, 60, 170] },
];
const composite = () =>
  png(900, 400, (x, y) => {
    const photo = PHOTOS.find((p) => x >= p.x && x < p.x + p.w && y >= p.y && y < p.y + p.h);
    return photo ? ([photo.c[0] + ((x * 7 + y * 3) % 40), photo.c[1], photo.c[2]] as [number, number, number]) : [252, 252, 252];
  });

/** The names and first bytes of the newest stored file versions. */
function storedFiles(page: Page): Promise<{ name: string; head: string }[]> {
  return page.evaluate(
    () =>
      new Promise((resolve) => {
        const open = indexedDB.open('vantorel-pdf-files');
        open.onerror = () => resolve([]);
        open.onsuccess = () => {
          const all = open.result.transaction('files', 'readonly').objectStore('files').getAll();
          all.onsuccess = async () => {
            const records = all.result as { name: string; isLeaf: boolean; data: Blob | ArrayBuffer }[];
            const out = [];
            for (const r of records.filter((rec) => rec.isLeaf)) {
              const bytes = new Uint8Array(r.data instanceof Blob ? await r.data.arrayBuffer() : r.data).subarray(0, 5);
              out.push({ name: r.name, head: String.fromCharCode(...bytes) });
            }
            open.result.close();
            resolve(out.sort((a, b) => a.name.localeCompare(b.name)));
          };
        };
      }),
  );
}

const jar = await findOrBuildServerJar();

/** Draws a stroke on the phone signature page and sends it. */
async function drawAndSend(signer: Page) {
  const pad = signer.getByTestId('sign-pad');
  await pad.waitFor({ timeout: 20_000 });
  const box = (await pad.boundingBox())!;
  await signer.mouse.move(box.x + 40, box.y + 150);
  await signer.mouse.down();
  for (let i = 1; i <= 20; i++) await signer.mouse.move(box.x + 40 + i * 12, box.y + 150 - 60 * Math.abs(Math.sin(i / 3)), { steps: 2 });
  await signer.mouse.up();
  await signer.getByTestId('sign-send').click();
  await signer.getByText('Signature sent to your computer. You can send another or close this page.').waitFor({ timeout: 15_000 });
}

describe.skipIf(!jar)('phone hand-over', () => {
  const app = useAppWithProcessingServer(jar ?? '', 'ludrin-phone-', { enableMobileScanner: 'true', enableMobileSignature: 'true' });

  /** A phone: small touch screen with a phone's agent, signed in like the desktop, reaching the same server. */
  async function phone(): Promise<Browser> {
    const browser = await launchBrowser({
      device: {
        viewport: { width: 390, height: 844 },
        userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0 Mobile Safari/537.36',
        isMobile: true,
        hasTouch: true,
        deviceScaleFactor: 1,
      },
    });
    await installFakeShell(browser.context, { token: await standInToken(inject('trainingOrigin')), backendPort: Number(new URL(app.processing().url).port) });
    return browser;
  }

  it('photos from the phone scanner become PDFs on the desktop, and a drawn signature reaches the wallet', async () => {
    const desktop = await app.browser().context.newPage();
    const errors: string[] = [];
    desktop.on('pageerror', (e) => errors.push(e.message));
    await desktop.goto(app.server().url + '/');
    await desktop.getByTestId('workbench-landing').waitFor();
    await desktop.getByRole('button', { name: 'Upload from Mobile', exact: true }).click();
    const qr = desktop.getByTestId('qr-code');
    await expect.poll(() => qr.locator('img').count(), { timeout: 10_000 }).toBe(1);
    const scannerUrl = (await qr.getAttribute('data-value'))!;
    expect(scannerUrl).toMatch(new RegExp(`^${app.server().url}/mobile-scanner\\?session=[0-9a-f-]{36}$`));

    const handset = await phone();
    try {
      const scanner = await handset.context.newPage();
      await scanner.goto(scannerUrl);
      await scanner.locator('[data-testid="mobile-scanner-page"][data-state="valid"]').waitFor({ timeout: 20_000 });
      await scanner.getByTestId('scanner-file').click();
      const photos = [0, 1].map((i) => ({
        name: `photo-${i}.png`,
        mimeType: 'image/png',
        buffer: png(300 + i * 100, 400, (x, y) => [(x + i * 90) % 256, y % 256, 120]),
      }));
      await scanner.getByTestId('scanner-picker').setInputFiles(photos);
      await scanner.getByRole('button', { name: 'Upload (2)' }).click();
      await scanner.getByTestId('scanner-uploaded').waitFor({ timeout: 20_000 });

      await expect.poll(() => desktop.getByTestId('mobile-transfer').textContent(), { timeout: 20_000 }).toContain('2 file(s) received');
      await expect.poll(async () => (await storedFiles(desktop)).length, { timeout: 30_000 }).toBe(2);
      const stored = await storedFiles(desktop);
      expect(stored.map((f) => f.name)).toEqual([expect.stringMatching(/^scan-\d+-0\.pdf$/), expect.stringMatching(/^scan-\d+-1\.pdf$/)]);
      expect(stored.map((f) => f.head)).toEqual(['%PDF-', '%PDF-']);
      await desktop.keyboard.press('Escape');

      // The signature wallet's phone tab: the phone draws and sends, the desktop takes it in.
      await desktop.locator('[data-rail-item="sign"]').click();
      await desktop.getByTestId('signature-create-phone').click();
      const signUrl = (await desktop.getByTestId('signature-phone-url').textContent())!;
      expect(signUrl).toContain('/mobile-sign?session=');
      const signer = await handset.context.newPage();
      await signer.goto(signUrl);
      await drawAndSend(signer);
      expect(await signer.getByTestId('sign-send').textContent()).toBe('Send another signature');

      await desktop.getByTestId('signature-phone-received').waitFor({ timeout: 20_000 });
      await desktop.getByTestId('signature-create-use').click();
      await desktop.getByTestId('signature-create-dialog').waitFor({ state: 'detached' });
      const tile = desktop.getByTestId('signature-tile').first();
      await expect.poll(() => tile.textContent()).toContain('Phone signature');
      expect(await tile.locator('img').getAttribute('src')).toMatch(/^data:image\/png/);
      // The image stamp tool's own "Mobile upload": a drawing from the phone becomes the image to place.
      await desktop.locator('[data-rail-item="home"]').click();
      await desktop.getByTestId('tool-search').first().fill('Add image');
      await desktop.locator('[data-testid="tool-entry"][data-tool-id="addImage"] a').first().click();
      await desktop.getByTestId('stamp-phone').click();
      await expect.poll(() => desktop.getByTestId('mobile-transfer-url').textContent(), { timeout: 10_000 }).toContain('/mobile-sign?session=');
      const stampUrl = (await desktop.getByTestId('mobile-transfer-url').textContent())!;
      expect(stampUrl).not.toBe(signUrl);
      await signer.goto(stampUrl);
      await drawAndSend(signer);
      await desktop.getByTestId('mobile-transfer').waitFor({ state: 'detached', timeout: 20_000 });
      expect(await desktop.locator('[data-testid="stamp-settings"] img.signing-stamp__preview').getAttribute('src')).toMatch(/^data:image\//);

      // Edge finding (OpenCV and jscanify) loaded meanwhile on the scanner page, from our own assets only.
      await scanner.locator('[data-scanner-ready="true"]').waitFor({ timeout: 30_000 });
      expect(handset.offline).toEqual([]);
      expect(errors).toEqual([]);
    } finally {
      await handset.close();
      await desktop.close();
    }
  }, 90_000);

  it('the photo splitter finds the three photos of a composite picture', async () => {
    const { page, errors } = await openWorkbenchWithFiles(app, [{ name: 'album.png', buffer: composite(), mimeType: 'image/png' }]);
    await page.getByTestId('tool-search').first().fill('Detect');
    await page.locator('[data-testid="tool-entry"][data-tool-id="scannerImageSplit"] a').first().click();
    await page.locator('[data-testid="scannerImageSplit-run"]:not([disabled])').click();
    await page.getByTestId('tool-review').waitFor({ timeout: 60_000 });
    await expect.poll(() => page.locator('.tool-review__pager').textContent(), { timeout: 30_000 }).toContain('1 of 3');
    await expect
      .poll(async () => (await storedFiles(page)).map((f) => f.name).filter((name) => name.startsWith('album_')), { timeout: 30_000 })
      .toEqual(['album_1.png', 'album_2.png', 'album_3.png']);
    expect((await storedFiles(page)).filter((f) => f.name.startsWith('album_')).map((f) => f.head.slice(1, 4))).toEqual(['PNG', 'PNG', 'PNG']);
    // The pictures are ticked in the file cards; the next tool acts on the ticked ones only, and its panel says which.
    const check = (name: string) => page.locator('[data-testid="file-card"]', { hasText: name }).locator('.file-card__check');
    await expect.poll(() => page.locator('.file-card__check:checked').count(), { timeout: 30_000 }).toBe(3);
    await check('album_1.png').uncheck();
    await check('album_3.png').uncheck();
    await page.getByTestId('back-to-tools').click();
    await page.getByTestId('tool-search').first().fill('Convert');
    await page.locator('[data-testid="tool-entry"][data-tool-id="convert"] a').first().click();
    await page.locator('[data-testid="tool-panel"][data-tool-id="convert"]').waitFor();
    await expect.poll(() => page.getByTestId('tool-files-summary').first().textContent(), { timeout: 30_000 }).toBe('✓ album_2.png');
    await check('album_3.png').check();
    await expect.poll(() => page.getByTestId('tool-files-summary').first().textContent()).toBe('✓ 2 files');
    expect(errors).toEqual([]);
    await page.close();
  });
});
