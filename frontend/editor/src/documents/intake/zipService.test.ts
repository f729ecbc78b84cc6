import { describe, expect, it, vi } from 'vitest';
import JSZip from 'jszip';
import { deflateRawSync } from 'node:zlib';
import {
  DEFAULT_ZIP_LIMITS,
  ZipService,
  formatFileSize,
  isZipResponse,
  safeEntryPath,
  sanitizeFilename,
  zipService,
} from './zipService';
import { text, tinyPdf, zipFile } from '../testing/craftZip';

const KiB = 1024;
const small = new ZipService({ maxEntryBytes: 64 * KiB, maxTotalBytes: 160 * KiB });
const zeros = (n: number) => new Uint8Array(n);

describe('archive limits', () => {
  it('refuses an archive larger than the total limit before opening it', async () => {
    const big = new File([zeros(200 * KiB)], 'big.zip', { type: 'application/zip' });
    const open = vi.spyOn(JSZip, 'loadAsync');
    expect((await small.validateZipFile(big)).errors).toEqual(['ZIP file too large: 200 KB (max: 160 KB)']);
    expect((await small.extractAllFiles(big)).errors).toEqual(['ZIP file too large: 200 KB (max: 160 KB)']);
    expect(open).not.toHaveBeenCalled();
  });

  it('validates by stated sizes: an oversized entry, and the total error only when the sum is too large', async () => {
    const one = await small.validateZipFile(zipFile([{ name: 'a.pdf', data: tinyPdf(), claimedSize: 100 * KiB }]));
    expect(one.isValid).toBe(false);
    expect(one.errors).toEqual(['File "a.pdf" too large: 100 KB (max: 64 KB)']);
    const two = await small.validateZipFile(
      zipFile([
        { name: 'a.pdf', data: tinyPdf(), claimedSize: 100 * KiB },
        { name: 'b.pdf', data: tinyPdf(), claimedSize: 100 * KiB },
      ]),
    );
    expect(two.errors).toHaveLength(3);
    expect(two.errors[2]).toBe('Total uncompressed size too large: 200 KB (max: 160 KB)');
    const empty = await small.validateZipFile(zipFile([{ name: 'folder/', data: zeros(0), stored: true }]));
    expect(empty.errors).toEqual(['ZIP file does not contain any files']);
  });

  it('counts the real inflated bytes of an entry whose headers claim it is tiny', async () => {
    // Headers say 10 bytes; the entry inflates to 100 KiB (above the 64 KiB entry limit).
    const liar = zipFile([
      { name: 'ok.pdf', data: tinyPdf() },
      { name: 'liar.pdf', data: zeros(100 * KiB), claimedSize: 10 },
    ]);
    expect((await small.validateZipFile(liar)).isValid).toBe(true);
    for (const result of [await small.extractAllFiles(liar), await small.extractPdfFiles(liar)]) {
      expect(result.extractedFiles.map((f) => f.name)).toEqual(['ok.pdf']);
      expect(result.errors).toEqual([expect.stringMatching(/^File "liar.pdf" too large: .* \(max: 64 KB\)$/)]);
    }
  });

  it('stops the whole extraction when the real running total passes the limit (ratio bomb)', async () => {
    // Three entries that each stay under the entry limit but together pass the total; each deflates ~1000:1.
    const entries = ['a', 'b', 'c'].map((n) => ({ name: `${n}.bin`, data: zeros(60 * KiB) }));
    const bomb = zipFile(entries);
    expect(bomb.size).toBeLessThan(2 * KiB);
    const result = await small.extractAllFiles(bomb);
    expect(result.success).toBe(false);
    expect(result.extractedFiles).toEqual([]);
    expect(result.errors).toEqual([expect.stringMatching(/^Total uncompressed size too large: .* \(max: 160 KB\)$/)]);
    // The same bomb whose headers understate every entry runs into the same wall; the lying entries are reported.
    const lying = await small.extractAllFiles(zipFile(entries.map((e) => ({ ...e, claimedSize: 100 }))));
    expect(lying.extractedFiles).toEqual([]);
    expect(lying.errors).toEqual([
      'File "a.bin" is damaged: its contents do not match the size the archive states',
      'File "b.bin" is damaged: its contents do not match the size the archive states',
      expect.stringMatching(/^Total uncompressed size too large/),
    ]);
  });

  it('stops inflating an entry at the real 100 MiB limit even when the archive claims 1 KiB', async () => {
    const size = DEFAULT_ZIP_LIMITS.maxEntryBytes + 1024 * KiB;
    const file = zipFile([{ name: 'bomb.pdf', data: zeros(0), deflated: deflateRawSync(zeros(size)), claimedSize: 1024 }]);
    expect(file.size).toBeLessThan(200 * KiB);
    const result = await zipService.extractAllFiles(file);
    expect(result.extractedCount).toBe(0);
    expect(result.errors).toEqual([expect.stringMatching(/^File "bomb.pdf" too large: .* \(max: 100 MB\)$/)]);
  }, 90_000);
});

describe('entry names', () => {
  it.each([
    ['a/b c?.pdf', 'b_c_.pdf'],
    ['x<>:"|*.pdf', 'x_.pdf'],
    ['..', 'file'],
    ['dir/', 'file'],
    ['ev\u0000il.pdf', 'evil.pdf'],
  ])('sanitizeFilename(%j) is %j', (input, expected) => {
    expect(sanitizeFilename(input)).toBe(expected);
  });

  it.each([
    ['../../etc/passwd', 'etc/passwd'],
    ['/abs/x.pdf', 'abs/x.pdf'],
    ['C:\\Users\\x\\..\\y.pdf', 'Users/x/y.pdf'],
    ['a/./b\u0000.pdf', 'a/b.pdf'],
    ['../', ''],
  ])('safeEntryPath(%j) is %j', (input, expected) => {
    expect(safeEntryPath(input)).toBe(expected);
  });

  it('never names an extracted file outside the archive folder', async () => {
    const archive = zipFile([
      { name: '../../escape.pdf', data: tinyPdf() },
      { name: '..\\win.txt', data: text('w') },
      { name: '/root.json', data: text('{}') },
    ]);
    const result = await zipService.extractAllFiles(archive);
    expect(result.extractedFiles.map((f) => [f.name, f.type])).toEqual([
      ['escape.pdf', 'application/pdf'],
      ['win.txt', 'text/plain'],
      ['root.json', 'application/json'],
    ]);
  });
});

describe('archive helpers', () => {
  it('formats sizes', () => {
    expect([0, 1536, 1024 * 1024 * 1.5, 5].map(formatFileSize)).toEqual(['0 B', '1.5 KB', '1.5 MB', '5 B']);
  });

  it('tells archive replies from documents by their first bytes before the content type', async () => {
    const pdf = new Blob([tinyPdf()], { type: 'application/zip' });
    const zip = new Blob([zipFile([{ name: 'a.txt', data: text('a') }])]);
    expect(await isZipResponse(pdf, 'application/zip')).toBe(false);
    expect(await isZipResponse(zip)).toBe(true);
    expect(await isZipResponse(new Blob([text('????')]), 'application/x-zip')).toBe(true);
    expect(await isZipResponse(new Blob([text('????')]), 'text/plain')).toBe(false);
  });

  it('extracts only valid PDFs and round-trips through createZipFromFiles', async () => {
    const { zipFile: made } = await zipService.createZipFromFiles(
      [new File([tinyPdf()], 'one.pdf'), new File([text('not a pdf')], 'two.pdf'), new File([text('t')], 'n.txt')],
      'made.zip',
    );
    expect(made.type).toBe('application/zip');
    const result = await zipService.extractPdfFiles(made);
    expect(result.extractedFiles.map((f) => f.name)).toEqual(['one.pdf']);
    expect(result.errors).toEqual(['File "two.pdf" is not a valid PDF']);
  });

  it('decides what to add for an archive', async () => {
    const many = zipFile(Array.from({ length: 25 }, (_, i) => ({ name: `p${i}.pdf`, data: tinyPdf(String(i)) })));
    const html = zipFile([{ name: 'index.html', data: text('<p>') }, { name: 'a.pdf', data: tinyPdf() }]);
    const three = zipFile([1, 2, 3].map((i) => ({ name: `p${i}.pdf`, data: tinyPdf(String(i)) })));
    const prefs = { autoUnzip: true, autoUnzipFileLimit: 4, skipAutoUnzip: true };
    const decline = vi.fn(async () => false);
    expect(await zipService.extractWithPreferences(many, { ...prefs, confirmLargeExtraction: decline })).toEqual([many]);
    expect(decline).toHaveBeenCalledWith(25, 'archive.zip');
    expect(await zipService.extractWithPreferences(many, { ...prefs, confirmLargeExtraction: async () => true })).toHaveLength(25);
    const ask = vi.fn(async () => true);
    expect(await zipService.extractWithPreferences(html, { ...prefs, confirmLargeExtraction: ask })).toEqual([html]);
    expect(ask).not.toHaveBeenCalled();
    expect(await zipService.extractWithPreferences(three, { autoUnzip: true, autoUnzipFileLimit: 2 })).toEqual([three]);
    expect(await zipService.extractWithPreferences(three, { autoUnzip: false, autoUnzipFileLimit: 4 })).toEqual([three]);
    const blobResult = await zipService.extractWithPreferences(new Blob([text('junk')]), prefs);
    expect(blobResult.map((f) => [f.name, f.type])).toEqual([['result.zip', 'application/zip']]);
  });
});
