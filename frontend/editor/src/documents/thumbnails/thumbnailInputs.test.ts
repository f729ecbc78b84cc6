import { afterEach, describe, expect, it, vi } from 'vitest';
import { fitWithin, imageDimensions, readImageHeader } from './imageThumbnail';
import { readFileBytes } from './fileBytesCache';
import { ThumbnailRequestQueue } from './thumbnailRequests';
import type { ThumbnailService } from './thumbnailService';

// Image headers, the shared read cache and the batching of page thumbnail requests.

function bytes(...parts: (number[] | string)[]): Uint8Array {
  return new Uint8Array(parts.flatMap((p) => (typeof p === 'string' ? [...p].map((c) => c.charCodeAt(0)) : p)));
}
const be16 = (v: number) => [v >> 8, v & 255];
const le16 = (v: number) => [v & 255, v >> 8];
const le32 = (v: number) => [v & 255, (v >> 8) & 255, (v >> 16) & 255, (v >>> 24) & 255];

/** A JPEG header with an EXIF orientation (either byte order), a few padding segments, then SOF0. */
function jpeg(width: number, height: number, orientation?: number, littleEndian = true, padding = 0): Uint8Array {
  const parts: number[][] = [[0xff, 0xd8]];
  if (orientation !== undefined) {
    const r16 = littleEndian ? le16 : be16;
    const r32 = littleEndian ? le32 : (v: number) => le32(v).reverse();
    const tiff = [...(littleEndian ? [0x49, 0x49] : [0x4d, 0x4d]), ...r16(42), ...r32(8), ...r16(1), ...r16(274), ...r16(3), ...r32(1), ...r16(orientation), 0, 0, ...r32(0)];
    const app1 = [...'Exif'].map((c) => c.charCodeAt(0)).concat([0, 0], tiff);
    parts.push([0xff, 0xe1, ...be16(app1.length + 2), ...app1]);
  }
  for (let i = 0; i < padding; i += 1) parts.push([0xff, 0xfe, ...be16(65535), ...new Array(65533).fill(0x20)]);
  parts.push([0xff, 0xff, 0xc0, ...be16(17), 8, ...be16(height), ...be16(width), 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1]);
  return new Uint8Array(parts.flat());
}

describe('image headers', () => {
  it.each([
    ['PNG', bytes([137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13], 'IHDR', [0, 0, 0x0b, 0xb8, 0, 0, 0x03, 0xe8]), 3000, 1000],
    ['GIF', bytes('GIF89a', le16(640), le16(480)), 640, 480],
    ['BMP, bottom-up and top-down', bytes('BM', new Array(16).fill(0), le32(300), le32(-200 >>> 0)), 300, 200],
    ['WebP VP8X', bytes('RIFF', le32(0), 'WEBPVP8X', le32(10), [0, 0, 0, 0], [0x3f, 0x1f, 0], [0xff, 0x0f, 0]), 8000, 4096],
    ['WebP VP8', bytes('RIFF', le32(0), 'WEBPVP8 ', le32(10), [0, 0, 0, 0x9d, 0x01, 0x2a], le16(0xc000 | 800), le16(600)), 800, 600],
    ['WebP VP8L', bytes('RIFF', le32(0), 'WEBPVP8L', le32(10), [0x2f], le32((99 | (49 << 14)) >>> 0)), 100, 50],
    ['JPEG', jpeg(1024, 768), 1024, 768],
  ])('reads the size of a %s', (_kind, header, width, height) => {
    expect(readImageHeader(header)).toMatchObject({ width, height });
  });

  it('takes EXIF orientation into account in both byte orders and reads further for late frames', async () => {
    const file = (b: Uint8Array) => new File([b as Uint8Array<ArrayBuffer>], 'x.jpg', { type: 'image/jpeg' });
    expect(await imageDimensions(file(jpeg(4000, 3000, 6, true)))).toEqual({ width: 3000, height: 4000 });
    expect(await imageDimensions(file(jpeg(4000, 3000, 8, false)))).toEqual({ width: 3000, height: 4000 });
    expect(await imageDimensions(file(jpeg(4000, 3000, 3, false)))).toEqual({ width: 4000, height: 3000 });
    // The frame header lies beyond the first 256 KiB.
    expect(await imageDimensions(file(jpeg(10, 20, undefined, true, 5)))).toEqual({ width: 10, height: 20 });
    await expect(imageDimensions(file(bytes('not an image at all')))).rejects.toThrow('image dimensions unavailable');
    expect(fitWithin(3000, 1000, 320)).toEqual({ width: 320, height: 107 });
    expect(fitWithin(3000, 4000, 320)).toEqual({ width: 240, height: 320 });
    expect(fitWithin(100, 50, 320)).toEqual({ width: 100, height: 50 });
    expect(fitWithin(10000, 1, 320)).toEqual({ width: 320, height: 1 });
  });
});

describe('read cache of file bytes', () => {
  it('reads a file once while a read is under way, and shares bytes by content key', async () => {
    const file = new File(['abc'], 'a.pdf', { type: 'application/pdf', lastModified: 5 });
    const spy = vi.spyOn(file, 'arrayBuffer');
    const [first, second] = await Promise.all([readFileBytes(file), readFileBytes(file)]);
    expect(spy).toHaveBeenCalledTimes(1);
    expect(second).toBe(first);
    const twin = new File(['abc'], 'a.pdf', { type: 'application/pdf', lastModified: 5 });
    const twinSpy = vi.spyOn(twin, 'arrayBuffer');
    expect(await readFileBytes(twin)).toBe(first);
    expect(twinSpy).not.toHaveBeenCalled();
  });

  it('forgets failed reads', async () => {
    const file = new File(['xyz'], 'b.pdf', { type: 'application/pdf', lastModified: 9 });
    vi.spyOn(file, 'arrayBuffer').mockRejectedValueOnce(new Error('gone'));
    await expect(readFileBytes(file)).rejects.toThrow('gone');
    expect(new TextDecoder().decode(await readFileBytes(file))).toBe('xyz');
  });
});

describe('page thumbnail requests', () => {
  afterEach(() => vi.useRealTimers());

  function fakeService() {
    const cache = new Map<string, string>();
    const generateThumbnails = vi.fn(async (_key: string, _bytes: ArrayBuffer, pages: number[], _options?: object) =>
      pages.map((pageNumber) => (pageNumber === 13 ? { pageNumber, thumbnail: '', success: false } : { pageNumber, thumbnail: `img-${pageNumber}`, success: true })),
    );
    const service = {
      generateThumbnails,
      getThumbnailFromCache: (k: string) => cache.get(k) ?? null,
      addThumbnailToCache: (k: string, v: string) => void cache.set(k, v),
      destroy: vi.fn(() => cache.clear()),
    };
    return { service: service as unknown as ThumbnailService, generateThumbnails, cache, destroy: service.destroy };
  }

  it('batches the first pages after 10 ms, later pages after 50 ms, and answers from the cache', async () => {
    vi.useFakeTimers();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { service, generateThumbnails } = fakeService();
    const queue = new ThumbnailRequestQueue(service);
    const file = new File(['%PDF'], 'c.pdf', { type: 'application/pdf' });
    const early = [5, 3, 1, 2, 4].map((n) => queue.requestThumbnail(`c-${n}`, file, n));
    expect(queue.requestThumbnail('c-3', file, 3)).toBe(early[1]);
    await vi.advanceTimersByTimeAsync(9);
    expect(generateThumbnails).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(2);
    expect(await Promise.all(early)).toEqual(['img-5', 'img-3', 'img-1', 'img-2', 'img-4']);
    expect(generateThumbnails).toHaveBeenCalledTimes(1);
    expect(generateThumbnails.mock.calls[0][2]).toEqual([1, 2, 3, 4, 5]);
    expect(generateThumbnails.mock.calls[0][3]).toEqual({ scale: 1, quality: 0.8 });

    const late = queue.requestThumbnail('c-40', file, 40);
    const missing = queue.requestThumbnail('c-13', file, 13);
    await vi.advanceTimersByTimeAsync(49);
    expect(generateThumbnails).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(2);
    expect(await late).toBe('img-40');
    expect(await missing).toBeNull();
    expect(console.warn).toHaveBeenCalledWith('No result for page 13');

    expect(await queue.requestThumbnail('c-3', file, 3)).toBe('img-3');
    expect(generateThumbnails).toHaveBeenCalledTimes(2);
  });

  it('fails the requests of a failed batch and drops queued requests when destroyed', async () => {
    vi.useFakeTimers();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { service, generateThumbnails, destroy } = fakeService();
    generateThumbnails.mockRejectedValueOnce(new Error('engine down'));
    const queue = new ThumbnailRequestQueue(service);
    const file = new File(['%PDF'], 'd.pdf', { type: 'application/pdf' });
    const failing = queue.requestThumbnail('d-1', file, 1);
    const caught = failing.catch((e: Error) => e.message);
    await vi.advanceTimersByTimeAsync(11);
    expect(await caught).toBe('engine down');
    expect(console.warn).toHaveBeenCalledWith('Batch thumbnail generation failed for 1 pages:', expect.any(Error));

    const dropped = queue.requestThumbnail('d-2', file, 2);
    queue.destroy();
    expect(await dropped).toBeNull();
    expect(destroy).toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(100);
    expect(generateThumbnails).toHaveBeenCalledTimes(1);
  });
});
