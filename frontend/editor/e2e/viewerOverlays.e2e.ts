import { describe, expect, it } from 'vitest';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { PDFDocument, PDFName, StandardFonts, type PDFDict, type PDFArray } from 'pdf-lib';
import { openWorkbenchWithFiles, saveDownload, useSignedInApp } from './harness';
import { pdfFromObjects } from './rawPdf';
import { newestVersion, pageBox as pageBoxOf } from './viewerPage';

const PAGE = { width: 595, height: 842 };
/** Lines far enough apart that the menu below one annotation leaves the next line free. */
const LINE_GAP = 250;

/** One A4 page with lines of text at 72 pt from the left, the first baseline 700 pt from the bottom, `gap` apart. */
async function textPdf(lines: string[], gap = 40): Promise<Buffer> {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  const page = doc.addPage([PAGE.width, PAGE.height]);
  lines.forEach((line, i) => page.drawText(line, { x: 72, y: 700 - i * gap, size: 24, font }));
  return Buffer.from(await doc.save());
}

/** The subtypes of the annotations on page 1 of `bytes`, after qpdf found the file sound. */
async function checkedAnnotationTypes(bytes: Buffer): Promise<string[]> {
  const dir = mkdtempSync(path.join(tmpdir(), 'ludrin-annots-'));
  try {
    const file = path.join(dir, 'out.pdf');
    writeFileSync(file, bytes);
    execFileSync('qpdf', ['--check', file], { timeout: 30_000 });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
  const doc = await PDFDocument.load(bytes);
  const annots = doc.getPage(0).node.lookup(PDFName.of('Annots')) as PDFArray | undefined;
  if (!annots) return [];
  return annots.asArray().map((ref) => String((doc.context.lookup(ref) as PDFDict).get(PDFName.of('Subtype'))));
}

/** A page whose one viewport says a point is 1 cm: 0.01 m per point, the first number format of its /D array. */
function measuredPdf(): Buffer {
  const measure = '<< /Type /Measure /Subtype /RL /R (1 pt = 1 cm) /D [<< /Type /NumberFormat /U (m) /C 0.01 >>] /X [<< /U (mi) /C 5 >>] >>';
  return pdfFromObjects([
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /VP [<< /Type /Viewport /BBox [0 0 595 842] /Measure ${measure} >>] >>`,
    '<< /Length 0 >>\nstream\n\nendstream',
  ]);
}

/**
 * A stand-in for the web view's speech synthesis that speaks nothing: the test moves it word by word. Installed before
 * the app loads.
 */
function installFakeSpeech() {
  type Utterance = { text: string; rate: number; lang: string; voice: unknown; onboundary: ((e: { charIndex: number }) => void) | null; onend: (() => void) | null; onerror: ((e: unknown) => void) | null };
  const spoken: Utterance[] = [];
  const voices = [{ lang: 'en-US', name: 'Test English', default: true, localService: true, voiceURI: 'test-en' }];
  class FakeUtterance {
    rate = 1;
    lang = '';
    voice: unknown = null;
    onboundary: Utterance['onboundary'] = null;
    onend: Utterance['onend'] = null;
    onerror: Utterance['onerror'] = null;
    constructor(public text: string) {}
  }
  let current: Utterance | null = null;
  const synthesis = {
    speak(u: Utterance) {
      spoken.push(u);
      current = u;
    },
    cancel() {
      const u = current;
      current = null;
      u?.onerror?.({ error: 'interrupted' });
    },
    getVoices: () => voices,
    addEventListener() {},
    removeEventListener() {},
  };
  Object.defineProperty(window, 'speechSynthesis', { value: synthesis, configurable: true });
  Object.defineProperty(window, 'SpeechSynthesisUtterance', { value: FakeUtterance, configurable: true });
  (window as unknown as { __speech: unknown }).__speech = {
    /** Announces the word starting at character `index` of the current utterance. */
    boundary: (index: number) => current?.onboundary?.({ charIndex: index }),
    /** Ends the current utterance as if it had been spoken to the end. */
    end: () => {
      const u = current;
      current = null;
      u?.onend?.();
    },
    texts: () => spoken.map((u) => u.text),
    rates: () => spoken.map((u) => u.rate),
  };
}

describe('viewer overlays', () => {
  const app = useSignedInApp();

  it('a highlight from the selection menu and a pen stroke survive undo and redo and are saved into the file', async () => {
    const { page, errors } = await openWorkbenchWithFiles(app, [{ name: 'words.pdf', buffer: await textPdf(['Highlight this sentence please']) }]);
    await page.locator('[data-testid="viewer-host"][data-loaded="true"]').waitFor({ timeout: 30_000 });
    await page.locator('[data-page-index="0"]').waitFor({ timeout: 30_000 });

    // Select the line of text by dragging across it; the menu above the selection highlights it.
    let box = await pageBoxOf(page, PAGE.width);
    const y = box.y + (PAGE.height - 708) * box.scale;
    await page.mouse.move(box.x + 74 * box.scale, y);
    await page.mouse.down();
    await page.mouse.move(box.x + 200 * box.scale, y, { steps: 5 });
    await page.mouse.move(box.x + 380 * box.scale, y, { steps: 5 });
    await page.mouse.up();
    await page.getByTestId('text-selection-menu').getByRole('button', { name: 'Highlight' }).click();

    // The annotate tool takes over: its panel arms the pen, and a stroke is drawn below the text.
    const strip = page.getByTestId('annotation-panel');
    await strip.waitFor({ timeout: 15_000 });
    await strip.locator('[data-tool-id="ink"]').click();
    await expect.poll(() => strip.locator('[data-tool-id="ink"]').getAttribute('aria-pressed')).toBe('true');
    box = await pageBoxOf(page, PAGE.width);
    const inkY = box.y + (PAGE.height - 500) * box.scale;
    await page.mouse.move(box.x + 100 * box.scale, inkY);
    await page.mouse.down();
    for (let i = 1; i <= 10; i++) await page.mouse.move(box.x + (100 + i * 20) * box.scale, inkY + (i % 2) * 20 * box.scale);
    await page.mouse.up();

    // Undo takes the stroke back, redo brings it again.
    const undo = page.getByTestId('annotation-undo');
    const redo = page.getByTestId('annotation-redo');
    await expect.poll(() => undo.isEnabled(), { timeout: 10_000 }).toBe(true);
    // The pen commits its strokes after a short pause.
    await page.waitForTimeout(1200);
    await undo.click();
    await expect.poll(() => redo.isEnabled()).toBe(true);
    await redo.click();
    await expect.poll(() => redo.isEnabled()).toBe(false);

    await page.getByTestId('annotation-save').click();
    await expect.poll(() => newestVersion(page), { timeout: 30_000 }).not.toBeNull();
    const stored = Buffer.from((await newestVersion(page, 'words'))!, 'base64');
    const types = await checkedAnnotationTypes(stored);
    expect(types.sort()).toEqual(['/Highlight', '/Ink']);

    // With nothing pending, the bar's Download writes the stored version as it is (sound to qpdf and poppler).
    const dir = mkdtempSync(path.join(tmpdir(), 'ludrin-overlays-'));
    try {
      const downloaded = path.join(dir, 'words.pdf');
      await saveDownload(page, () => page.getByTestId('workbench-bar-files').getByRole('button', { name: 'Download', exact: true }).click(), downloaded);
      expect(readFileSync(downloaded).equals(stored)).toBe(true);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
    // The page editor opens the version the viewer wrote.
    await page.locator('[role="tab"][data-view="pageEditor"]').click();
    await expect.poll(() => page.locator('[data-testid="page-track"] [data-testid="page-tile"]').count(), { timeout: 20_000 }).toBe(1);
    expect(errors).toEqual([]);
    await page.close();
  });

  it('annotations work as in a desktop reader: drag to highlight, one menu at a time, Delete deletes, a new note takes typing', async () => {
    const { page, errors } = await openWorkbenchWithFiles(app, [
      { name: 'reader.pdf', buffer: await textPdf(['Highlight this sentence please', 'And then this second line'], LINE_GAP) },
    ]);
    await page.locator('[data-testid="viewer-host"][data-loaded="true"]').waitFor({ timeout: 30_000 });
    await page.locator('[data-page-index="0"]').waitFor({ timeout: 30_000 });
    await page.locator('button[data-button-id="viewer-annotations"]').click();
    const strip = page.getByTestId('annotation-panel');
    await strip.waitFor({ timeout: 15_000 });
    // The bar carries the annotation tools' own controls while the tool is open.
    const controls = page.getByTestId('viewer-annotation-controls');
    await controls.waitFor({ timeout: 10_000 });
    expect(await controls.getAttribute('data-button-id')).toBe('viewer-annotation-controls');

    // Highlight armed: dragging across a line of text highlights it, line after line (the tool stays armed).
    await strip.locator('[data-tool-id="highlight"]').click();
    await expect.poll(() => strip.locator('[data-tool-id="highlight"]').getAttribute('aria-pressed')).toBe('true');
    const box = await pageBoxOf(page, PAGE.width);
    const at = (x: number, yFromTop: number) => ({ x: box.x + x * box.scale, y: box.y + yFromTop * box.scale });
    const drag = async (line: number) => {
      const from = at(74, PAGE.height - 708 + line * LINE_GAP);
      const to = at(330, PAGE.height - 708 + line * LINE_GAP);
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      await page.mouse.move((from.x + to.x) / 2, from.y, { steps: 5 });
      await page.mouse.move(to.x, to.y, { steps: 5 });
      await page.mouse.up();
    };
    // Each annotation the engine lays over the page is one element that lets the pointer through.
    const highlights = page.locator('[data-page-index="0"] [data-no-interaction]');
    await drag(0);
    await expect.poll(() => highlights.count(), { timeout: 10_000 }).toBe(1);
    await drag(1);
    await expect.poll(() => highlights.count(), { timeout: 10_000 }).toBe(2);

    // Selecting one and then the other leaves one menu on screen, by the second.
    await strip.locator('[data-tool-id="select"]').click();
    const menus = page.getByTestId('annotation-menu');
    const clickAnnotation = (line: number) => page.mouse.click(at(150, PAGE.height - 708 + line * LINE_GAP).x, at(150, PAGE.height - 708 + line * LINE_GAP).y);
    await clickAnnotation(0);
    await expect.poll(() => menus.count(), { timeout: 10_000 }).toBe(1);
    await clickAnnotation(1);
    await page.waitForTimeout(300);
    expect(await menus.count()).toBe(1);
    const second = await menus.boundingBox();
    expect(second!.y).toBeGreaterThan(at(0, PAGE.height - 708 + LINE_GAP).y);
    // Delete removes the selected annotation, with the usual way back.
    await page.keyboard.press('Delete');
    await expect.poll(() => highlights.count(), { timeout: 10_000 }).toBe(1);
    expect(await menus.count()).toBe(0);
    await page.getByRole('status').getByText('Annotation deleted').waitFor();

    // A placed note takes what is typed at once; the space bar types a space and does not scroll the page.
    await strip.locator('[data-tool-id="note"]').click();
    const spot = at(300, 500);
    await page.mouse.click(spot.x, spot.y);
    const editor = page.locator('[data-page-index="0"] [contenteditable="true"]');
    await editor.waitFor({ timeout: 10_000 });
    const scroller = page.getByTestId('viewer-viewport');
    const before = await scroller.evaluate((el) => el.scrollTop);
    await page.keyboard.press('Control+a');
    await page.keyboard.type('Read me first');
    expect(await scroller.evaluate((el) => el.scrollTop)).toBe(before);
    // Its text is dark on its light ground.
    const [ink, ground] = await editor.evaluate((el) => {
      const style = getComputedStyle(el);
      let back: Element | null = el;
      let bg = 'rgba(0, 0, 0, 0)';
      while (back && bg === 'rgba(0, 0, 0, 0)') {
        bg = getComputedStyle(back).backgroundColor;
        back = back.parentElement;
      }
      return [style.color, bg];
    });
    const lum = (rgb: string) => {
      const [r, g, b] = rgb.match(/\d+/g)!.slice(0, 3).map(Number);
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    expect(lum(ground) - lum(ink)).toBeGreaterThan(150);
    await page.mouse.click(at(500, 780).x, at(500, 780).y);

    await page.getByTestId('annotation-save').click();
    await expect.poll(() => newestVersion(page, 'reader'), { timeout: 30_000 }).not.toBeNull();
    const stored = Buffer.from((await newestVersion(page, 'reader'))!, 'base64');
    expect((await checkedAnnotationTypes(stored)).sort()).toEqual(['/FreeText', '/Highlight']);
    const doc = await PDFDocument.load(stored);
    const annots = (doc.getPage(0).node.lookup(PDFName.of('Annots')) as PDFArray).asArray().map((ref) => doc.context.lookup(ref) as PDFDict);
    const note = annots.find((a) => String(a.get(PDFName.of('Subtype'))) === '/FreeText')!;
    expect(String(note.lookup(PDFName.of('Contents')))).toContain('Read me first');
    expect(errors).toEqual([]);
    await page.close();
  });

  it('the ruler reads a line in the drawing scale of the page and calibrates a new one', async () => {
    const { page, errors } = await openWorkbenchWithFiles(app, [{ name: 'plan.pdf', buffer: measuredPdf() }]);
    await page.locator('[data-testid="viewer-host"][data-loaded="true"]').waitFor({ timeout: 30_000 });
    await page.locator('[data-page-index="0"]').waitFor({ timeout: 30_000 });
    await page.locator('button[data-button-id="viewer-ruler"]').click();
    await page.locator('[data-testid="ruler-layer"][data-ruler-page="0"]').waitFor();

    // A 200-point line: 2 m in the page's scale.
    const box = await pageBoxOf(page, PAGE.width);
    const at = (x: number, y: number) => page.mouse.click(box.x + x * box.scale, box.y + y * box.scale);
    await at(100, 300);
    await at(300, 300);
    // The pointer leaves the new line: a line under the pointer shows its label expanded.
    await page.mouse.move(box.x + 20 * box.scale, box.y + 20 * box.scale);
    // Clicks land on whole pixels: the line is 200 points give or take a pixel.
    const metres = async () => parseFloat((await page.getByTestId('ruler-label').first().textContent()) ?? '');
    await expect.poll(metres, { timeout: 10_000 }).toBeCloseTo(2, 1);
    expect(await page.getByTestId('ruler-label').first().textContent()).toMatch(/^\d\.\d{3} m$/);

    // Calibrating a 144-point line as 2 m sets about 1:39.37 (m); the first line now measures about 2.778 m.
    await page.locator('[data-button-id="viewer-ruler-settings"] button').click();
    await page.getByTestId('ruler-settings').getByRole('button', { name: 'Calibrate Scale' }).click();
    await page.getByTestId('calibration-hint').waitFor();
    await at(100, 500);
    await at(244, 500);
    const dialog = page.getByTestId('calibration-dialog');
    await dialog.getByText(/Measured page distance: 5\d\.\d mm/).waitFor();
    await dialog.locator('input[type="number"]').fill('2');
    await dialog.locator('select').selectOption('m');
    await dialog.getByRole('button', { name: 'Apply Scale' }).click();
    await expect.poll(metres).toBeCloseTo(2.778, 1);
    await page.locator('[data-button-id="viewer-ruler-settings"] button').click();
    const active = (await page.getByTestId('ruler-active-scale').textContent()) ?? '';
    expect(active).toMatch(/^Active Scale: 1:\d+(\.\d{1,2})? \(m\)$/);
    expect(parseFloat(active.split('1:')[1])).toBeCloseTo(39.37, 0);
    expect(errors).toEqual([]);
    await page.close();
  });

  it('without speech synthesis in the web view the read-aloud button is disabled and says why', async () => {
    const { page, errors } = await openWorkbenchWithFiles(app, [{ name: 'quiet.pdf', buffer: await textPdf(['No voice here']) }], (p) =>
      p.addInitScript(() => {
        Object.defineProperty(window, 'speechSynthesis', { value: undefined, configurable: true });
        Object.defineProperty(window, 'SpeechSynthesisUtterance', { value: undefined, configurable: true });
      }),
    );
    await page.locator('[data-testid="viewer-host"][data-loaded="true"]').waitFor({ timeout: 30_000 });
    const button = page.getByTestId('read-aloud-button');
    await expect.poll(() => button.isDisabled(), { timeout: 10_000 }).toBe(true);
    expect(await button.getAttribute('title')).toBe('Read aloud is not available: this system has no speech synthesis');
    expect(errors).toEqual([]);
    await page.close();
  });

  it('read-aloud speaks from the current page and highlights word after word, then reads the next page', async () => {
    await app.browser().context.addInitScript(installFakeSpeech);
    const doc = await PDFDocument.create();
    const font = await doc.embedFont(StandardFonts.Helvetica);
    doc.addPage([PAGE.width, PAGE.height]).drawText('Alpha beta gamma', { x: 72, y: 700, size: 24, font });
    doc.addPage([PAGE.width, PAGE.height]).drawText('Second page words', { x: 72, y: 700, size: 24, font });
    const { page, errors } = await openWorkbenchWithFiles(app, [{ name: 'speak.pdf', buffer: Buffer.from(await doc.save()) }]);
    await page.locator('[data-testid="viewer-host"][data-loaded="true"]').waitFor({ timeout: 30_000 });
    await page.locator('[data-page-index="0"]').waitFor({ timeout: 30_000 });

    type Speech = { boundary(i: number): void; end(): void; texts(): string[]; rates(): number[] };
    const word = () => page.getByTestId('read-aloud-word').getAttribute('data-word').catch(() => null);
    await page.getByTestId('read-aloud-button').click();
    await expect.poll(() => page.evaluate(() => (window as unknown as { __speech: Speech }).__speech.texts()), { timeout: 15_000 }).toEqual(['Alpha beta gamma']);
    for (const [index, expected] of [[0, 'Alpha'], [6, 'beta'], [11, 'gamma']] as const) {
      await page.evaluate((i) => (window as unknown as { __speech: Speech }).__speech.boundary(i), index);
      await expect.poll(word).toBe(expected);
    }
    // Pdf.js hands the line over as one item: the box covers the whole item while the words advance.
    expect(await page.getByTestId('read-aloud-word').getAttribute('data-item')).toBe('Alpha beta gamma');
    await page.evaluate(() => (window as unknown as { __speech: Speech }).__speech.end());
    await expect.poll(() => page.evaluate(() => (window as unknown as { __speech: Speech }).__speech.texts()), { timeout: 15_000 }).toEqual([
      'Alpha beta gamma',
      'Second page words',
    ]);
    await page.evaluate(() => (window as unknown as { __speech: Speech }).__speech.boundary(7));
    await expect.poll(word).toBe('page');
    await expect.poll(() => page.locator('[data-page-index="1"] [data-testid="read-aloud-word"]').count()).toBe(1);

    // The last page ends the reading.
    await page.evaluate(() => (window as unknown as { __speech: Speech }).__speech.end());
    await expect.poll(() => page.getByTestId('read-aloud-button').getAttribute('aria-pressed')).toBe('false');
    expect(await page.getByTestId('read-aloud-word').count()).toBe(0);
    expect(errors).toEqual([]);
    await page.close();
  });

  it('links lead to their page or open only when safe; a script link is blocked', async () => {
    const link = (rect: string, action: string) => `<< /Type /Annot /Subtype /Link /Rect [${rect}] /Border [0 0 0] ${action} >>`;
    const pdf = pdfFromObjects([
      '<< /Type /Catalog /Pages 2 0 R >>',
      '<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>',
      '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 5 0 R /Annots [6 0 R 7 0 R] >>',
      '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 5 0 R >>',
      '<< /Length 0 >>\nstream\n\nendstream',
      link('100 700 300 740', '/Dest [4 0 R /XYZ 0 842 0]'),
      link('100 600 300 640', '/A << /S /URI /URI (javascript:alert(1)) >>'),
    ]);
    const { page, errors } = await openWorkbenchWithFiles(app, [{ name: 'links.pdf', buffer: pdf }]);
    await page.locator('[data-testid="viewer-host"][data-loaded="true"]').waitFor({ timeout: 30_000 });
    const links = page.locator('[data-page-index="0"] [data-testid="viewer-link"]');
    await expect.poll(() => links.count(), { timeout: 15_000 }).toBe(2);
    const warnings: string[] = [];
    page.on('console', (message) => warnings.push(message.text()));
    const popups: string[] = [];
    page.context().on('page', (opened) => popups.push(opened.url()));

    // Hovering the internal link shows its bar with the target page.
    await links.first().hover();
    await page.getByRole('button', { name: 'Page 2' }).waitFor();
    await links.nth(1).click();
    await expect.poll(() => warnings.some((w) => w.startsWith('[LinkLayer] Blocked unsafe URL: javascript:alert(1)'))).toBe(true);
    expect(popups).toEqual([]);
    expect(errors).toEqual([]);
    await page.close();
  });
});
