import { describe, expect, it } from 'vitest';
import { createInstance, type TFunction } from 'i18next';
import { compressOperationConfig, compressToApiParams, defaultCompressParameters as d, validateCompressParameters, type CompressParameters } from './compressOperation';
import { compressionNotice, compressionSizeSummary } from './compressNotice';

const i18n = createInstance();
await i18n.init({ lng: 'en-US', resources: {}, interpolation: { escapeValue: false } });
const t: TFunction = i18n.t;

const fields = (p: Partial<CompressParameters>) => {
  const form = compressOperationConfig.buildFormData({ ...d, ...p }, new File(['%PDF'], 'a.pdf'));
  return Object.fromEntries([...form.entries()].filter(([k]) => k !== 'fileInput'));
};

describe('compress request', () => {
  it.each<[string, Partial<CompressParameters>, Record<string, string>]>([
    ['defaults', {}, { optimizeLevel: '5', grayscale: 'false', lineArt: 'false', linearize: 'false' }],
    ['target size', { compressionMethod: 'filesize', fileSizeValue: '2.5', fileSizeUnit: 'MB' }, { optimizeLevel: '5', grayscale: 'false', lineArt: 'false', linearize: 'false', expectedOutputSize: '2.5MB' }],
    ['size typed in quality mode is not sent', { fileSizeValue: '300', fileSizeUnit: 'KB' }, { optimizeLevel: '5', grayscale: 'false', lineArt: 'false', linearize: 'false' }],
    ['line art sends its two values', { lineArt: true, compressionLevel: 8, grayscale: true }, { optimizeLevel: '8', grayscale: 'true', lineArt: 'true', linearize: 'false', lineArtThreshold: '50', lineArtEdgeLevel: '3' }],
  ])('%s', (_label, change, expected) => {
    expect(fields(change)).toEqual(expected);
  });

  it('puts the input under "fileInput" and posts to misc/compress-pdf', () => {
    const form = compressOperationConfig.buildFormData(d, new File(['%PDF'], 'a.pdf'));
    expect((form.get('fileInput') as File).name).toBe('a.pdf');
    expect(compressOperationConfig.endpoint).toBe('/api/v1/misc/compress-pdf');
    expect(compressToApiParams(d)).not.toHaveProperty('expectedOutputSize');
  });

  it.each<[Partial<CompressParameters>, boolean]>([
    [{}, true],
    [{ compressionLevel: 0 }, false],
    [{ compressionLevel: 10 }, false],
    [{ compressionLevel: 1 }, true],
    [{ compressionLevel: 9 }, true],
    [{ compressionMethod: 'filesize', fileSizeValue: '  ' }, false],
    [{ compressionMethod: 'filesize', fileSizeValue: '1' }, true],
  ])('valid %j: %s', (change, valid) => expect(validateCompressParameters({ ...d, ...change })).toBe(valid));
});

describe('no-reduction notice', () => {
  const sizes = new Map([['a', 100], ['b', 200], ['c', 300]]);
  it.each<[string, { parentFileId?: string; size: number }[], Partial<CompressParameters>, string | null]>([
    ['all smaller', [{ parentFileId: 'a', size: 50 }], {}, null],
    ['outputs of unknown parents do not count', [{ parentFileId: 'x', size: 500 }, { size: 900 }], {}, null],
    ['one file, level below 9', [{ parentFileId: 'a', size: 100 }], {}, 'Compression at this level made no improvement to this file. Try a higher compression level.'],
    ['one file at level 9', [{ parentFileId: 'a', size: 120 }], { compressionLevel: 9 }, "Compression ran successfully, but this file can't be compressed any further."],
    ['one file by target size', [{ parentFileId: 'a', size: 120 }], { compressionMethod: 'filesize' }, "Compression ran successfully, but this file can't be compressed any further."],
    ['two of three', [{ parentFileId: 'a', size: 100 }, { parentFileId: 'b', size: 10 }, { parentFileId: 'c', size: 301 }], {}, 'Compression at this level made no improvement to 2 of 3 files. Try a higher compression level.'],
    ['one of two at level 9', [{ parentFileId: 'a', size: 100 }, { parentFileId: 'b', size: 10 }], { compressionLevel: 9 }, "Compression ran successfully, but 1 of 2 files can't be compressed any further."],
  ])('%s', (_label, outputs, change, expected) => {
    expect(compressionNotice(sizes, outputs, { ...d, ...change }, t)).toBe(expected);
  });
});

describe('size before and after', () => {
  const sizes = new Map([['a', 2 * 1024 * 1024], ['b', 1024 * 1024]]);
  it.each<[string, { parentFileId?: string; size: number }[], { text: string; reduced: boolean } | null]>([
    ['one file made smaller', [{ parentFileId: 'a', size: 512 * 1024 }], { text: '2 MB → 512 KB (75% smaller)', reduced: true }],
    ['several files are summed', [{ parentFileId: 'a', size: 1024 * 1024 }, { parentFileId: 'b', size: 512 * 1024 }], { text: '3 MB → 1.5 MB (50% smaller)', reduced: true }],
    ['a tiny gain is not rounded to nothing', [{ parentFileId: 'a', size: 2 * 1024 * 1024 - 100 }], { text: '2 MB → 2 MB (1% smaller)', reduced: true }],
    ['a file that grew', [{ parentFileId: 'b', size: 1024 * 1024 + 2048 }], { text: '1 MB → 1 MB', reduced: false }],
    ['no counted output', [{ parentFileId: 'x', size: 10 }], null],
  ])('%s', (_label, outputs, expected) => {
    expect(compressionSizeSummary(sizes, outputs, t)).toEqual(expected);
  });
});
