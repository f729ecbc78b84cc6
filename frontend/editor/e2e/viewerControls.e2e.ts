import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { createServer, type Server } from 'node:http';
import type { Page } from 'playwright-core';
import { PDFDocument, PDFName } from 'pdf-lib';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { openWorkbenchWithFiles, saveDownload, useSignedInApp } from './harness';
import { newestVersion } from './viewerPage';
import { darkShareOfPageOne } from './pageImage';
import { pdfFromObjects, squarePdf } from './rawPdf';

/** Four Letter pages of Helvetica text, "needle" on pages 2 and 4, and an outline to pages 1 and 4. */
function outlinedPdf(): Buffer {
  const pages = [1, 2, 3, 4];
  const content = (n: number) =>
    `BT /F1 24 Tf 72 700 Td (Page ${n} alpha) Tj ET` + (n % 2 === 0 ? ' BT /F1 24 Tf 72 400 Td (needle here) Tj ET' : '');
  const streams = pages.map((n) => `<< /Length ${content(n).length} >>\nstream\n${content(n)}\nendstream`);
  return pdfFromObjects([
    '<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R >>',
    '<< /Type /Pages /Kids [5 0 R 6 0 R 7 0 R 8 0 R] /Count 4 >>',
    '<< /Type /Outlines /First 9 0 R /Last 10 0 R /Count 2 >>',
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
    ...pages.map((n) => `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> /Contents ${10 + n} 0 R >>`),
    '<< /Title (Chapter One) /Parent 3 0 R /Next 10 0 R /Dest [5 0 R /XYZ 0 792 0] >>',
    '<< /Title (Chapter Four) /Parent 3 0 R /Prev 9 0 R /Dest [8 0 R /XYZ 0 792 0] >>',
    ...streams,
  ]);
}

/** One A4 page whose black square lies in the layer "Squares"; a small corner mark lies in "Corner". */
function layeredPdf(): Buffer {
  const ops = '/OC /L1 BDC 0 0 0 rg 100 100 300 300 re f EMC /OC /L2 BDC 0 0 0 rg 500 760 40 40 re f EMC';
  return pdfFromObjects([
    '<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R 6 0 R] /D << /Order [5 0 R 6 0 R] /ON [5 0 R 6 0 R] >> >> >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Properties << /L1 5 0 R /L2 6 0 R >> >> /Contents 4 0 R >>',
    `<< /Length ${ops.length} >>\nstream\n${ops}\nendstream`,
    '<< /Type /OCG /Name (Squares) >>',
    '<< /Type /OCG /Name (Corner) >>',
  ]);
}

/** A portfolio: a cover page, a PDF member with a black square and a text member. */
async function portfolioPdf(): Promise<Buffer> {
  const doc = await PDFDocument.create();
  doc.addPage([595, 842]);
  const square = squarePdf();
  await doc.attach(square.toString('base64'), 'report.pdf', { mimeType: 'application/pdf', description: 'Quarterly figures' });
  await doc.attach(Buffer.from('plain notes').toString('base64'), 'notes.txt', { mimeType: 'text/plain' });
  doc.catalog.set(PDFName.of('Collection'), doc.context.obj({}));
  return Buffer.from(await doc.save());
}

/** Two pages; page 2 has a note with a reply and a square with text. */
function commentedPdf(): Buffer {
  return pdfFromObjects([
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Annots [5 0 R 6 0 R 7 0 R] >>',
    '<< /Type /Annot /Subtype /Text /Rect [100 700 120 720] /Contents (Check the totals) /T (Ada) /NM (note-1) >>',
    '<< /Type /Annot /Subtype /Text /Rect [100 700 120 720] /Contents (Fixed) /T (Bob) /NM (reply-1) /IRT 5 0 R >>',
    '<< /Type /Annot /Subtype /Square /Rect [200 200 400 400] /C [1 0 0] /Contents (Too wide) /T (Ada) /NM (square-1) >>',
  ]);
}

const barButton = (page: Page, id: string) => page.locator(`.workbench-bar [data-button-id="${id}"]`).locator('xpath=descendant-or-self::button').first();
const pageInput = (page: Page) => page.getByTestId('viewer-page-input');

async function openLoaded(app: ReturnType<typeof useSignedInApp>, name: string, buffer: Buffer) {
  const opened = await openWorkbenchWithFiles(app, [{ name, buffer }]);
  await opened.page.locator('[data-testid="viewer-host"][data-loaded="true"]').waitFor({ timeout: 30_000 });
  await expect.poll(() => pageInput(opened.page).inputValue(), { timeout: 30_000 }).toBe('1');
  return opened;
}

describe('viewer controls and side panels', () => {
  const app = useSignedInApp();

  it('thumbnails and bookmarks go to their pages; search finds and highlights across pages; shortcuts work', async () => {
    const { page, errors } = await openLoaded(app, 'chapters.pdf', outlinedPdf());
    await expect.poll(() => page.locator('.viewer-toolbar__total').textContent(), { timeout: 30_000 }).toBe('/ 4');

    // Thumbnails: each page drawn, a click scrolls the viewer to it.
    await barButton(page, 'viewer-toggle-sidebar').click();
    const thumbs = page.getByTestId('viewer-thumbnail');
    await expect.poll(() => page.locator('[data-testid="viewer-thumbnail"] img').count(), { timeout: 30_000 }).toBe(4);
    await thumbs.nth(2).click();
    await expect.poll(() => pageInput(page).inputValue(), { timeout: 10_000 }).toBe('3');
    await expect.poll(() => thumbs.nth(2).getAttribute('aria-current')).toBe('page');
    // The list follows the page shown: after End the last page's thumbnail is in view within the panel.
    await page.getByTestId('viewer-viewport').hover();
    await page.keyboard.press('End');
    await expect.poll(() => pageInput(page).inputValue(), { timeout: 10_000 }).toBe('4');
    const inPanel = async (index: number) => {
      const panel = (await page.getByTestId('viewer-panel-thumbnails').boundingBox())!;
      const item = (await thumbs.nth(index).boundingBox())!;
      return item.y >= panel.y - 1 && item.y + item.height <= panel.y + panel.height + 1;
    };
    await expect.poll(() => inPanel(3), { timeout: 5_000 }).toBe(true);
    await page.keyboard.press('Home');
    await expect.poll(() => inPanel(0), { timeout: 5_000 }).toBe(true);

    // Bookmarks stack to the left of the thumbnails; a bookmark jumps to its page.
    await barButton(page, 'viewer-toggle-bookmarks').click();
    const panelRight = (id: string) => page.getByTestId(`viewer-panel-${id}`).evaluate((el) => getComputedStyle(el).right);
    expect(await panelRight('thumbnails')).toBe('0px');
    expect(parseFloat(await panelRight('bookmarks'))).toBeGreaterThan(200);
    await page.getByTestId('viewer-bookmark').filter({ hasText: 'Chapter One' }).click();
    await expect.poll(() => pageInput(page).inputValue(), { timeout: 10_000 }).toBe('1');
    await page.getByTestId('viewer-bookmark').filter({ hasText: 'Chapter Four' }).click();
    await expect.poll(() => pageInput(page).inputValue(), { timeout: 10_000 }).toBe('4');
    await barButton(page, 'viewer-toggle-bookmarks').click();
    await barButton(page, 'viewer-toggle-sidebar').click();
    // The page area takes its full width back (the panels slide away) before the search scrolls it.
    const rightGap = () => page.evaluate(() => Math.round(document.querySelector('[data-testid="viewer"]')!.getBoundingClientRect().right - document.querySelector('.viewer-viewport')!.getBoundingClientRect().right));
    await expect.poll(rightGap, { timeout: 5_000 }).toBe(0);

    // Search: two matches on pages 2 and 4, each highlighted on its page; Enter steps to the next.
    await barButton(page, 'viewer-search').click();
    await page.getByTestId('viewer-search-input').fill('needle');
    const position = page.getByTestId('viewer-search-position');
    await expect.poll(() => position.textContent(), { timeout: 15_000 }).toContain('of 2');
    await expect.poll(() => pageInput(page).inputValue(), { timeout: 10_000 }).toBe('2');
    const highlights = (index: number) => page.locator(`[data-page-index="${index}"] [style*="background"]`).count();
    await expect.poll(() => highlights(1), { timeout: 10_000 }).toBeGreaterThan(0);
    await page.getByTestId('viewer-search-input').press('Enter');
    await expect.poll(() => pageInput(page).inputValue(), { timeout: 10_000 }).toBe('4');
    await expect.poll(() => highlights(3), { timeout: 10_000 }).toBeGreaterThan(0);
    await expect.poll(() => position.locator('input').inputValue(), { timeout: 5_000 }).toBe('2');
    await page.getByTestId('viewer-search-input').press('Escape');
    expect(await page.getByTestId('viewer-search-box').count()).toBe(0);

    // Keyboard over the document: Home and End, zoom in, Ctrl+F opens the search box and refocuses it.
    await page.getByTestId('viewer-viewport').hover();
    await page.keyboard.press('Home');
    await expect.poll(() => pageInput(page).inputValue(), { timeout: 10_000 }).toBe('1');
    await page.keyboard.press('End');
    await expect.poll(() => pageInput(page).inputValue(), { timeout: 10_000 }).toBe('4');
    const zoom = async () => parseInt(await page.getByTestId('viewer-zoom-percent').inputValue(), 10);
    const before = await zoom();
    await page.keyboard.press('Control+=');
    await expect.poll(zoom, { timeout: 10_000 }).toBeGreaterThan(before);

    // The zoom figure takes a typed percent; the fit controls fit the page's width, then the whole page.
    await page.getByTestId('viewer-zoom-percent').fill('150');
    await page.getByTestId('viewer-zoom-percent').press('Enter');
    await expect.poll(zoom, { timeout: 10_000 }).toBe(150);
    const fit = async () => {
      const view = (await page.getByTestId('viewer-viewport').boundingBox())!;
      const sheet = (await page.locator('[data-page-index="3"]').first().boundingBox())!;
      return { width: sheet.width / view.width, height: sheet.height / view.height };
    };
    await page.getByTestId('viewer-fit-width').click();
    await expect.poll(async () => (await fit()).width, { timeout: 10_000 }).toBeGreaterThan(0.75);
    expect((await fit()).width).toBeLessThanOrEqual(1);
    const widthZoom = await zoom();
    // A Letter page in a window wider than tall: the whole page is smaller than the page's width fitted.
    await page.getByTestId('viewer-fit-page').click();
    await expect.poll(async () => (await fit()).height, { timeout: 10_000 }).toBeLessThanOrEqual(1);
    expect((await fit()).height).toBeGreaterThan(0.6);
    expect(await zoom()).toBeLessThan(widthZoom);
    await page.keyboard.press('Control+f');
    const input = page.getByTestId('viewer-search-input');
    await input.waitFor();
    await input.fill('alpha');
    // Focus leaves the box (it stays open with its text); Ctrl+F brings it back with the text selected.
    await page.getByTestId('viewer-viewport').click({ position: { x: 5, y: 5 } });
    expect(await input.evaluate((el) => el === document.activeElement)).toBe(false);
    await page.keyboard.press('Control+f');
    expect(await page.getByTestId('viewer-search-box').count()).toBe(1);
    expect(await input.evaluate((el: HTMLInputElement) => [el === document.activeElement, el.selectionStart, el.selectionEnd])).toEqual([true, 0, 5]);
    await input.press('Escape');

    // Pan mode is a toggle of the bar, and follows the engine's state.
    const pan = barButton(page, 'viewer-pan-mode');
    await pan.click();
    await expect.poll(() => pan.getAttribute('aria-pressed'), { timeout: 5_000 }).toBe('true');
    await pan.click();
    await expect.poll(() => pan.getAttribute('aria-pressed'), { timeout: 5_000 }).toBe('false');

    // Reader mode: the rail offers the same viewer buttons, now enabled.
    await page.locator('[data-rail-item="reader"]').click();
    const railBookmarks = page.locator('.reader-rail [data-button-id="viewer-toggle-bookmarks"] button');
    expect(await railBookmarks.isEnabled()).toBe(true);
    await railBookmarks.click();
    await page.getByTestId('viewer-panel-bookmarks').waitFor();
    expect(await page.locator('.reader-rail [data-button-id="viewer-rotate-right"] button').isEnabled()).toBe(true);

    expect(errors).toEqual([]);
    expect(app.browser().offline).toEqual([]);
    await page.close();
  });

  it('small windows: every control stays inside the window, side panels push the page and the zoom controls aside', async () => {
    const { page, errors } = await openWorkbenchWithFiles(app, [{ name: 'narrow.pdf', buffer: outlinedPdf() }], (p) => p.setViewportSize({ width: 1024, height: 700 }));
    await page.locator('[data-testid="viewer-host"][data-loaded="true"]').waitFor({ timeout: 30_000 });
    await expect.poll(() => pageInput(page).inputValue(), { timeout: 30_000 }).toBe('1');
    type Box = { x: number; y: number; width: number; height: number };
    const overlaps = (a: Box, b: Box) => a.x < b.x + b.width - 1 && b.x < a.x + a.width - 1 && a.y < b.y + b.height - 1 && b.y < a.y + a.height - 1;
    /** The shown controls of the bar and the page toolbar that reach past the window's edges, and the page's overflow. */
    const outside = () =>
      page.evaluate(() => {
        const offending = [
          ...document.querySelectorAll<HTMLElement>(
            '.workbench-bar button, .workbench-bar input, .viewer-toolbar button, .viewer-toolbar input, [data-testid="page-editor"] button, [data-testid="page-editor"] input',
          ),
        ]
          .filter((el) => el.offsetParent !== null)
          .map((el) => ({ el, r: el.getBoundingClientRect() }))
          .filter(({ r }) => r.width > 0 && (r.left < -1 || r.right > window.innerWidth + 1 || r.bottom > window.innerHeight + 1))
          .map(({ el }) => el.getAttribute('aria-label') ?? el.getAttribute('data-testid') ?? el.textContent);
        return { offending, overflow: document.documentElement.scrollWidth - window.innerWidth };
      });
    const sizes = [
      { width: 1024, height: 700 },
      { width: 1280, height: 800 },
    ];
    for (const size of sizes) {
      await page.setViewportSize(size);
      await page.waitForTimeout(400);
      expect(await outside()).toEqual({ offending: [], overflow: 0 });
      // The page area has most of what the rail, the library and the tool panel leave.
      const area = (await page.getByTestId('viewer-viewport').boundingBox())!;
      expect(area.width).toBeGreaterThan(size.width * 0.4);

      // An open panel takes its room beside the page area and above the page toolbar, covering neither; the zoom
      // controls stay in reach (in the toolbar, or under its "More" when the area has become narrow).
      await barButton(page, 'viewer-toggle-sidebar').click();
      await page.getByTestId('viewer-panel-thumbnails').waitFor();
      await page.waitForTimeout(400);
      const panels = [(await page.getByTestId('viewer-panel-thumbnails').boundingBox())!];
      const covered = [page.getByTestId('viewer-viewport'), page.getByTestId('viewer-toolbar')];
      for (const target of covered) {
        const box = (await target.boundingBox())!;
        for (const panel of panels) expect(overlaps(panel, box)).toBe(false);
      }
      expect(await outside()).toEqual({ offending: [], overflow: 0 });
      await barButton(page, 'viewer-toggle-sidebar').click();
      await expect.poll(() => page.getByTestId('viewer-panel-thumbnails').count()).toBe(0);
    }
    // The page editor at the small size: its selection field and the track's own buttons stay inside too.
    await page.setViewportSize(sizes[0]);
    await page.locator('[role="tab"][data-view="pageEditor"]').click();
    await expect.poll(() => page.locator('[data-testid="page-track"] [data-testid="page-tile"]').count(), { timeout: 20_000 }).toBe(4);
    expect(await outside()).toEqual({ offending: [], overflow: 0 });
    expect(errors).toEqual([]);
    await page.close();
  });

  it('hiding a layer changes what the page draws, not the file', async () => {
    const { page, errors } = await openLoaded(app, 'layers.pdf', layeredPdf());
    await expect.poll(() => darkShareOfPageOne(page), { timeout: 30_000, interval: 200 }).toBeGreaterThan(0.1);
    // One page: no dual-page view.
    expect(await page.getByTestId('viewer-spread').isDisabled()).toBe(true);
    const layersButton = barButton(page, 'viewer-toggle-layers');
    await layersButton.waitFor({ timeout: 15_000 });
    await layersButton.click();
    const toggle = page.locator('[data-testid="viewer-layer-toggle"][data-layer="Squares"]');
    expect(await toggle.isChecked()).toBe(true);
    await toggle.uncheck();
    // The square is gone; the small corner mark of the other layer stays.
    await expect.poll(() => darkShareOfPageOne(page), { timeout: 30_000, interval: 200 }).toSatisfy((s: number) => s > 0 && s < 0.02);

    await expect.poll(() => page.locator('[data-testid="viewer-layer-toggle"][data-layer="Squares"]').isChecked(), { timeout: 15_000 }).toBe(false);
    // Viewing is not editing: no version was written, and the bar's Download writes the file as it was opened.
    expect(await newestVersion(page, 'layers')).toBeNull();
    const dir = await mkdtemp(path.join(tmpdir(), 'ludrin-layers-'));
    try {
      const saved = path.join(dir, 'layers.pdf');
      await saveDownload(page, () => page.getByTestId('workbench-bar-files').getByRole('button', { name: 'Download', exact: true }).click(), saved);
      expect((await readFile(saved)).equals(layeredPdf())).toBe(true);
    } finally {
      await rm(dir, { recursive: true, force: true });
    }
    expect(errors).toEqual([]);
    await page.close();
  });
});

describe('comments', () => {
  const app = useSignedInApp();

  it('lists comments by page with their kinds and replies; locate flashes the mark, a reply is added, a comment is removed from a mark, one is placed', async () => {
    const { page, errors } = await openLoaded(app, 'review.pdf', commentedPdf());
    await barButton(page, 'viewer-toggle-comments').click();
    const comments = page.getByTestId('viewer-comment');
    await expect.poll(() => comments.count(), { timeout: 15_000 }).toBe(2);
    expect(await page.locator('.viewer-comments__page h3').textContent()).toContain('Page 2');
    const note = comments.filter({ hasText: 'Check the totals' });
    expect(await note.locator('.viewer-comments__reply').textContent()).toContain('Fixed');
    // Each comment shows the icon and name of its kind.
    const square = comments.filter({ hasText: 'Too wide' });
    expect(await note.getByTestId('viewer-comment-type').getAttribute('data-icon')).toBe('note');
    expect((await note.getByTestId('viewer-comment-type').textContent())?.trim()).toBe('Note');
    expect(await square.getByTestId('viewer-comment-type').getAttribute('data-icon')).toBe('square');
    expect((await square.getByTestId('viewer-comment-type').textContent())?.trim()).toBe('Square');

    await note.getByRole('button', { name: 'Locate in document' }).click();
    await expect.poll(() => pageInput(page).inputValue(), { timeout: 10_000 }).toBe('2');
    await page.getByTestId('viewer-comment-flash').waitFor({ timeout: 5_000 });

    await note.getByRole('textbox', { name: 'Reply' }).fill('Thanks');
    await note.getByRole('textbox', { name: 'Reply' }).press('Enter');
    await expect.poll(() => note.locator('.viewer-comments__reply').allTextContents(), { timeout: 10_000 }).toHaveLength(2);

    await square.getByRole('button', { name: 'Delete' }).click();
    await page.getByRole('button', { name: 'Remove comment only' }).click();
    await expect.poll(() => comments.count(), { timeout: 10_000 }).toBe(1);

    // "Add comment" places a new note where the page is clicked; it opens for typing and is listed under its page.
    await page.getByTestId('viewer-comment-add').click();
    expect(await page.getByTestId('viewer-comment-placing').textContent()).toMatch(/^Click a page to place… \(cancel\)$/);
    const first = page.locator('[data-page-index="0"]');
    await first.scrollIntoViewIfNeeded();
    await first.click({ position: { x: 40, y: 60 } });
    await expect.poll(() => comments.count(), { timeout: 10_000 }).toBe(2);
    expect(await page.getByTestId('viewer-comment-placing').count()).toBe(0);
    const added = comments.first();
    expect(await page.locator('.viewer-comments__page h3').first().textContent()).toContain('Page 1');
    expect(await added.getByTestId('viewer-comment-type').getAttribute('data-icon')).toBe('message');
    await added.getByRole('textbox', { name: 'Edit' }).fill('Placed by hand');
    await added.getByRole('button', { name: 'Save' }).click();
    await expect.poll(() => added.textContent(), { timeout: 10_000 }).toContain('Placed by hand');
    expect(errors).toEqual([]);
    await page.close();
  });
});

describe('portfolios', () => {
  const app = useSignedInApp();

  it('lists the members by themselves; a PDF member is imported once and shown', async () => {
    const { page, errors } = await openLoaded(app, 'bundle.pdf', await portfolioPdf());
    const panel = page.getByTestId('viewer-panel-attachments');
    await panel.waitFor({ timeout: 15_000 });
    expect(await panel.locator('.viewer-panel__title').textContent()).toBe('Portfolio');
    expect(await page.getByTestId('viewer-portfolio-count').textContent()).toBe('2 files in this portfolio');
    const members = page.getByTestId('viewer-portfolio-member');
    expect(await members.locator('span').allTextContents()).toEqual(['notes.txt', 'report.pdf']);
    const files = page.getByTestId('file-sidebar-item');
    const before = await files.count();

    await members.filter({ hasText: 'report.pdf' }).click();
    await expect.poll(() => files.count(), { timeout: 15_000 }).toBe(before + 1);
    await expect.poll(() => darkShareOfPageOne(page), { timeout: 30_000, interval: 200 }).toBeGreaterThan(0.1);
    // The member list stays while a member is shown; opening the member again reuses the imported file.
    await members.filter({ hasText: 'report.pdf' }).click();
    await page.waitForTimeout(500);
    expect(await files.count()).toBe(before + 1);
    expect(errors).toEqual([]);
    await page.close();
  });
});

describe('previews of files that are not PDFs', () => {
  const app = useSignedInApp();
  let counter: Server;
  let counterUrl = '';
  const counted: string[] = [];
  beforeAll(async () => {
    counter = createServer((req, res) => {
      counted.push(req.url ?? '');
      res.writeHead(200, { 'content-type': 'image/png', 'access-control-allow-origin': '*' }).end();
    });
    await new Promise<void>((resolve) => counter.listen(0, '127.0.0.1', resolve));
    const address = counter.address();
    counterUrl = typeof address === 'object' && address ? `http://127.0.0.1:${address.port}` : '';
  });
  afterAll(() => new Promise<void>((resolve) => counter.close(() => resolve())));

  async function openFile(name: string, mimeType: string, text: string) {
    const opened = await openWorkbenchWithFiles(app, [{ name, mimeType, buffer: Buffer.from(text) }]);
    await opened.page.getByTestId('viewer-preview').waitFor({ timeout: 30_000 });
    return opened;
  }

  it('an HTML page shows without running its scripts or loading anything from outside', async () => {
    const html = `<!doctype html><html><head><link rel="stylesheet" href="${counterUrl}/style.css"></head><body>
      <h1 id="title">Quarterly report</h1>
      <img src="${counterUrl}/remote.png" alt="remote">
      <script>document.getElementById('title').textContent = 'script ran'; fetch('${counterUrl}/fetch'); new Image().src = '${counterUrl}/script-image.png'; try { localStorage.setItem('x', '1'); } catch (e) {}</script>
      <meta http-equiv="refresh" content="0; url=${counterUrl}/refresh">
    </body></html>`;
    const { page, errors } = await openFile('report.html', 'text/html', html);
    const frame = page.frameLocator('[data-testid="viewer-preview-html"]');
    await expect.poll(() => frame.locator('#title').textContent(), { timeout: 15_000 }).toBe('Quarterly report');
    expect(await page.getByTestId('viewer-preview').getAttribute('data-kind')).toBe('html');
    expect(await page.getByTestId('viewer-preview-html').getAttribute('sandbox')).toBe('');
    await page.waitForTimeout(1500);
    expect(counted).toEqual([]);
    expect(await frame.locator('#title').textContent()).toBe('Quarterly report');
    // The test's stand-in shell is injected into every frame, the sandboxed preview too, where storage is refused.
    expect(errors.filter((e) => !e.includes('sandboxed and lacks'))).toEqual([]);
    await page.close();
  });

  it('Markdown renders its tables and shows raw HTML as text', async () => {
    const md = '# Title\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n<img src="x" onerror="document.title=1">\n\n- [x] done\n';
    const { page, errors } = await openFile('notes.md', 'text/markdown', md);
    const view = page.getByTestId('viewer-markdown');
    await view.waitFor({ timeout: 15_000 });
    expect(await view.locator('h1').textContent()).toBe('Title');
    expect(await view.locator('table td').allTextContents()).toEqual(['1', '2']);
    expect(await view.locator('img').count()).toBe(0);
    expect(await view.textContent()).toContain('<img src="x"');
    expect(await view.locator('input[type="checkbox"]').count()).toBe(1);
    expect(errors).toEqual([]);
    await page.close();
  });

  it('a CSV file shows as a table with quoted fields kept whole, sortable by a column', async () => {
    const { page, errors } = await openFile('data.csv', 'text/csv', 'name,amount\n"a,b",10\nplain,9\n"say ""hi""",100\n');
    const table = page.getByTestId('viewer-preview-table');
    await table.waitFor({ timeout: 15_000 });
    const column = (i: number) => table.locator(`tbody tr td:nth-child(${i})`).allTextContents();
    expect(await column(2)).toEqual(['a,b', 'plain', 'say "hi"']);
    expect(await page.getByTestId('viewer-preview-stats').textContent()).toContain('3 rows · 2 columns');
    await table.getByRole('button', { name: 'amount' }).click();
    expect(await column(3)).toEqual(['9', '10', '100']);
    expect(errors).toEqual([]);
    await page.close();
  });
});
