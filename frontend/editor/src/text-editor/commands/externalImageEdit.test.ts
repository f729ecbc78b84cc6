import UPNG from '@pdf-lib/upng';
import { describe, expect, it, vi } from 'vitest';
import { editImageExternally, encodePng } from './externalImageEdit';

// The PNG files are read back with a PNG decoder; the file watching runs on a stand-in saved file.

const pixels = (w: number, h: number): Uint8Array => Uint8Array.from({ length: w * h * 4 }, (_, i) => (i * 37) % 256);

describe('external image edit', () => {
  it.each([
    ['compressed', true],
    ['stored blocks', false],
  ])('writes an 8-bit RGBA PNG (%s) that decodes to the same pixels', async (_label, compress) => {
    const data = pixels(300, 250);
    const png = await encodePng(data, 300, 250, compress);
    const decoded = UPNG.decode(png.slice().buffer);
    expect([decoded.width, decoded.height, decoded.depth, decoded.ctype]).toEqual([300, 250, 8, 6]);
    expect(Buffer.from(new Uint8Array(UPNG.toRGBA8(decoded)[0])).equals(Buffer.from(data))).toBe(true);
  });

  it('hands over each newer version of the saved file, and does nothing when the dialog is cancelled', async () => {
    vi.useFakeTimers();
    try {
      let modified = 1000;
      const written: unknown[] = [];
      const saved = {
        createWritable: async () => ({ write: async (d: unknown) => void written.push(d), close: async () => undefined }),
        getFile: async () => new File(['x'], 'image.png', { lastModified: modified }),
      };
      const picker = vi.fn(async (o: { suggestedName: string; types: { description: string }[] }) => {
        expect(o.suggestedName).toBe('image.png');
        expect(o.types[0].description).toBe('PNG image');
        return saved;
      });
      const seen: number[] = [];
      const edit = (await editImageExternally({ data: pixels(2, 2), width: 2, height: 2 }, (f) => seen.push(f.lastModified), { picker, intervalMs: 10 }))!;
      expect(written).toHaveLength(1);
      await vi.advanceTimersByTimeAsync(250);
      expect(seen).toEqual([]);
      modified = 2000;
      await vi.advanceTimersByTimeAsync(150);
      expect(seen).toEqual([2000]);
      edit.stop();
      modified = 3000;
      await vi.advanceTimersByTimeAsync(500);
      expect(seen).toEqual([2000]);

      const cancelled = vi.fn(async () => {
        throw new DOMException('cancelled', 'AbortError');
      });
      expect(await editImageExternally({ data: pixels(1, 1), width: 1, height: 1 }, () => undefined, { picker: cancelled })).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});
