import JSZip from 'jszip';
import { describe, expect, it, vi } from 'vitest';
import { numberOrFallback, scannerImageSplitTool, splitResults } from './scannerImageSplitTool';

describe('photo splitter', () => {
  it.each([
    ['', 'tolerance', 30],
    ['0', 'border_size', 1],
    ['abc', 'min_area', 10000],
    ['45', 'tolerance', 45],
    ['2.5', 'angle_threshold', 2.5],
  ] as const)('typing %j in %s stores %d', (text, key, stored) => {
    expect(numberOrFallback(text, key)).toBe(stored);
  });

  it('sends the parameters under the server names', () => {
    const config = scannerImageSplitTool.config as { buildFormData: (p: unknown, f: File) => FormData };
    const form = config.buildFormData(scannerImageSplitTool.definition.defaultParameters, new File(['x'], 'album.jpg'));
    expect(Object.fromEntries([...(form as FormData).entries()].filter(([k]) => k !== 'fileInput'))).toEqual({
      angleThreshold: '10',
      tolerance: '30',
      minArea: '10000',
      minContourArea: '500',
      borderSize: '1',
    });
  });

  it('reads a ZIP answer in archive order, and anything else as one PNG named after the input', async () => {
    const zip = new JSZip();
    for (const name of ['album_1.png', 'album_2.png', 'album_3.jpg', 'album_4.png']) zip.file(name, name);
    const files = await splitResults(await zip.generateAsync({ type: 'blob' }), [new File(['x'], 'album.jpg')]);
    expect(files.map((f) => [f.name, f.type])).toEqual([
      ['album_1.png', 'image/png'],
      ['album_2.png', 'image/png'],
      ['album_3.jpg', 'image/jpeg'],
      ['album_4.png', 'image/png'],
    ]);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const single = await splitResults(new Blob([new Uint8Array([0x89, 0x50, 0x4e, 0x47])]), [new File(['x'], 'album.jpg')]);
    expect(single.map((f) => [f.name, f.type])).toEqual([['album.png', 'image/png']]);
    expect(warn).toHaveBeenCalledWith('Failed to extract as ZIP, treating as single file:', expect.anything());
    expect((await splitResults(await new JSZip().generateAsync({ type: 'blob' }), [new File(['x'], '')]))[0].name).toBe('document.png');
  });
});
