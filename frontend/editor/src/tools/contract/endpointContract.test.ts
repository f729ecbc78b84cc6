// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  ENDPOINT_CONTRACT,
  FileKind,
  getFileKinds,
  isFileEligible,
  lookupEndpointContract,
  resolveEndpointOutput,
} from './endpointContract';
import { detectPreviewKind, formatBytes, getBaseName, getFileExtension, splitFileName } from '../../documents/fileNames';

const file = (name: string, type = '') => new File(['x'], name, { type });
const encryptedStub = { name: 'locked.pdf', type: 'application/pdf', processedFile: { isEncrypted: true } };
const api = (path: string) => `/api/v1/${path}`;

describe('endpoint contract table', () => {
  it('has one row per path, 101 in all, with the arities its groups promise', () => {
    expect(ENDPOINT_CONTRACT.size).toBe(101);
    const count = (predicate: (path: string) => boolean) => [...ENDPOINT_CONTRACT.keys()].filter(predicate).length;
    expect(count((p) => !p.startsWith('/api/v1/'))).toBe(0);
    const simoPdf = [...ENDPOINT_CONTRACT.values()].filter(
      (c) => c.arity === 'SIMO' && c.produces === FileKind.PDF && c.accepts.join() === 'PDF' && !c.cases,
    );
    expect(simoPdf).toHaveLength(7);
  });

  it('finds only its own paths, never inherited members', () => {
    for (const path of ['toString', 'constructor', '__proto__', 'hasOwnProperty', '', api('nope')]) {
      expect(lookupEndpointContract(path)).toBeUndefined();
    }
    expect(lookupEndpointContract(null)).toBeUndefined();
    expect(lookupEndpointContract(api('misc/compress-pdf'))?.arity).toBe('SISO');
  });

  it.each([
    ['convert/pdf/img', {}, FileKind.IMAGE, 'SIMO'],
    ['convert/pdf/img', { singleOrMultiple: 'single' }, FileKind.IMAGE, 'SISO'],
    ['convert/pdf/text', { outputFormat: 'rtf' }, FileKind.WORD, 'SISO'],
    ['convert/pdf/text', {}, FileKind.TEXT, 'SISO'],
    ['convert/pdf/vector', {}, FileKind.IMAGE, 'SISO'],
    ['convert/pdf/vector', { outputFormat: 'pcl' }, FileKind.PCL, 'SISO'],
    ['convert/pdf/vector', { outputFormat: 'xps' }, FileKind.XPS, 'SISO'],
    ['convert/svg/pdf', { combineIntoSinglePdf: true }, FileKind.PDF, 'MISO'],
    ['convert/svg/pdf', {}, FileKind.PDF, 'MIMO'],
    ['docparse/ingest', {}, FileKind.PDF, 'SIMO'],
    ['docparse/ingest', { includeOriginal: 'false' }, FileKind.JSON, 'SIMO'],
    ['docparse/ingest', { includeOriginal: 'false', exportMarkdown: 'true' }, FileKind.MARKDOWN, 'SIMO'],
    ['docparse/ingest', { includeOriginal: 'false', exportMarkdown: 'true', exportChunksJsonl: 'true' }, FileKind.ANY, 'SIMO'],
    ['form/form-detection/detect', {}, FileKind.PDF, 'SISO'],
    ['form/form-detection/detect', { applyToPdf: false }, FileKind.JSON, 'SISO'],
    ['misc/ocr-pdf', { sidecar: 'true' }, FileKind.ZIP, 'SISO'],
    ['security/add-password', { password: 'secret' }, FileKind.PDF_ENCRYPTED, 'SISO'],
    ['security/add-password', {}, FileKind.PDF, 'SISO'],
  ])('%s with %j produces %s (%s)', (path, params, produces, arity) => {
    expect(resolveEndpointOutput(lookupEndpointContract(api(path))!, params)).toEqual({ produces, arity });
  });
});

describe('file kinds and eligibility', () => {
  it.each([
    ['a.pdf', file('a.pdf'), [FileKind.PDF]],
    ['noext', file('noext', 'application/pdf'), [FileKind.PDF]],
    ['encrypted stub', encryptedStub, [FileKind.PDF_ENCRYPTED]],
    ['notes.md', file('notes.md'), [FileKind.TEXT, FileKind.MARKDOWN]],
    ['book.docx', file('book.docx'), [FileKind.WORD, FileKind.EBOOK]],
    ['art.EPS', file('art.EPS'), [FileKind.IMAGE, FileKind.POSTSCRIPT]],
    ['photo.JPEG', file('photo.JPEG'), [FileKind.IMAGE]],
    ['README', file('README'), []],
  ])('kinds of %s', (_label, f, kinds) => {
    expect(getFileKinds(f)).toEqual(kinds);
  });

  const cases: Array<[string, string | null, { name: string; type?: string; processedFile?: { isEncrypted?: boolean } }, boolean]> = [
    ['encrypted to password removal', api('security/remove-password'), encryptedStub, true],
    ['encrypted to any-file conversion', api('convert/file/pdf'), encryptedStub, true],
    ['encrypted to a PDF-only tool', api('misc/compress-pdf'), encryptedStub, false],
    ['encrypted with no endpoint', null, encryptedStub, false],
    ['encrypted to an unknown path', api('misc/unknown'), encryptedStub, false],
    ['plain PDF to compress', api('misc/compress-pdf'), file('a.pdf'), true],
    ['image to compress', api('misc/compress-pdf'), file('a.png'), false],
    ['upper-case JPEG to image conversion', api('convert/img/pdf'), file('scan.JPEG'), true],
    ['htm to HTML conversion (extensions decide)', api('convert/html/pdf'), file('page.htm'), false],
    ['zip to HTML conversion', api('convert/html/pdf'), file('site.zip'), true],
    ['rar to comic conversion', api('convert/cbr/pdf'), file('comic.rar'), true],
    ['no extension to a PDF tool', api('misc/compress-pdf'), file('README'), false],
    ['no extension to an ANY row', api('misc/create-portfolio'), file('README'), true],
    ['no extension without endpoint', null, file('README'), true],
    ['unknown path takes anything', api('misc/unknown'), file('a.xyz'), true],
    ['eml to email conversion', api('convert/eml/pdf'), file('mail.eml'), true],
    ['image to merge', api('general/merge-pdfs'), file('a.webp'), true],
    ['word file to merge', api('general/merge-pdfs'), file('a.docx'), false],
  ];
  it.each(cases)('%s', (_label, path, f, eligible) => {
    expect(isFileEligible(path, f)).toBe(eligible);
  });
});

describe('file-name helpers', () => {
  it.each([
    ['Report.PDF', 'pdf', 'report', ['Report', '.PDF']],
    ['photo.jpeg', 'jpg', 'photo', ['photo', '.jpeg']],
    ['archive.tar.gz', 'gz', 'archive.tar', ['archive.tar', '.gz']],
    ['.bashrc', 'bashrc', '', ['.bashrc', '']],
    ['noext', '', 'noext', ['noext', '']],
    ['', '', '', ['', '']],
  ])('%s', (name, extension, base, split) => {
    expect(getFileExtension(name)).toBe(extension);
    expect(getBaseName(name)).toBe(base);
    expect(splitFileName(name)).toEqual(split);
  });

  it('formats sizes', () => {
    expect([0, 1, 1023, 1536, 1048576, 1024 ** 3 * 2.345, 1024 ** 4].map(formatBytes)).toEqual([
      '0 B',
      '1 B',
      '1023 B',
      '1.5 KB',
      '1 MB',
      '2.35 GB',
      '1024 GB',
    ]);
  });

  it('detects preview kinds by type first, then by extension', () => {
    expect(detectPreviewKind({ name: 'a.txt', type: 'image/png' })).toBe('image');
    expect(detectPreviewKind({ name: 'a.tsv', type: '' })).toBe('csv');
    expect(detectPreviewKind({ name: 'a.htm', type: '' })).toBe('html');
    expect(detectPreviewKind({ name: 'a.bin', type: 'application/octet-stream' })).toBe('unknown');
  });
});
