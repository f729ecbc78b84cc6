import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import react from '@vitejs/plugin-react';
import { PDFDocument, StandardFonts } from 'pdf-lib';
import {
  launchBrowser,
  openWorkbenchWithFiles,
  serveTestPage,
  useSignedInApp,
  type Browser,
  type StaticServer,
} from './harness';
import { darkShareOfPageOne } from './pageImage';
import { squarePdf } from './rawPdf';
import { viewerFonts } from '../scripts/viewerFonts';
import { FONT_FILES } from '../src/viewer/host/viewerHostModel';

// The viewer test page's hooks: the viewer context and a way to show a document.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
type Hooked = { __viewer: any; __showDocument: (doc: unknown) => void };


describe('viewer and workbench chrome', () => {
  const app = useSignedInApp();
  const openWithFiles = (files: { name: string; buffer: Buffer }[]) => openWorkbenchWithFiles(app, files);

  it('draws page 1 of an added PDF, and the rail and tool panel switch tools', async () => {
    const { page, errors } = await openWithFiles([{ name: 'square.pdf', buffer: squarePdf() }]);

    await page.getByTestId('viewer-host').waitFor({ timeout: 30_000 });
    await expect.poll(() => darkShareOfPageOne(page), { timeout: 30_000, interval: 200 }).toBeGreaterThan(0.05);
    await page.getByTestId('workbench-bar').waitFor();

    // The panel opens a tool and goes back; the rail's Editor item also leads back to the list.
    await page.locator('[data-testid="tool-entry"][data-tool-id="compress"] a').click();
    await page.locator('[data-testid="tool-panel"][data-tool-id="compress"]').waitFor();
    await page.getByTestId('back-to-tools').click();
    await page.getByTestId('tool-list-panel').waitFor();
    await page.locator('[data-testid="tool-entry"][data-tool-id="compress"] a').click();
    await page.locator('[data-testid="tool-panel"]').waitFor();
    await page.locator('[data-rail-item="editor"]').click();
    await page.getByTestId('tool-list-panel').waitFor();

    // Reader mode hides the panel and the bar; the page stays drawn.
    await page.locator('[data-rail-item="reader"]').click();
    expect(await page.getByTestId('tool-panel-frame').count()).toBe(0);
    expect(await page.getByTestId('workbench-bar').count()).toBe(0);
    await page.getByTestId('viewer-host').waitFor();

    // The engine's fallback fonts are served by the app itself.
    for (const file of Object.values(FONT_FILES)) {
      const reply = await page.request.get(`${app.server().url}/fonts/${file}`);
      expect([file, reply.status()]).toEqual([file, 200]);
      // A TrueType or OpenType font file, not a fallback page.
      expect(['00010000', '4f54544f']).toContain((await reply.body()).subarray(0, 4).toString('hex'));
    }

    expect(errors).toEqual([]);
    expect(app.browser().offline).toEqual([]);
    await page.close();
  });

  it('shows a page turned by its own rotation in a frame of the turned size, the drawing filling it', async () => {
    const { page, errors } = await openWithFiles([{ name: 'turned.pdf', buffer: squarePdf('0 0 595 842', '/Rotate 90 ') }]);
    await page.locator('[data-testid="viewer-host"][data-loaded="true"]').waitFor({ timeout: 30_000 });
    await expect.poll(() => darkShareOfPageOne(page), { timeout: 30_000, interval: 200 }).toBeGreaterThan(0.05);
    const boxes = await page.evaluate(() => {
      const size = (el: Element) => {
        const r = el.getBoundingClientRect();
        return { w: Math.round(r.width), h: Math.round(r.height) };
      };
      const frame = document.querySelector('[data-page-index="0"]')!;
      return { frame: size(frame), image: size(frame.querySelector('img')!) };
    });
    // A portrait A4 page turned a quarter: landscape, 842 ∶ 595.
    expect(boxes.frame.w / boxes.frame.h).toBeCloseTo(842 / 595, 1);
    expect(Math.abs(boxes.image.w - boxes.frame.w)).toBeLessThanOrEqual(1);
    expect(Math.abs(boxes.image.h - boxes.frame.h)).toBeLessThanOrEqual(1);

    // The file's card, described by the viewer's running engine: its thumbnail turned as the page is shown.
    await page.locator('.workbench-bar__views [data-view="fileEditor"]').click();
    const thumb = page.locator('[data-testid="file-card"] .file-card__thumb img');
    await thumb.waitFor({ timeout: 30_000 });
    const shape = await thumb.evaluate(async (img: HTMLImageElement) => {
      await img.decode();
      return { src: img.src.slice(0, 22), ratio: img.naturalWidth / img.naturalHeight };
    });
    expect(shape.src).toBe('data:image/png;base64,');
    expect(shape.ratio).toBeCloseTo(842 / 595, 1);
    expect(errors).toEqual([]);
    await page.close();
  });

  it('closing the shown PDF swaps the viewer to the next file, drawn in place of the old one', async () => {
    const { page, errors } = await openWithFiles([
      { name: 'portrait.pdf', buffer: squarePdf() },
      { name: 'landscape.pdf', buffer: squarePdf('0 0 842 595') },
    ]);
    // Adding several files shows the file editor first; go to the viewer.
    await page.locator('.workbench-bar__views [data-view="viewer"]').click();
    const host = page.locator('[data-testid="viewer-host"][data-loaded="true"]');
    await host.waitFor({ timeout: 30_000 });
    const first = await host.getAttribute('data-document-id');
    await expect.poll(() => darkShareOfPageOne(page), { timeout: 30_000, interval: 200 }).toBeGreaterThan(0.05);

    await page.getByRole('button', { name: 'Close PDF' }).click();
    await expect.poll(() => host.getAttribute('data-document-id'), { timeout: 30_000 }).not.toBe(first);
    await expect.poll(() => darkShareOfPageOne(page), { timeout: 30_000, interval: 200 }).toBeGreaterThan(0.05);
    const size = await page.evaluate(() => {
      const box = document.querySelector('[data-page-index="0"]')!.getBoundingClientRect();
      return { w: box.width, h: box.height };
    });
    expect(size.w).toBeGreaterThan(size.h);
    expect(errors).toEqual([]);
    await page.close();
  });
});

/** `count` Letter pages of Helvetica text; "needle" stands on the pages listed. */
async function wordsPdf(count: number, needlePages: number[]): Promise<string> {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  for (let i = 0; i < count; i += 1) {
    const page = doc.addPage([612, 792]);
    page.drawText(`Page ${i + 1} alpha`, { x: 72, y: 720, size: 14, font });
    if (needlePages.includes(i + 1)) page.drawText('needle here', { x: 72, y: 400, size: 14, font });
  }
  return Buffer.from(await doc.save()).toString('base64');
}

describe('viewer host engine view', () => {
  let server: StaticServer;
  let browser: Browser;
  beforeAll(async () => {
    server = await serveTestPage('viewer-page', { plugins: [react(), viewerFonts()], withPublic: true });
    browser = await launchBrowser();
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });

  type Doc = { id: string; name: string; root: string; base64: string };
  async function openViewer(doc: Doc): Promise<{ page: Page; errors: string[] }> {
    const page = await browser.context.newPage();
    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(e.message));
    page.on('console', (m) => { if (process.env.VIEWER_DEBUG) console.log('[page]', m.type(), m.text()); });
    await page.setViewportSize({ width: 1000, height: 700 });
    await page.goto(server.url + '/');
    await page.waitForSelector('body[data-ready="true"]');
    await show(page, doc);
    return { page, errors };
  }
  const show = async (page: Page, doc: Doc) => {
    await page.evaluate((d) => (window as unknown as Hooked).__showDocument(d), doc);
    await page.locator(`[data-testid="viewer-host"][data-loaded="true"][data-document-id="${doc.id}"]`).waitFor({ timeout: 30_000 });
    await page.locator('[data-page-index="0"]').waitFor({ timeout: 30_000 });
  };
  const currentPage = (page: Page) => page.evaluate(() => (window as unknown as Hooked).__viewer.getScrollState().currentPage);
  /** How far the scroller's top lies below the top of page 4, in pixels. */
  const pageFourOffset = (page: Page) =>
    page.evaluate(
      () =>
        document.querySelector('.viewer-viewport')!.getBoundingClientRect().top -
        document.querySelector('[data-page-index="3"]')!.getBoundingClientRect().top,
    );
  const zoomPercent = (page: Page) => page.evaluate(() => (window as unknown as Hooked).__viewer.getZoomState().zoomPercent);

  it('opens a portrait page at the start zoom that shows 70 % of its height in the window', async () => {
    // No page metadata is handed over: the host reads the first page's shape from the engine.
    const { page, errors } = await openViewer({ id: 'z', name: 'z.pdf', root: 'z', base64: squarePdf().toString('base64') });
    // The engine opens on the fit-width level; the start zoom replaces it by a number. Then fit width is asked for, to
    // compare with the engine's own figure.
    const level = () => page.evaluate(() => typeof (window as unknown as Hooked).__viewer.getZoomState().level);
    await expect.poll(level, { timeout: 15_000 }).toBe('number');
    const start = await zoomPercent(page);
    await page.evaluate(() => (window as unknown as Hooked).__viewer.zoomActions.requestZoom('fit-width'));
    await expect.poll(() => zoomPercent(page), { timeout: 10_000 }).toBeGreaterThan(start);
    const fitWidth = (await zoomPercent(page)) / 100;
    const { width, height } = page.viewportSize()!;
    const expected = Math.round(((fitWidth * (height / (width * (842 / 595)))) / 0.7) * 100);
    expect(Math.abs(start - expected)).toBeLessThanOrEqual(2);
    expect(errors).toEqual([]);
    await page.close();
  });

  it('search brings the active match into view; a word or all text is selected and copied', async () => {
    const { page, errors } = await openViewer({ id: 'a', name: 'a.pdf', root: 'a', base64: await wordsPdf(5, [3, 5]) });
    await expect.poll(() => page.evaluate(() => (window as unknown as Hooked).__viewer.getScrollState().totalPages), { timeout: 30_000 }).toBe(5);

    const result = await page.evaluate(async () => {
      const r = await (window as unknown as Hooked).__viewer.searchActions.search('needle');
      return r ? { total: r.total, pages: r.results.map((m: { pageIndex: number }) => m.pageIndex) } : null;
    });
    expect(result).toEqual({ total: 2, pages: [2, 4] });
    await expect.poll(() => page.evaluate(() => (window as unknown as Hooked).__viewer.getSearchState().activeIndex), { timeout: 10_000 }).toBe(1);
    await expect.poll(() => currentPage(page), { timeout: 10_000 }).toBe(3);
    await page.evaluate(() => (window as unknown as Hooked).__viewer.searchActions.next());
    await expect.poll(() => page.evaluate(() => (window as unknown as Hooked).__viewer.getSearchState().activeIndex)).toBe(2);
    await expect.poll(() => currentPage(page), { timeout: 10_000 }).toBe(5);
    await page.evaluate(() => (window as unknown as Hooked).__viewer.searchActions.clear());
    await expect.poll(() => page.evaluate(() => (window as unknown as Hooked).__viewer.getSearchState().results?.length ?? 0)).toBe(0);

    // A context-menu press on "alpha" of page 1 (nothing selected yet) selects that word.
    const copied = () =>
      page.evaluate(() => {
        const data = new DataTransfer();
        document.dispatchEvent(new ClipboardEvent('copy', { clipboardData: data, bubbles: true, cancelable: true }));
        return data.getData('text/plain');
      });
    await page.evaluate(() => (window as unknown as Hooked).__viewer.scrollActions.scrollToPage(1, 'instant'));
    await expect.poll(() => currentPage(page), { timeout: 10_000 }).toBe(1);
    const box = (await page.locator('[data-page-index="0"]').boundingBox())!;
    const scale = box.width / 612;
    await page.mouse.click(box.x + 130 * scale, box.y + 67 * scale, { button: 'right' });
    await expect.poll(copied, { timeout: 10_000 }).toBe('alpha');
    // The word hit tolerates a point just beside the glyphs.
    expect(await page.evaluate(() => (window as unknown as Hooked).__viewer.selectionActions.selectWordAt(0, 84, 74))).toBe(true);
    await expect.poll(copied, { timeout: 10_000 }).toBe('Page');

    expect(await page.evaluate(() => (window as unknown as Hooked).__viewer.selectionActions.selectAll(5))).toBe(true);
    await expect.poll(() => page.evaluate(() => (window as unknown as Hooked).__viewer.getSelectionState().hasSelection)).toBe(true);
    // The document's copy event hands over the selected text, one line per text line.
    await expect.poll(copied, { timeout: 10_000 }).toContain('Page 1 alpha');
    const text = await copied();
    // Ctrl+C puts the same text on the system clipboard.
    await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url });
    await page.evaluate(() => navigator.clipboard.writeText('before'));
    await page.keyboard.press('Control+c');
    await expect.poll(() => page.evaluate(() => navigator.clipboard.readText()), { timeout: 10_000 }).toBe(text);
    // Lines of one page may come with the engine's own line ends.
    expect(text.split(/\r?\n/)).toEqual([
      'Page 1 alpha',
      'Page 2 alpha',
      'Page 3 alpha',
      'needle here',
      'Page 4 alpha',
      'Page 5 alpha',
      'needle here',
    ]);
    expect(errors).toEqual([]);
    await page.close();
  });

  it('a new version of the same document keeps page and zoom; another document does not', async () => {
    const pdf = await wordsPdf(6, []);
    const { page, errors } = await openViewer({ id: 'v1', name: 'r.pdf', root: 'root-1', base64: pdf });
    await expect.poll(() => page.evaluate(() => (window as unknown as Hooked).__viewer.getScrollState().totalPages), { timeout: 30_000 }).toBe(6);
    await page.evaluate(() => (window as unknown as Hooked).__viewer.zoomActions.requestZoom(0.8));
    await expect.poll(() => zoomPercent(page)).toBe(80);
    await page.evaluate(() => (window as unknown as Hooked).__viewer.scrollActions.scrollToPage(4, 'instant'));
    await expect.poll(() => currentPage(page), { timeout: 10_000 }).toBe(4);
    // A little way into page 4: the offset comes along too. The jump to page 4 may still settle after the nudge and put
    // the view back at the page's top, so the nudge is repeated until it holds.
    await expect
      .poll(async () => {
        const now = await pageFourOffset(page);
        if (now <= 100) {
          await page.evaluate(() => {
            document.querySelector('.viewer-viewport')!.scrollTop += 120;
          });
        }
        return now;
      }, { timeout: 10_000 })
      .toBeGreaterThan(100);
    const offset = await pageFourOffset(page);

    await show(page, { id: 'v2', name: 'r.pdf', root: 'root-1', base64: await wordsPdf(6, [2]) });
    await expect.poll(() => page.locator('[data-restoring]').count(), { timeout: 20_000 }).toBe(0);
    expect(await currentPage(page)).toBe(4);
    expect(await zoomPercent(page)).toBe(80);
    expect(Math.abs((await pageFourOffset(page)) - offset)).toBeLessThan(3);

    // An open side panel takes 15 rem from the right of the page area: the scroller ends 240 px sooner.
    const rightEdge = () => page.evaluate(() => document.querySelector('.viewer-viewport')!.getBoundingClientRect().right);
    const fullWidth = await rightEdge();
    await page.evaluate(() => (window as unknown as Hooked).__viewer.toggleThumbnailSidebar());
    await expect.poll(async () => Math.round(fullWidth - (await rightEdge())), { timeout: 5_000 }).toBe(240);

    await show(page, { id: 'other', name: 'o.pdf', root: 'root-2', base64: pdf });
    await expect.poll(() => currentPage(page), { timeout: 10_000 }).toBe(1);
    await expect.poll(() => zoomPercent(page), { timeout: 10_000 }).not.toBe(80);
    expect(errors).toEqual([]);
    await page.close();
  });
});
