import { describe, expect, it, vi } from 'vitest';
import { useEngineBinaryServer } from '../engine/testing/engineBinaryServer';
import { fixtureBytes, numberedPdf, pagesPdf } from '../engine/testing/fixturePdfs';
import {
  LARGE_PDF_PARSE_LIMIT,
  calculateScaleFromFileSize,
  containsEncryptMarker,
  generateThumbnailForFile,
  generateThumbnailPairWithMetadata,
  generateThumbnailWithMetadata,
} from './thumbnailGeneration';
import { generateProcessedFile } from './processedFile';
import { ThumbnailService } from './thumbnailService';

// Thumbnails and page metadata on the real engine.

useEngineBinaryServer();

const MiB = 1024 * 1024;
const pdfFile = (bytes: Uint8Array, name = 'doc.pdf') => new File([bytes as Uint8Array<ArrayBuffer>], name, { type: 'application/pdf' });

/**
 * A file of any size that exists only as the ranges read from it: `head` at the start, `tail` at the
 * end, zeros between. Records every range read.
 */
function sparseFile(size: number, head: Uint8Array, tail = new Uint8Array(0)) {
  const reads: [number, number][] = [];
  const make = (start: number, end: number): Blob => {
    const out = new Uint8Array(end - start);
    out.set(head.subarray(start, Math.min(end, head.length)));
    const tailStart = size - tail.length;
    for (let i = Math.max(start, tailStart); i < end; i += 1) out[i - start] = tail[i - tailStart];
    return new Blob([out]);
  };
  const file = {
    name: 'big.pdf',
    type: 'application/pdf',
    size,
    lastModified: 1,
    slice(start = 0, end = size) {
      reads.push([start, end]);
      return make(start, Math.min(end, size));
    },
    arrayBuffer() {
      reads.push([0, size]);
      throw new Error('the whole file must not be read');
    },
  };
  return { file: file as unknown as File, reads };
}

describe('thumbnail rules', () => {
  it('scales by file size and finds encryption markers on a word boundary', () => {
    expect([0, 10 * MiB - 1, 10 * MiB, 49 * MiB, 50 * MiB, 199 * MiB, 200 * MiB, 499 * MiB, 500 * MiB].map(calculateScaleFromFileSize)).toEqual([
      1, 1, 0.8, 0.8, 0.6, 0.6, 0.4, 0.4, 0.3,
    ]);
    const enc = (s: string) => new TextEncoder().encode(s);
    expect(
      ['/Encrypt 5 0 R', 'x/Encrypt', '<</Encrypt<<', '/EncryptMetadata true', '/Encrypted', '/encrypt 1', 'Encrypt'].map((s) =>
        containsEncryptMarker(enc(s)),
      ),
    ).toEqual([true, true, true, false, false, false, false]);
  });
});

describe('first-page thumbnails and page metadata', () => {
  it('renders page 1 and collects every page’s rotation and size', async () => {
    const file = pdfFile(await pagesPdf());
    const rotated = await generateThumbnailWithMetadata(file);
    expect(rotated).toMatchObject({
      pageCount: 4,
      pageRotations: [0, 90, 0, 270],
      pageDimensions: [
        { width: 200, height: 100 },
        { width: 100, height: 200 },
        { width: 100, height: 50 },
        { width: 200, height: 300 },
      ],
    });
    expect(rotated.thumbnail).toMatch(/^data:image\/png;base64,/);
    expect(await generateThumbnailForFile(file)).toMatch(/^data:image\/png;base64,/);

    const processed = await generateProcessedFile(file);
    expect(processed).toMatchObject({ totalPages: 4, thumbnailUrl: expect.stringMatching(/^data:image\/png/) });
    expect(processed!.pages.map((p) => [p.pageNumber, p.rotation, p.width, p.height, Boolean(p.thumbnail)])).toEqual([
      [1, 0, 200, 100, true],
      [2, 90, 100, 200, false],
      [3, 0, 100, 50, false],
      [4, 270, 200, 300, false],
    ]);
  });

  it('reports encrypted PDFs without asking for a password, and failures with an empty thumbnail', async () => {
    const locked = pdfFile(fixtureBytes('user-password.pdf'));
    const encrypted = { thumbnail: '', pageCount: 1, isEncrypted: true };
    expect(await generateThumbnailWithMetadata(locked)).toEqual(encrypted);
    expect(await generateThumbnailPairWithMetadata(locked)).toEqual({ unrotated: encrypted, rotated: encrypted });
    expect(await generateThumbnailForFile(locked)).toBe('');
    expect(await generateProcessedFile(locked)).toMatchObject({ totalPages: 1, isEncrypted: true });

    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const broken = pdfFile(new TextEncoder().encode('%PDF-1.7 nothing else'), 'broken.pdf');
    expect(await generateThumbnailWithMetadata(broken)).toEqual({ thumbnail: '', pageCount: 1 });
    expect(await generateThumbnailPairWithMetadata(broken)).toEqual({
      unrotated: { thumbnail: '', pageCount: 0 },
      rotated: { thumbnail: '', pageCount: 0 },
    });
    expect(await generateThumbnailForFile(broken)).toBe('');
    expect(await generateProcessedFile(broken)).toBeUndefined();
    expect(warn).toHaveBeenCalledWith('Thumbnail generation failed for broken.pdf:', expect.anything());
  });

  it('never hands a whole image out as its thumbnail when scaling fails', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const png = new Uint8Array(64);
    png.set([137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 73, 72, 68, 82, 0, 0, 0x0b, 0xb8, 0, 0, 0x03, 0xe8]);
    // No image decoder here: scaling fails.
    expect(await generateThumbnailForFile(new File([png], 'photo.png', { type: 'image/png' }))).toBe('');
    expect(warn).toHaveBeenCalledWith('Image thumbnail generation failed for photo.png:', expect.anything());
    expect(await generateThumbnailForFile(new File(['hello'], 'a.txt', { type: 'text/plain' }))).toBe('');
  });

  it('never parses a large PDF in full: page 1 from its first 2 MiB, encryption from markers', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const size = 150 * MiB;
    expect(size).toBeGreaterThan(LARGE_PDF_PARSE_LIMIT);

    const untouched = sparseFile(size, await pagesPdf());
    expect(await generateThumbnailForFile(untouched.file)).toBe('');
    expect(untouched.reads).toEqual([]);

    const tail = new TextEncoder().encode('trailer\n<< /Size 9 /Encrypt 7 0 R >>\n%%EOF\n');
    const locked = sparseFile(size, new Uint8Array(0), tail);
    const encrypted = { thumbnail: '', pageCount: 1, isEncrypted: true };
    expect(await generateThumbnailPairWithMetadata(locked.file)).toEqual({ unrotated: encrypted, rotated: encrypted });
    expect(await generateThumbnailWithMetadata(locked.file)).toEqual(encrypted);
    expect(locked.reads.every(([start, end]) => start >= size - 64 * 1024 && end === size)).toBe(true);

    // The document's objects lie beyond the first 2 MiB: nothing to render from the head.
    const headless = sparseFile(size, new TextEncoder().encode('%PDF-1.7\n'));
    expect(await generateThumbnailPairWithMetadata(headless.file)).toEqual({
      unrotated: { thumbnail: '', pageCount: 0 },
      rotated: { thumbnail: '', pageCount: 0 },
    });
    expect(headless.reads.every(([start, end]) => end - start <= 2 * MiB)).toBe(true);
    expect(warn).toHaveBeenCalledWith('Thumbnail generation failed for big.pdf:', expect.anything());

    // A complete document in the head is rendered from it, without the other pages' metadata.
    const whole = sparseFile(size, await pagesPdf());
    const pair = await generateThumbnailPairWithMetadata(whole.file);
    expect(pair.rotated).toMatchObject({ pageCount: 4, pageRotations: [0], thumbnail: expect.stringMatching(/^data:image\/png/) });
  });
});

describe('thumbnailService', () => {
  it('checks its arguments', async () => {
    const service = new ThumbnailService();
    const bytes = await pagesPdf();
    await expect(service.generateThumbnails('', bytes, [1])).rejects.toThrow('generateThumbnails: fileId must be a non-empty string');
    await expect(service.generateThumbnails('k', new Uint8Array(0), [1])).rejects.toThrow('generateThumbnails: pdfArrayBuffer must not be empty');
    await expect(service.generateThumbnails('k', bytes, [])).rejects.toThrow('generateThumbnails: pageNumbers must not be empty');
  });

  it('renders the asked pages in order in steps of three, reports progress and closes the document', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const service = new ThumbnailService();
    const bytes = await numberedPdf(7);
    const progress: [number, number, number[]][] = [];
    const results = await service.generateThumbnails('seven', bytes, [5, 1, 9, 2, 7], { scale: 0.1 }, (p) =>
      progress.push([p.completed, p.total, p.thumbnails.map((t) => t.pageNumber)]),
    );
    expect(results.map((r) => [r.pageNumber, r.success])).toEqual([
      [5, true],
      [1, true],
      [9, false],
      [2, true],
      [7, true],
    ]);
    expect(results[2]).toMatchObject({ thumbnail: '', error: 'PDFium: failed to render page 8' });
    expect(results[0].thumbnail).toMatch(/^data:image\/(jpeg|png);base64,/);
    expect(progress).toEqual([
      [3, 5, [5, 1]],
      [5, 5, [2, 7]],
    ]);
    expect(error).toHaveBeenCalledWith('Failed to generate thumbnail for page 9:', expect.any(Error));
    expect(service.openDocumentCount()).toBe(0);
  });

  it('keeps its image cache within its size, evicting the least recently used', () => {
    const service = new ThumbnailService(100); // 50 characters
    service.addThumbnailToCache('a', 'x'.repeat(20));
    service.addThumbnailToCache('b', 'y'.repeat(20));
    expect(service.getThumbnailFromCache('a')).not.toBeNull(); // a is now newer than b
    service.addThumbnailToCache('c', 'z'.repeat(20));
    expect([service.getThumbnailFromCache('a'), service.getThumbnailFromCache('b'), service.getThumbnailFromCache('c')].map(Boolean)).toEqual([
      true,
      false,
      true,
    ]);
    expect(service.getCacheStats()).toEqual({ size: 2, sizeBytes: 80, maxSizeBytes: 100 });
    service.destroy();
    expect(service.getCacheStats().size).toBe(0);
  });
});
