import { inflateSync } from 'node:zlib';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { Task, type PdfEngine } from '@embedpdf/models';
import { PDFDocument, degrees, rgb } from 'pdf-lib';
import { useEngineBinaryServer } from '../engine/testing/engineBinaryServer';
import { fixtureBytes, pagesPdf } from '../engine/testing/fixturePdfs';
import { engineBinaryUrl } from '../engine/pdfiumModule';
import { generateThumbnailPairWithMetadata, thumbnailPairInLentEngine } from './thumbnailGeneration';
import { generateProcessedFile } from './processedFile';
import { lendIntakeEngine } from './lentEngine';

// Page metadata and first-page thumbnails made in an engine a running viewer lends: the same answer as the page's
// own engine gives, so the intake can skip starting that instance. The lent engine here is the viewer's engine code
// running on this thread (the app runs the same code in a worker).

useEngineBinaryServer();

const pdfFile = (bytes: Uint8Array, name = 'doc.pdf') => new File([bytes as Uint8Array<ArrayBuffer>], name, { type: 'application/pdf' });

/** Width, height and RGBA pixels of a PNG data URL written by the app's own PNG writer (8-bit RGBA, filter 0). */
function pngPixels(url: string): { width: number; height: number; rgba: Uint8Array } {
  const png = Buffer.from(url.slice(url.indexOf(',') + 1), 'base64');
  const width = png.readUInt32BE(16);
  const height = png.readUInt32BE(20);
  const data: Buffer[] = [];
  for (let at = 8; at < png.length; ) {
    const length = png.readUInt32BE(at);
    if (png.toString('latin1', at + 4, at + 8) === 'IDAT') data.push(png.subarray(at + 8, at + 8 + length));
    at += length + 12;
  }
  const raw = inflateSync(Buffer.concat(data));
  const rgba = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; y += 1) rgba.set(raw.subarray(y * (width * 4 + 1) + 1, (y + 1) * (width * 4 + 1)), y * width * 4);
  return { width, height, rgba };
}

/** The mean difference per channel of two images of one size, 0–255. */
function meanDifference(a: Uint8Array, b: Uint8Array): number {
  let sum = 0;
  for (let i = 0; i < a.length; i += 1) sum += Math.abs(a[i] - b[i]);
  return sum / a.length;
}

/** A 200×100 first page with a red bar at its left edge, turned by `turn` degrees or cut by a crop box, and a second page. */
async function firstPagePdf(turn: number, cropped = false): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  const first = doc.addPage([200, 100]);
  first.drawRectangle({ x: 0, y: 0, width: 20, height: 100, color: rgb(1, 0, 0) });
  first.setRotation(degrees(turn));
  if (cropped) first.setCropBox(10, 20, 120, 60);
  doc.addPage([300, 200]);
  return doc.save();
}

let viewerEngine: PdfEngine<Blob>;
/** The viewer's engine as lent: it does not stop during these tests. */
const running = () => ({ engine: viewerEngine, stopped: new Promise<void>(() => undefined) });

beforeAll(async () => {
  const { createPdfiumEngine } = await import('@embedpdf/engines/pdfium-direct-engine');
  viewerEngine = (await createPdfiumEngine(engineBinaryUrl(), { fontFallback: null })) as unknown as PdfEngine<Blob>;
});

afterAll(() => {
  lendIntakeEngine(null);
  viewerEngine?.destroy?.();
});

describe('page metadata and thumbnails in a lent engine', () => {
  it.each([
    ['pages of every rotation', () => pagesPdf()],
    ['a first page turned 90°', () => firstPagePdf(90)],
    ['a first page turned 180°', () => firstPagePdf(180)],
    ['a first page turned 270° with a crop box', () => firstPagePdf(270, true)],
  ])('gives the page engine’s metadata and thumbnails, rotated and not: %s', async (_, make) => {
    const file = pdfFile(await make());
    const lent = await thumbnailPairInLentEngine(file, running());
    const own = await generateThumbnailPairWithMetadata(file);
    expect(lent).not.toBeNull();
    for (const variant of ['rotated', 'unrotated'] as const) {
      const { thumbnail: lentImage, ...lentMeta } = lent![variant];
      const { thumbnail: ownImage, ...ownMeta } = own[variant];
      expect(lentMeta).toEqual(ownMeta);
      const a = pngPixels(lentImage);
      const b = pngPixels(ownImage);
      expect([a.width, a.height]).toEqual([b.width, b.height]);
      expect(meanDifference(a.rgba, b.rgba)).toBeLessThan(8);
    }
  });

  it('reports a locked file as encrypted, and leaves a file it cannot read or a stopped engine to the page engine', async () => {
    const encrypted = { thumbnail: '', pageCount: 1, isEncrypted: true };
    expect(await thumbnailPairInLentEngine(pdfFile(fixtureBytes('user-password.pdf')), running())).toEqual({
      unrotated: encrypted,
      rotated: encrypted,
    });
    expect(await thumbnailPairInLentEngine(pdfFile(new TextEncoder().encode('%PDF-1.7 nothing else')), running())).toBeNull();
    expect(await thumbnailPairInLentEngine(new File(['x'], 'a.txt', { type: 'text/plain' }), running())).toBeNull();

    // A viewer that stops its engine while the intake waits on it (work on a stopped worker never answers): the
    // intake asks again and takes the engine lent then, or the page's own engine when none is.
    const hanging = { openDocumentBuffer: () => new Task() } as unknown as PdfEngine<Blob>;
    const stoppingSoon = () => ({ engine: hanging, stopped: new Promise<void>((resolve) => setTimeout(resolve, 10)) });
    const lenders = [stoppingSoon, running];
    const open = vi.spyOn(viewerEngine, 'openDocumentBuffer');
    lendIntakeEngine(() => (lenders.shift() ?? (() => null))());
    expect((await generateProcessedFile(pdfFile(await pagesPdf())))?.pages.map((p) => p.rotation)).toEqual([0, 90, 0, 270]);
    expect(open).toHaveBeenCalledTimes(1);
    lendIntakeEngine(stoppingSoon);
    const processed = await generateProcessedFile(pdfFile(await pagesPdf()));
    expect(processed?.pages.map((p) => p.rotation)).toEqual([0, 90, 0, 270]);
    expect(processed?.thumbnailUrl).toMatch(/^data:image\/png;base64,/);
    expect(open).toHaveBeenCalledTimes(1);
  });

  it('is what the intake uses while an engine is lent, and closes each document it opened', async () => {
    const close = vi.spyOn(viewerEngine, 'closeDocument');
    const open = vi.spyOn(viewerEngine, 'openDocumentBuffer');
    lendIntakeEngine(running);
    const processed = await generateProcessedFile(pdfFile(await pagesPdf()));
    expect(processed).toMatchObject({ totalPages: 4, thumbnailUrl: expect.stringMatching(/^data:image\/png/) });
    expect(processed!.pages.map((p) => [p.rotation, p.width, p.height])).toEqual([
      [0, 200, 100],
      [90, 100, 200],
      [0, 100, 50],
      [270, 200, 300],
    ]);
    expect(open).toHaveBeenCalledTimes(1);
    expect(close).toHaveBeenCalledTimes(1);
    expect(close.mock.calls[0][0].id).toBe(open.mock.calls[0][0].id);
  });
});
