import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { launchBrowser, serveStatic, type Browser, type StaticServer } from './harness';
import { buildEnginePage, putFixture, textPdf } from './enginePage';

// What the test page exposes on window.engineTest.
type EngineTest = {
  engine: typeof import('../src/documents/engine/pdfiumEngine');
  getEngine: typeof import('../src/documents/engine/pdfiumModule').getEngine;
  pdfDocumentService: typeof import('../src/documents/engine/pdfDocumentService').pdfDocumentService;
  thumbnails: typeof import('../src/documents/thumbnails');
  loadFile(url: string, name: string): Promise<File>;
  imageSize(url: string): Promise<[number, number]>;
  drawFirstPage(file: File): Promise<string>;
};
declare const window: Window & { engineTest: EngineTest };

describe('PDF engine and thumbnails in Chromium', () => {
  let page: { remove(): Promise<void>; outDir: string };
  let server: StaticServer;
  let browser: Browser;
  const warnings: string[] = [];

  beforeAll(async () => {
    page = await buildEnginePage();
    await putFixture(page.outDir, 'long.pdf', await textPdf(300));
    server = await serveStatic(page.outDir);
    browser = await launchBrowser();
  });

  afterAll(async () => {
    await browser?.close();
    await server?.close();
    await page?.remove();
  });

  async function openPage(): Promise<Page> {
    const p = await browser.context.newPage();
    p.on('console', (m) => {
      if (m.type() === 'warning' || m.type() === 'error') warnings.push(m.text());
    });
    await p.goto(server.url + '/index.html');
    await p.waitForSelector('body[data-ready="true"]', { state: 'attached' });
    return p;
  }

  it('renders page thumbnails of a 300-page PDF on demand, only the pages asked for', async () => {
    const p = await openPage();
    const result = await p.evaluate(async () => {
      const { thumbnails, loadFile, imageSize } = window.engineTest;
      const file = await loadFile('./fixtures/long.pdf', 'long.pdf');
      const queue = new thumbnails.ThumbnailRequestQueue();
      const first = await Promise.all([1, 2, 3, 4, 5].map((n) => queue.requestThumbnail(`long-${n}`, file, n)));
      const later = await Promise.all([250, 300].map((n) => queue.requestThumbnail(`long-${n}`, file, n)));
      const beyond = await queue.requestThumbnail('long-301', file, 301);
      const sizes = await Promise.all([...first, ...later].map((u) => imageSize(u!)));
      const cached = thumbnails.thumbnailService.getCacheStats().size;
      const meta = await thumbnails.generateThumbnailWithMetadata(file);
      queue.destroy();
      return {
        kinds: [...first, ...later].map((u) => u!.slice(0, 23)),
        sizes,
        beyond,
        cached,
        pageCount: meta.pageCount,
        dims: meta.pageDimensions!.length,
      };
    });
    expect(result.kinds.every((k) => k === 'data:image/jpeg;base64,')).toBe(true);
    expect(result.sizes).toEqual(new Array(7).fill([612, 792]));
    expect(result.beyond).toBeNull();
    expect(result.cached).toBe(7);
    expect(result).toMatchObject({ pageCount: 300, dims: 300 });
    await p.close();
  });

  it('renders all 300 small thumbnails in one pass and draws a first page', async () => {
    const p = await openPage();
    const result = await p.evaluate(async () => {
      const { thumbnails, loadFile, imageSize, drawFirstPage } = window.engineTest;
      const file = await loadFile('./fixtures/long.pdf', 'long.pdf');
      const bytes = await file.arrayBuffer();
      const pages = Array.from({ length: 300 }, (_, i) => i + 1);
      let steps = 0;
      const all = await thumbnails.thumbnailService.generateThumbnails('long', bytes, pages, { scale: 120 / 792 }, () => {
        steps += 1;
      });
      const first = await drawFirstPage(file);
      return {
        ok: all.filter((r) => r.success).length,
        steps,
        size: await imageSize(all[299].thumbnail),
        firstSize: await imageSize(first),
      };
    });
    expect(result).toEqual({ ok: 300, steps: 100, size: [93, 120], firstSize: [612, 792] });
    await p.close();
  });

  it('makes image thumbnails from the header size: wide PNG, and JPEG turned by its EXIF orientation', async () => {
    const p = await openPage();
    const sizes = await p.evaluate(async () => {
      const { thumbnails, imageSize } = window.engineTest;
      const encode = async (w: number, h: number, type: string) => {
        const canvas = new OffscreenCanvas(w, h);
        const ctx = canvas.getContext('2d')!;
        ctx.fillStyle = '#c00';
        ctx.fillRect(0, 0, w / 2, h);
        return new Uint8Array(await (await canvas.convertToBlob({ type })).arrayBuffer());
      };
      const png = await encode(3000, 1000, 'image/png');
      const jpeg = await encode(400, 300, 'image/jpeg');
      // An APP1 segment with EXIF orientation 6 (big-endian), right after the start marker.
      const tiff = [0x4d, 0x4d, 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0];
      const app1 = [0xff, 0xe1, 0, 2 + 6 + tiff.length, 0x45, 0x78, 0x69, 0x66, 0, 0, ...tiff];
      const turned = new Uint8Array([0xff, 0xd8, ...app1, ...jpeg.subarray(2)]);
      const thumb = (bytes: Uint8Array, type: string) => thumbnails.generateThumbnailForFile(new File([bytes as BlobPart], 'img', { type }));
      return [await imageSize(await thumb(png, 'image/png')), await imageSize(await thumb(turned, 'image/jpeg'))];
    });
    expect(sizes).toEqual([
      [320, 107],
      [240, 320],
    ]);
    await p.close();
  });

  it('compiles the engine binary once, also across a reset, by streaming', async () => {
    const p = await openPage();
    const before = server.requests.filter((r) => r.endsWith('.wasm')).length;
    const counts = await p.evaluate(async () => {
      const { engine, getEngine } = window.engineTest;
      const a = await getEngine();
      engine.resetEngine();
      const b = await getEngine();
      const bytes = new Uint8Array(await (await fetch('./fixtures/long.pdf')).arrayBuffer());
      const doc = await engine.openDocument(bytes);
      const count = await engine.getPageCount(doc);
      engine.closeDocument(b, doc);
      return { fresh: a !== b, count };
    });
    expect(counts).toEqual({ fresh: true, count: 300 });
    expect(server.requests.filter((r) => r.endsWith('.wasm')).length - before).toBe(1);
    expect(warnings.filter((w) => w.includes('WASM'))).toEqual([]);
    await p.close();
  });

  it('opens documents with the browser PDF parser using only our own worker, fonts and maps', async () => {
    const p = await openPage();
    const result = await p.evaluate(async () => {
      const { pdfDocumentService } = window.engineTest;
      const bytes = new Uint8Array(await (await fetch('./fixtures/long.pdf')).arrayBuffer());
      const doc = await pdfDocumentService.createDocument(bytes);
      const pdfPage = await doc.getPage(1);
      const viewport = pdfPage.getViewport({ scale: 0.5 });
      const canvas = document.createElement('canvas');
      canvas.width = viewport.width;
      canvas.height = viewport.height;
      await pdfPage.render({ canvas, viewport }).promise;
      const text = await pdfPage.getTextContent();
      const pixels = canvas.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height).data;
      let dark = 0;
      for (let i = 0; i < pixels.length; i += 4) if (pixels[i] < 128 && pixels[i + 3] > 0) dark += 1;
      const pages = doc.numPages;
      await pdfDocumentService.destroyDocument(doc);
      return { pages, dark, first: 'str' in text.items[0] ? text.items[0].str : '' };
    });
    expect(result.pages).toBe(300);
    expect(result.first).toBe('Chapter 1');
    expect(result.dark).toBeGreaterThan(500);
    expect(server.requests.some((r) => r.includes('pdf.worker'))).toBe(true);
    expect(server.requests.some((r) => r.startsWith('/pdfjs/standard_fonts/'))).toBe(true);
    expect(browser.offline).toEqual([]);
    await p.close();
  });
});
