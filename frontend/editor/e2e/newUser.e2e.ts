// The workbench as a new user meets it: the built app, signed in, talking to our processing server.
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import type { Page } from 'playwright-core';
import { PDFDocument, StandardFonts } from 'pdf-lib';
import {
  appConfigRoute,
  launchBrowser,
  launchSignedInBrowser,
  openWorkbenchWithFiles,
  serveStatic,
  standInToken,
  useSignedInApp,
  type Browser,
  type StaticServer,
} from './harness';
import { installFakeShell } from './fakeShell';
import { findOrBuildServerJar, startProcessingServer, type ProcessingServer } from './processingServer';
import { pdfFromObjects } from './rawPdf';
import { fixtureBytes } from '../src/documents/engine/testing/fixturePdfs';

/** `count` Letter pages, each saying "<label> page <n> hello world" near its top. */
async function letterPdf(count: number, label: string): Promise<Buffer> {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  for (let i = 0; i < count; i += 1) {
    doc.addPage([612, 792]).drawText(`${label} page ${i + 1} hello world`, { x: 72, y: 700, size: 24, font });
  }
  return Buffer.from(await doc.save());
}

/** One page whose long uncompressed content stream compression shrinks. */
function compressiblePdf(): Buffer {
  const ops = Array.from({ length: 4000 }, (_, i) => `${(i % 500) + 20} ${(i % 700) + 40} m ${(i % 500) + 60} ${(i % 700) + 45} l S`).join('\n');
  return pdfFromObjects([
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>',
    `<< /Length ${Buffer.byteLength(ops)} >>\nstream\n${ops}\nendstream`,
  ]);
}

const loadedHost = (page: Page) => page.locator('[data-testid="viewer-host"][data-loaded="true"]');

/** The page at the top of the viewer's page area, its width, and how far the area is scrolled. */
const viewerPosition = (page: Page) =>
  page.evaluate(() => {
    const area = document.querySelector<HTMLElement>('.viewer-viewport');
    if (!area) return null;
    const top = area.getBoundingClientRect().top;
    const pages = [...document.querySelectorAll<HTMLElement>('[data-page-index]')];
    const first = pages.find((p) => p.getBoundingClientRect().bottom > top + 5);
    return {
      page: first ? Number(first.dataset.pageIndex) + 1 : null,
      width: first ? Math.round(first.getBoundingClientRect().width) : 0,
      scrollTop: area.scrollTop,
    };
  });

/** Adds files through the sidebar's "Add files" button: the file chooser, from the computer. */
async function addThroughSidebar(page: Page, files: { name: string; buffer: Buffer }[]) {
  await page.locator('[data-testid="file-sidebar"] [data-action="add"]').click();
  const modal = page.getByTestId('file-chooser');
  const chooser = page.waitForEvent('filechooser');
  await modal.getByRole('button', { name: 'From your computer' }).click();
  await (await chooser).setFiles(files.map((f) => ({ ...f, mimeType: 'application/pdf' })));
  await page.getByRole('button', { name: /^Add \d+ files?$/ }).click();
}

const sidebarRow = (page: Page, name: string) =>
  page.locator('[data-testid="file-sidebar-item"]', { has: page.locator('.file-sidebar__name', { hasText: name }) });

/** The text a copy event on the document hands over. */
const copiedText = (page: Page) =>
  page.evaluate(() => {
    const data = new DataTransfer();
    document.dispatchEvent(new ClipboardEvent('copy', { clipboardData: data, bubbles: true, cancelable: true }));
    return data.getData('text/plain');
  });

/**
 * WCAG contrast between an element's text colour and the first opaque background behind it (the browser resolves
 * every colour, mixed ones included, to sRGB for a canvas).
 */
const textContrast = (page: Page, selector: string) =>
  page.evaluate((sel) => {
    const el = document.querySelector<HTMLElement>(sel);
    if (!el) throw new Error(`nothing matches ${sel}`);
    const ctx = document.createElement('canvas').getContext('2d', { willReadFrequently: true })!;
    const rgba = (css: string) => {
      ctx.clearRect(0, 0, 1, 1);
      ctx.fillStyle = '#000';
      ctx.fillStyle = css;
      ctx.fillRect(0, 0, 1, 1);
      const [r, g, b, a] = ctx.getImageData(0, 0, 1, 1).data;
      return { r, g, b, a: a / 255 };
    };
    const luminance = ({ r, g, b }: { r: number; g: number; b: number }) => {
      const lin = (c: number) => ((c /= 255) <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
      return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
    };
    let node: HTMLElement | null = el;
    let background = rgba(getComputedStyle(document.body).backgroundColor);
    while (node) {
      const c = getComputedStyle(node).backgroundColor;
      if (rgba(c).a > 0.9) {
        background = rgba(c);
        break;
      }
      node = node.parentElement;
    }
    const [a, b] = [luminance(rgba(getComputedStyle(el).color)), luminance(background)];
    return { ratio: (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05), background: luminance(background) };
  }, selector);

const jar = await findOrBuildServerJar();

describe.skipIf(!jar)('the workbench as a new user meets it', () => {
  let pageServer: StaticServer;
  let server: ProcessingServer;
  let browser: Browser;
  const app = { server: () => pageServer, browser: () => browser };

  beforeAll(async () => {
    pageServer = await serveStatic();
    server = await startProcessingServer(jar!, pageServer.url);
    // The app reaches our processing server on its own port, as the shell reports it.
    browser = await launchSignedInBrowser({ url: server.url } as StaticServer, inject('trainingOrigin'));
  });
  afterAll(async () => {
    await browser?.close();
    await server?.stop();
    await pageServer?.close();
  });

  async function open(files: { name: string; buffer: Buffer }[]) {
    const opened = await openWorkbenchWithFiles(app, files);
    await opened.page.setViewportSize({ width: 1280, height: 800 });
    return opened;
  }

  it('another file opens at page 1 and its own start zoom; a damaged one shows why in place of the previous one', async () => {
    const { page, errors } = await open([{ name: 'long.pdf', buffer: await letterPdf(40, 'Long') }]);
    await loadedHost(page).waitFor({ timeout: 30_000 });
    await expect.poll(async () => (await viewerPosition(page))?.width ?? 0, { timeout: 15_000 }).toBeGreaterThan(0);
    // The start zoom settles a moment after the first layout.
    await page.waitForTimeout(1000);
    const start = (await viewerPosition(page))!;
    expect(start.page).toBe(1);
    await page.evaluate(() => (document.querySelector('.viewer-viewport')!.scrollTop = 15_000));
    await expect.poll(async () => (await viewerPosition(page))?.page).toBeGreaterThan(20);

    await addThroughSidebar(page, [{ name: 'short.pdf', buffer: await letterPdf(3, 'Short') }]);
    await expect.poll(() => sidebarRow(page, 'short.pdf').getAttribute('data-open'), { timeout: 30_000 }).toBe('true');
    await page.locator('[data-page-index="0"] img').first().waitFor({ timeout: 30_000 });
    await page.waitForTimeout(1000);
    // The same page shape at the same start zoom, from its first page.
    expect(await viewerPosition(page)).toMatchObject({ page: 1, width: start.width });

    // A text file named .pdf: the page area says so, once, in our words, and the previous file is not shown.
    await addThroughSidebar(page, [{ name: 'broken.pdf', buffer: Buffer.from('just some text, not a PDF\n') }]);
    const failure = page.getByTestId('viewer-load-failed');
    await failure.waitFor({ timeout: 30_000 });
    expect(await failure.innerText()).toContain('The saved PDF could not be opened.');
    expect(await page.locator('[data-testid="viewer"] [data-page-index]').count()).toBe(0);
    const viewerText = await page.getByTestId('viewer').innerText();
    expect(viewerText).not.toContain('FPDF');
    expect(viewerText.split('could not be opened').length - 1).toBe(1);

    // Back to the long file: its first page again, not where it was scrolled to.
    await sidebarRow(page, 'long.pdf').locator('.file-sidebar__open').click();
    await failure.waitFor({ state: 'detached', timeout: 30_000 });
    await page.locator('[data-page-index="0"] img').first().waitFor({ timeout: 30_000 });
    await page.waitForTimeout(1000);
    expect(await viewerPosition(page)).toMatchObject({ page: 1, width: start.width });
    expect(errors).toEqual([]);
    await page.close();
  });

  it('the availability answer of the server reaches the full tool list; a settings result leads back', async () => {
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.goto(pageServer.url + '/');
    // The server's availability answer reaches the full tool list: no tool blames an administrator but time-stamping,
    // which waits for an allowed authority, and the developer API page, which the server serves, is offered.
    await page.getByRole('button', { name: 'View all tools' }).click();
    // The full list draws each subcategory as it comes near the view: scroll through it.
    for (let i = 0; i < 20; i += 1) {
      await page.locator('.tool-panel').evaluate((panel) => panel.scrollBy(0, panel.clientHeight));
      await page.waitForTimeout(50);
    }
    const allTitles = () => page.locator('[data-testid="tool-entry"] a').evaluateAll((links) => links.map((a) => a.getAttribute('title') ?? ''));
    await expect.poll(async () => (await allTitles()).some((title) => title.includes('server administrator')), { timeout: 15_000 }).toBe(true);
    const titles = await allTitles();
    expect(titles.filter((title) => title.includes('server administrator'))).toEqual([
      expect.stringMatching(/^Disabled by server administrator: Add a trusted timestamp to a PDF/),
    ]);
    const api = page.locator('[data-testid="tool-entry"][data-tool-id="devApi"] a');
    expect(await api.getAttribute('title')).not.toMatch(/^Unavailable/);
    expect(await api.getAttribute('href')).toMatch(/^http:\/\/127\.0\.0\.1:\d+\/swagger-ui\/index\.html$/);

    const field = page.getByRole('combobox', { name: 'Super search' });
    await field.fill('setting: theme');
    await page.getByTestId('super-search-panel').getByRole('option', { name: /Theme/ }).first().click();
    await page.getByTestId('settings-page').waitFor();
    expect(new URL(page.url()).pathname).toBe('/settings/general');
    await expect.poll(() => page.getByTestId('settings-page-section').innerText(), { timeout: 10_000 }).toBe('General › Theme');
    // Escape goes back where the user came from.
    await page.keyboard.press('Escape');
    await page.getByTestId('workbench').waitFor();
    expect(new URL(page.url()).pathname).toBe('/');

    // So does the page's own button, and the browser's back.
    await field.fill('setting: language');
    await page.getByTestId('super-search-panel').getByRole('option', { name: /Language/ }).first().click();
    await page.getByTestId('settings-page-back').click();
    await page.getByTestId('workbench').waitFor();
    await page.goForward();
    await page.getByTestId('settings-page').waitFor();
    await page.goBack();
    await page.getByTestId('workbench').waitFor();
    // Opened directly, with nothing to go back to, the button leads to the workbench.
    await page.goto(pageServer.url + '/settings/about');
    await page.getByTestId('settings-page-back').click();
    await page.getByTestId('workbench').waitFor();
    await page.close();
  });

  it('at 1280 × 800 the page gets the room: narrow side panels, one-line bar labels with every bar button in the window, whole MB/KB buttons', async () => {
    const { page, errors } = await open([{ name: 'letter.pdf', buffer: await letterPdf(2, 'Letter') }]);
    await loadedHost(page).waitFor({ timeout: 30_000 });
    await page.locator('[data-page-index="0"] img').first().waitFor({ timeout: 30_000 });
    await page.waitForTimeout(1000);
    const layout = await page.evaluate(() => {
      const width = (sel: string) => document.querySelector(sel)?.getBoundingClientRect().width ?? 0;
      const labels = [...document.querySelectorAll<HTMLElement>('.workbench-bar button span')].filter((s) => s.offsetParent);
      return {
        chrome: width('[data-testid="quick-rail"]') + width('[data-testid="file-sidebar"]') + width('[data-testid="tool-panel-frame"]'),
        // One line: less than two font sizes high (the labels are flex items, so a wrap does not split their box).
        labels: labels.map((s) => ({ text: s.textContent, oneLine: s.getBoundingClientRect().height < 2 * parseFloat(getComputedStyle(s).fontSize) })),
        // Every button of the bar inside the window: what does not fit goes on to a second row.
        barOverflow: Math.max(...[...document.querySelectorAll('.workbench-bar button')].map((b) => b.getBoundingClientRect().right)) - window.innerWidth,
      };
    });
    expect(layout.chrome).toBeLessThan(1280 * 0.45);
    expect((await viewerPosition(page))!.width).toBeGreaterThan(400);
    expect(layout.labels.map((l) => l.text)).toEqual(expect.arrayContaining(['Viewer', 'Download', 'Close PDF']));
    for (const label of layout.labels) expect([label.text, label.oneLine]).toEqual([label.text, true]);
    expect(layout.barOverflow).toBeLessThanOrEqual(0);

    await page.locator('[data-testid="tool-entry"][data-tool-id="compress"] a').click();
    await page.locator('[data-testid="compress-method"] [role="radio"]', { hasText: 'File size' }).click();
    const panel = (await page.getByTestId('tool-panel-frame').boundingBox())!;
    for (const unit of ['MB', 'KB']) {
      const button = (await page.getByRole('radio', { name: unit, exact: true }).boundingBox())!;
      expect(button.x).toBeGreaterThanOrEqual(panel.x);
      expect(button.x + button.width).toBeLessThanOrEqual(panel.x + panel.width - 8);
    }
    expect(errors).toEqual([]);
    await page.close();
  });

  it('compress says the size before and after, and confirms the download', async () => {
    const pdf = compressiblePdf();
    const { page, errors } = await open([{ name: 'lines.pdf', buffer: pdf }]);
    await loadedHost(page).waitFor({ timeout: 30_000 });
    await page.locator('[data-testid="tool-entry"][data-tool-id="compress"] a').click();
    await page.click('[data-testid="compress-run"]:not([disabled])', { timeout: 30_000 });
    const sizes = page.getByTestId('compress-sizes');
    await sizes.waitFor({ timeout: 60_000 });
    expect(await sizes.innerText()).toMatch(/^[\d.]+ KB → [\d.]+ (KB|B) \(\d+% smaller\)$/);
    expect(await sizes.getAttribute('data-reduced')).toBe('true');

    expect(await page.getByTestId('tool-download-done').count()).toBe(0);
    const [download] = await Promise.all([page.waitForEvent('download'), page.getByTestId('tool-download').click()]);
    expect(download.suggestedFilename()).toBe('lines.pdf');
    expect(await page.getByTestId('tool-download-done').innerText()).toBe('Downloaded lines.pdf');
    expect(errors).toEqual([]);
    await page.close();
  });

  it('dark scheme: the search field, the page area and "Skip for now" are readable', async () => {
    const { page, errors } = await open([{ name: 'plain.pdf', buffer: await letterPdf(1, 'Plain') }]);
    await page.emulateMedia({ colorScheme: 'dark' });
    await page.waitForFunction(() => document.documentElement.getAttribute('data-theme') === 'dark');
    await loadedHost(page).waitFor({ timeout: 30_000 });
    const field = page.getByRole('combobox', { name: 'Super search' });
    await field.fill('compress');
    await page.getByTestId('super-search-panel').getByRole('option').first().waitFor();
    expect((await textContrast(page, '.super-search__input')).ratio).toBeGreaterThan(7);
    expect((await textContrast(page, '.super-search__result .super-search__title')).ratio).toBeGreaterThan(7);
    await page.keyboard.press('Escape');
    // The area around the pages is dark too.
    expect((await textContrast(page, '.viewer-viewport')).background).toBeLessThan(0.05);

    await addThroughSidebar(page, [{ name: 'locked.pdf', buffer: Buffer.from(fixtureBytes('user-password.pdf')) }]);
    const skip = page.getByTestId('encrypted-unlock-skip');
    await skip.waitFor({ timeout: 30_000 });
    expect((await textContrast(page, '[data-testid="encrypted-unlock-skip"] .mantine-Button-label')).ratio).toBeGreaterThan(4.5);
    await skip.click();
    expect(errors).toEqual([]);
    await page.close();
  });
});

// The page text is drawn with the app's own fallback fonts: here the app's loopback server also answers for the
// processing server.
describe('the viewed file in the viewer', () => {
  const app = useSignedInApp();

  it("a click on the viewed file's row keeps it open; text on the page is drag-selected and copied", async () => {
    const { page, errors } = await openWorkbenchWithFiles(app, [{ name: 'words.pdf', buffer: await letterPdf(2, 'Words') }]);
    await page.setViewportSize({ width: 1280, height: 800 });
    await loadedHost(page).waitFor({ timeout: 30_000 });
    const row = sidebarRow(page, 'words.pdf');
    await expect.poll(() => row.getAttribute('data-open'), { timeout: 10_000 }).toBe('true');
    await row.locator('.file-sidebar__open').click();
    await page.waitForTimeout(500);
    expect(await row.getAttribute('data-open')).toBe('true');
    expect(await loadedHost(page).count()).toBe(1);

    // Press on the first word and drag across the line, as a user selects text.
    await page.locator('[data-page-index="0"] img').first().waitFor({ timeout: 30_000 });
    await page.waitForTimeout(500);
    const box = (await page.locator('[data-page-index="0"]').boundingBox())!;
    const scale = box.width / 612;
    await page.mouse.move(box.x + 76 * scale, box.y + 84 * scale);
    await page.mouse.down();
    await page.mouse.move(box.x + 200 * scale, box.y + 90 * scale, { steps: 6 });
    await page.mouse.move(box.x + 420 * scale, box.y + 90 * scale, { steps: 6 });
    await page.mouse.up();
    await expect.poll(() => copiedText(page), { timeout: 10_000 }).toBe('Words page 1 hello world');

    // Its close button does close it.
    await row.locator('[data-action="close"]').click();
    await expect.poll(() => row.getAttribute('data-open')).toBeNull();
    expect(errors).toEqual([]);
    await page.close();
  });
});

describe('a system locale with a region', () => {
  let server: StaticServer;
  let browser: Browser | undefined;
  beforeAll(async () => {
    server = await serveStatic(undefined, appConfigRoute);
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });

  it.each([
    ['ar-EG', 'ar-AR', 'rtl', 'إغلاق'],
    ['de-AT', 'de-DE', 'ltr', 'Schließen'],
  ])('%s starts the app in its offered language %s', async (locale, language, dir, close) => {
    await browser?.close();
    browser = await launchBrowser({ locale });
    await installFakeShell(browser.context, {
      token: await standInToken(inject('trainingOrigin')),
      backendPort: Number(new URL(server.url).port),
    });
    const page = await browser.context.newPage();
    await page.goto(server.url + '/');
    await page.getByTestId('workbench').waitFor({ state: 'attached' });
    await page.waitForFunction((text) => (window as unknown as { i18next: { t(k: string): string } }).i18next.t('close') === text, close);
    expect(await page.evaluate(() => [document.documentElement.lang, document.documentElement.dir])).toEqual([language, dir]);
    expect(await page.evaluate(() => localStorage.getItem('i18nextLng'))).toBe(language);
  });
});
