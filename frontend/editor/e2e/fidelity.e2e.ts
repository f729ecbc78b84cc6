import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import react from '@vitejs/plugin-react';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { launchBrowser, serveTestPage, type Browser, type StaticServer } from './harness';
import { FIDELITY_PAGES, fidelityPdf } from './fidelityPdf';
import { greyFromPng, likeness, pgm, popplerPages, type GreyImage, type Likeness } from './pageCompare';
import { fontSource, viewerFonts } from '../scripts/viewerFonts';

// The pages the viewer and the thumbnails draw, held against poppler's drawing of the same pages at the same size.
// A page drawn in a font of other widths or another style, drawn unrotated, or missing its form fields falls well
// below the similarity floor; two sound renderers differ only in edge smoothing and glyph outlines.

const ZOOM = 1.5;
const DPI = 72 * ZOOM;
/** Mean structural similarity a page must reach against poppler's drawing. */
const SIMILARITY_FLOOR = 0.93;

type Hooked = {
  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  __viewer: any;
  __showDocument: (doc: unknown) => void;
  __pageEngine: typeof import('../src/documents/engine/pdfiumEngine');
};

/** The pages whose drawing does not look like poppler's, with their scores. */
function unlike(scores: Likeness[], drawn: GreyImage[], reference: GreyImage[], label: string): Record<string, Likeness> {
  const out = process.env.FIDELITY_OUT;
  if (out) {
    mkdirSync(out, { recursive: true });
    drawn.forEach((img, i) => {
      writeFileSync(path.join(out, `${label}-${FIDELITY_PAGES[i]}.pgm`), pgm(img));
      writeFileSync(path.join(out, `poppler-${FIDELITY_PAGES[i]}.pgm`), pgm(reference[i]));
    });
    writeFileSync(path.join(out, `${label}-scores.json`), JSON.stringify(scores, null, 1));
  }
  const bad: Record<string, Likeness> = {};
  scores.forEach((s, i) => {
    if (s.ssim < SIMILARITY_FLOOR || Math.abs(s.aspect - s.referenceAspect) > 0.02) bad[FIDELITY_PAGES[i]] = s;
  });
  return bad;
}

describe('pages drawn as poppler draws them', () => {
  const pdf = fidelityPdf();
  let reference: GreyImage[];
  let browser: Browser;
  let server: StaticServer;

  beforeAll(async () => {
    const japanese = fontSource('NotoSansJP-Regular.ttf');
    [reference, server, browser] = await Promise.all([
      popplerPages(pdf, DPI, japanese ? [japanese] : []),
      serveTestPage('viewer-page', { plugins: [react(), viewerFonts()], withPublic: true }),
      launchBrowser(),
    ]);
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });

  describe('in the viewer', () => {
    let page: Page;
    beforeAll(async () => {
      page = await browser.context.newPage();
      await page.setViewportSize({ width: 1000, height: 900 });
      await page.goto(server.url + '/');
      await page.waitForSelector('body[data-ready="true"]');
      await page.evaluate(
        (base64) => (window as unknown as Hooked).__showDocument({ id: 'fidelity', name: 'fidelity.pdf', root: 'fidelity', base64 }),
        pdf.toString('base64'),
      );
      await page.locator('[data-testid="viewer-host"][data-loaded="true"]').waitFor({ timeout: 30_000 });
      await page.locator('[data-page-index="0"]').waitFor({ timeout: 30_000 });
      await page.evaluate((z) => (window as unknown as Hooked).__viewer.zoomActions.requestZoom(z), ZOOM);
      await page.waitForFunction((z) => (window as unknown as Hooked).__viewer.getZoomState().zoomPercent === z * 100, ZOOM, {
        timeout: 10_000,
      });
    });
    afterAll(async () => {
      await page?.close();
    });

    /** Page `index` as the viewer shows it: scrolled to, drawn, and taken from the screen. */
    async function shownPage(index: number): Promise<GreyImage> {
      await page.evaluate((n) => (window as unknown as Hooked).__viewer.scrollActions.scrollToPage(n), index + 1);
      const frame = page.locator(`[data-page-index="${index}"]`);
      await frame.waitFor({ timeout: 10_000 });
      await expect
        .poll(
          () =>
            frame.evaluate((el) => {
              const images = [...el.querySelectorAll('img')];
              return images.length > 0 && images.every((img) => img.complete && img.naturalWidth > 0);
            }),
          { timeout: 15_000, interval: 100 },
        )
        .toBe(true);
      return greyFromPng(page, await frame.screenshot({ animations: 'disabled' }));
    }

    it('draws the standard fonts, rotated pages, a crop box, form fields and Japanese text like poppler', async () => {
      const drawn: GreyImage[] = [];
      for (let i = 0; i < FIDELITY_PAGES.length; i += 1) drawn.push(await shownPage(i));
      expect(unlike(drawn.map((d, i) => likeness(d, reference[i])), drawn, reference, 'viewer')).toEqual({});
    });

    it("turns each page by the user's rotation on top of its own, frame and all", async () => {
      await page.evaluate(() => (window as unknown as Hooked).__viewer.rotationActions.rotateForward());
      // A quarter turn more makes a page turned by 90° look like one turned by 180°, and so on.
      const cases = [
        ['rotate-90', 'rotate-180'],
        ['inherited-180', 'rotate-270'],
      ] as const;
      const scores: Record<string, Likeness> = {};
      try {
        for (const [shown, as] of cases) {
          scores[shown] = likeness(await shownPage(FIDELITY_PAGES.indexOf(shown)), reference[FIDELITY_PAGES.indexOf(as)]);
        }
      } finally {
        await page.evaluate(() => (window as unknown as Hooked).__viewer.rotationActions.rotateBackward());
      }
      for (const s of Object.values(scores)) {
        expect(s.ssim).toBeGreaterThanOrEqual(SIMILARITY_FLOOR);
        expect(s.aspect).toBeCloseTo(s.referenceAspect, 1);
      }
    });
  });

  it('draws every page in thumbnails, form fields and Japanese text included, like poppler', async () => {
    const page = await browser.context.newPage();
    await page.goto(server.url + '/');
    await page.waitForSelector('body[data-ready="true"]');
    const urls = await page.evaluate(
      async ({ base64, count, scale }) => {
        const engine = (window as unknown as Hooked).__pageEngine;
        const doc = await engine.openDocument(Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)));
        try {
          const out: (string | null)[] = [];
          for (let i = 0; i < count; i += 1) out.push(await engine.renderPage(doc, i, scale, { format: 'png' }));
          return out;
        } finally {
          await engine.closeDocumentAsync(doc);
        }
      },
      { base64: pdf.toString('base64'), count: FIDELITY_PAGES.length, scale: ZOOM },
    );
    const drawn: GreyImage[] = [];
    for (const url of urls) drawn.push(await greyFromPng(page, url!));
    expect(unlike(drawn.map((d, i) => likeness(d, reference[i])), drawn, reference, 'thumbnail')).toEqual({});
    await page.close();
  });
});
