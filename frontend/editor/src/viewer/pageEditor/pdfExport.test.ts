import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { PDFDocument } from 'pdf-lib';
import { afterAll, describe, expect, it } from 'vitest';
import { useEngineBinaryServer } from '../../documents/engine/testing/engineBinaryServer';
import { numberedPdf } from '../../documents/engine/testing/fixturePdfs';
import { baseName, exportPages, imageToPdf, isImageName } from './pdfExport';
import type { TrackPage } from './pageTracksModel';

// The export runs the real engine; its output is checked with qpdf and pdftotext.

useEngineBinaryServer();
const dir = mkdtempSync(path.join(tmpdir(), 'page-export-'));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

const src = (fileId: string, n: number, rotation = 0): TrackPage => ({
  kind: 'source',
  id: `${fileId}${n}`,
  sourceFileId: fileId,
  sourcePageNumber: n,
  sourceContentKey: 'k',
  rotation,
  width: 612,
  height: 792,
});

function checkWithTools(bytes: Uint8Array): string[] {
  const file = path.join(dir, `out-${Math.random().toString(36).slice(2)}.pdf`);
  writeFileSync(file, bytes);
  execFileSync('qpdf', ['--check', file], { timeout: 20_000 });
  const text = execFileSync('pdftotext', ['-layout', file, '-'], { timeout: 20_000 }).toString();
  return text.split('\f').slice(0, -1).map((t) => t.trim());
}

describe('page export', () => {
  it('pages from two documents in the given order, rotated, with a blank page of the default size', async () => {
    const sources = new Map([
      ['a', await numberedPdf(3)],
      ['b', await numberedPdf(2)],
    ]);
    const blank: TrackPage = { kind: 'blank', id: 'x', rotation: 0, width: 0, height: 0 };
    const out = await exportPages([src('a', 3), src('b', 2, 90), blank, src('a', 1, 270)], sources);
    expect(checkWithTools(out)).toEqual(['Page 3', 'Page 2', '', 'Page 1']);
    const doc = await PDFDocument.load(out);
    expect(doc.getPages().map((p) => p.getRotation().angle)).toEqual([0, 90, 0, 270]);
    const size = doc.getPage(2).getSize();
    expect([size.width, size.height].map((v) => Math.round(v * 1000) / 1000)).toEqual([595.276, 841.89]);
  });

  it('an image becomes a one-page PDF of its own size that exports like any source', async () => {
    // A 1 × 1 PNG.
    const png = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==', 'base64');
    const single = await imageToPdf(new Blob([png], { type: 'image/png' }));
    const out = await exportPages([src('img', 1, 180)], new Map([['img', single]]));
    checkWithTools(out);
    const doc = await PDFDocument.load(out);
    expect(doc.getPageCount()).toBe(1);
    expect(doc.getPage(0).getSize()).toEqual({ width: 1, height: 1 });
    expect(doc.getPage(0).getRotation().angle).toBe(180);
  });

  it('names the missing source or the page out of range', async () => {
    const sources = new Map([['a', await numberedPdf(1)]]);
    await expect(exportPages([src('b', 1)], sources)).rejects.toThrow('[PDFExport] no source document for page 1 (fileId=b)');
    await expect(exportPages([src('a', 4)], sources)).rejects.toThrow('[PDFExport] page 4 out of range for fileId=a (1 pages)');
  });

  it('names', () => {
    expect(['a.pdf', 'archive.tar.gz', 'README', '.hidden'].map(baseName)).toEqual(['a', 'archive.tar', 'README', '.hidden']);
    expect(['x.PNG', 'x.webp', 'x.pdf', 'png'].map(isImageName)).toEqual([true, true, false, false]);
  });
});
