import { PDFDocument, StandardFonts } from 'pdf-lib';
import { expect, it } from 'vitest';
import { openWorkbenchWithFiles, useSignedInApp } from '../e2e/harness';

// The page editor on long documents in Debian's Chromium, through the real app: the time from switching to the
// page editor until the track shows (its page metadata read) and then until its first tiles show their thumbnails, the tiles in the page, and the page's memory, for 300 and
// 3000 pages. Aims: first tiles within 1 s; tiles and memory flat in the page count.

async function longPdf(count: number): Promise<Buffer> {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  for (let i = 1; i <= count; i++) doc.addPage([612, 792]).drawText(`Page ${i}`, { x: 72, y: 700, size: 36, font });
  return Buffer.from(await doc.save());
}

const app = useSignedInApp();

it('opens long documents in the page editor', async () => {
  const rows: string[] = [];
  for (const count of [300, 3000]) {
    const { page } = await openWorkbenchWithFiles(app, [{ name: `long-${count}.pdf`, buffer: await longPdf(count) }]);
    // From a view without pages: the editor shows the track once the file's page metadata is read, then its tiles.
    await page.locator('[role="tab"][data-view="fileEditor"]').click();
    await page.waitForTimeout(300);
    const t0 = Date.now();
    await page.locator('[role="tab"][data-view="pageEditor"]').click();
    await page.locator('[data-testid="page-track"]').waitFor({ timeout: 120_000 });
    const track = Date.now() - t0;
    await expect.poll(() => page.locator('[data-testid="page-tile"] img').count(), { timeout: 30_000, interval: 20 }).toBeGreaterThanOrEqual(4);
    const firstTiles = Date.now() - t0 - track;
    await page.waitForTimeout(1500);
    const tiles = await page.locator('[data-testid="page-tile"]').count();
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable');
    await cdp.send('HeapProfiler.collectGarbage');
    const { metrics } = (await cdp.send('Performance.getMetrics')) as { metrics: Array<{ name: string; value: number }> };
    const metric = (name: string) => metrics.find((m) => m.name === name)?.value ?? NaN;
    rows.push(
      `${String(count).padStart(5)} pages: track shown ${String(track).padStart(5)} ms, first tiles after it ${String(firstTiles).padStart(5)} ms, tiles in page ${String(tiles).padStart(3)}, ` +
        `JS heap ${(metric('JSHeapUsedSize') / 1048576).toFixed(1)} MiB, DOM nodes ${metric('Nodes')}`,
    );
    await page.close();
  }
  console.log(`Page editor on long documents:\n  ${rows.join('\n  ')}`);
});
