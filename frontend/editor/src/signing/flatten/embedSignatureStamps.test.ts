import { describe, expect, it } from 'vitest';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { PDFArray, PDFDict, PDFDocument, PDFName, PDFNumber, PDFString } from 'pdf-lib';
import { useEngineBinaryServer } from '../../documents/engine/testing/engineBinaryServer';
import { embedSignatureStamps, pdfRect, placementRect, LOCKED_STAMP_FLAGS } from './embedSignatureStamps';
import { findPlacementImage } from './placementImage';

useEngineBinaryServer();

const RED = 'data:image/png;base64,red';

/** One page with a crop box inside its media box and an unlocked Stamp named "kept". */
async function stampedPdf(): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  const page = doc.addPage([612, 820]);
  page.setCropBox(10, 20, 590, 780);
  const stamp = doc.context.obj({ Type: 'Annot', Subtype: 'Stamp', Rect: [300, 300, 400, 350], F: 4, NM: PDFString.of('kept') });
  page.node.set(PDFName.of('Annots'), doc.context.obj([doc.context.register(stamp)]));
  return doc.save();
}

/** A 4 × 2 opaque red image. */
const decodeRed = async () => ({ rgba: new Uint8ClampedArray(Array.from({ length: 8 }, () => [255, 0, 0, 255]).flat()), width: 4, height: 2 });

async function stampsOf(bytes: Uint8Array) {
  const doc = await PDFDocument.load(bytes);
  const annots = doc.getPage(0).node.lookup(PDFName.of('Annots'), PDFArray);
  return annots.asArray().map((ref) => {
    const a = doc.context.lookup(ref) as PDFDict;
    const rect = (a.lookup(PDFName.of('Rect'), PDFArray).asArray() as PDFNumber[]).map((n) => Math.round(n.asNumber()));
    return { subtype: String(a.get(PDFName.of('Subtype'))), flags: (a.get(PDFName.of('F')) as PDFNumber).asNumber(), rect };
  });
}

describe('placement geometry', () => {
  it.each([
    ['origin and size', { rect: { origin: { x: 5, y: 6 }, size: { width: 70, height: 30 } } }, { x: 5, y: 6, width: 70, height: 30 }],
    ['flat bounds', { bounds: { left: 1, top: 2, width: 3, height: 4 } }, { x: 1, y: 2, width: 3, height: 4 }],
    ['no size and no origin', { position: {} }, { x: 0, y: 0, width: 100, height: 50 }],
  ])('%s', (_name, annotation, expected) => expect(placementRect(annotation)).toEqual(expected));

  it.each([
    [{}, 'Signature position is unavailable'],
    [{ rect: { x: 1, y: 1, width: 0, height: 5 } }, 'Invalid signature size'],
  ])('%j fails', (annotation, message) => expect(() => placementRect(annotation)).toThrow(message));

  it('a placement is measured from the top left of the crop box', () => {
    const box = { left: 10, bottom: 20, right: 600, top: 800 };
    expect(pdfRect(box, { x: 50, y: 100, width: 200, height: 80 })).toEqual({ left: 60, bottom: 620, right: 260, top: 700 });
  });

  it('the image is found in the store first, then depth first in the placement, never in a loop', () => {
    const loop: Record<string, unknown> = {};
    loop.self = loop;
    loop.deep = { list: ['x', { img: RED }] };
    expect(findPlacementImage({ id: 'a', customData: loop }, () => undefined)).toBe(RED);
    expect(findPlacementImage({ id: 'a', imageSrc: RED }, () => 'data:image/png;base64,stored')).toBe('data:image/png;base64,stored');
    expect(findPlacementImage({ id: 'a', contents: 'text' }, () => undefined)).toBeNull();
  });
});

describe('embedding placed signatures', () => {
  it('locks a placement that is already a stamp and draws a new locked stamp for one that is not', async () => {
    const out = await embedSignatureStamps(
      await stampedPdf(),
      [{ pageIndex: 0, annotations: [{ id: 'kept' }, { id: 'new', rect: { origin: { x: 50, y: 100 }, size: { width: 200, height: 80 } }, imageSrc: RED }] }],
      () => undefined,
      decodeRed,
    );
    expect(await stampsOf(out)).toEqual([
      { subtype: '/Stamp', flags: LOCKED_STAMP_FLAGS, rect: [300, 300, 400, 350] },
      { subtype: '/Stamp', flags: LOCKED_STAMP_FLAGS, rect: [60, 620, 260, 700] },
    ]);
    if (!existsSync('/usr/bin/pdftoppm')) return;
    const dir = mkdtempSync(path.join(tmpdir(), 'ludrin-embed-'));
    try {
      const file = path.join(dir, 'out.pdf');
      writeFileSync(file, out);
      expect(spawnSync('qpdf', ['--check', file]).status).toBe(0);
      // 1 pixel per point over the crop box: the stamp's centre (160, 660 in PDF space) is red.
      const ppm = spawnSync('pdftoppm', ['-r', '72', '-singlefile', file]).stdout as Buffer;
      const header = ppm.toString('latin1', 0, 64).match(/^P6\s+(\d+)\s+(\d+)\s+255\s/)!;
      const width = Number(header[1]);
      const at = header[0].length + ((780 - 660) * width + (160 - 10)) * 3;
      expect([ppm[at], ppm[at + 1], ppm[at + 2]]).toEqual([255, 0, 0]);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it.each([
    ['a page outside the document', [{ pageIndex: 3, annotations: [{ id: 'x', imageSrc: RED }] }], 'Signature page is unavailable'],
    ['a placement without an image', [{ pageIndex: 0, annotations: [{ id: 'x', rect: { x: 1, y: 1, width: 5, height: 5 } }] }], 'Signature image is unavailable'],
  ])('%s fails', async (_name, groups, message) => {
    await expect(embedSignatureStamps(await stampedPdf(), groups, () => undefined, decodeRed)).rejects.toThrow(message);
  });
});
