import { afterEach, describe, expect, it, vi } from 'vitest';
import { useEngineBinaryServer } from '../engine/testing/engineBinaryServer';
import { fixtureBytes } from '../engine/testing/fixturePdfs';
import { tinyPdf } from '../testing/craftZip';
import {
  LARGE_PDF_PARSE_LIMIT,
  PASSWORD_PROBE_TIMEOUT_MS,
  analyzeFile,
  analyzeMultipleFiles,
  isPDFUserPasswordProtected,
} from './fileAnalyzer';
import {
  MEMORY_BYTES_KEPT_MS,
  MEMORY_BYTES_LIMIT,
  copyIntoMemory,
  fileOfBytes,
  findUnreadableFiles,
  getFileDiskPath,
  ownBytes,
  setFileDiskPath,
} from './fileIntake';
import { engineOpener } from './pdfOpener';

// The probe runs on the real engine (served on loopback as the app serves it).
useEngineBinaryServer();

const pdf = (bytes: Uint8Array, name = 'f.pdf') => new File([bytes as BlobPart], name, { type: 'application/pdf' });

afterEach(() => {
  vi.useRealTimers();
});

describe('password probe', () => {
  it('tells a user password from an owner password alone, and skips parsing files without /Encrypt', async () => {
    expect(await isPDFUserPasswordProtected(pdf(fixtureBytes('user-password.pdf')))).toBe(true);
    expect(await isPDFUserPasswordProtected(pdf(fixtureBytes('owner-password-only.pdf')))).toBe(false);
    const createDocument = vi.spyOn(engineOpener, 'createDocument');
    expect(await isPDFUserPasswordProtected(pdf(tinyPdf()))).toBe(false);
    expect(createDocument).not.toHaveBeenCalled();
  });

  it('answers yes without opening for huge files and for a parser that never answers', async () => {
    const marked = new TextEncoder().encode('%PDF-1.7\ntrailer<</Encrypt 5 0 R>>');
    // A file of the limit's size whose tail holds the mark (only its ends are ever read).
    const huge = { size: LARGE_PDF_PARSE_LIMIT, slice: () => new Blob([marked]) } as unknown as Blob;
    const createDocument = vi.spyOn(engineOpener, 'createDocument').mockImplementation(() => new Promise<never>(() => {}));
    expect(await isPDFUserPasswordProtected(huge)).toBe(true);
    expect(createDocument).not.toHaveBeenCalled();

    vi.useFakeTimers();
    const answer = isPDFUserPasswordProtected(pdf(marked));
    await vi.advanceTimersByTimeAsync(PASSWORD_PROBE_TIMEOUT_MS);
    expect(await answer).toBe(true);
  });

  it('analyses page counts, locked and damaged files', async () => {
    const locked = await analyzeFile(pdf(fixtureBytes('user-password.pdf')));
    expect(locked).toMatchObject({ isEncrypted: true, estimatedPageCount: 0, recommendedStrategy: 'metadata_only' });
    const open = await analyzeFile(pdf(fixtureBytes('owner-password-only.pdf')));
    expect(open).toMatchObject({ isEncrypted: false, estimatedPageCount: 2, recommendedStrategy: 'immediate_full', estimatedProcessingTime: 400 });
    expect(await analyzeFile(pdf(new TextEncoder().encode('not a pdf')))).toMatchObject({ isCorrupted: true });
    const many = await analyzeMultipleFiles([pdf(fixtureBytes('owner-password-only.pdf')), pdf(tinyPdf())]);
    expect(many.recommendations).toMatchObject({ suggestedBatchSize: 2, shouldUseWebWorker: false, memoryWarning: false });
  });
});

describe('intake copies', () => {
  it('copies bytes into memory keeping name, type, time and disk path; reports unreadable files', async () => {
    const original = new File(['abc'], 'a.pdf', { type: 'application/pdf', lastModified: 42 });
    setFileDiskPath(original, '/home/u/a.pdf');
    const copy = await copyIntoMemory(original);
    expect(copy).not.toBe(original);
    expect([copy.name, copy.type, copy.lastModified, await copy.text()]).toEqual(['a.pdf', 'application/pdf', 42, 'abc']);
    expect(getFileDiskPath(copy)).toBe('/home/u/a.pdf');

    const broken = new File(['x'], 'gone.pdf');
    vi.spyOn(broken, 'slice').mockImplementation(() => {
      throw new DOMException('moved', 'NotReadableError');
    });
    vi.spyOn(broken, 'arrayBuffer').mockRejectedValue(new DOMException('moved', 'NotReadableError'));
    expect(await copyIntoMemory(broken)).toBe(broken);
    expect(await findUnreadableFiles([original, broken])).toEqual(['gone.pdf']);
  });

  it('files made from bytes in memory are taken in and shown without reading their blob back, for a while', async () => {
    const bytes = fixtureBytes('user-password.pdf');
    const locked = fileOfBytes(bytes, 'locked.pdf', { type: 'application/pdf' });
    const lockedReads = [vi.spyOn(locked, 'arrayBuffer'), vi.spyOn(locked, 'slice')];
    expect(await isPDFUserPasswordProtected(locked)).toBe(true);
    for (const spy of lockedReads) expect(spy).not.toHaveBeenCalled();

    vi.useFakeTimers();
    const file = fileOfBytes(bytes, 'locked.pdf', { type: 'application/pdf' });
    const slice = vi.spyOn(file, 'slice');
    const read = vi.spyOn(file, 'arrayBuffer');
    expect(await copyIntoMemory(file)).toBe(file);
    // The caller's own copy: changing it leaves the kept bytes as they were.
    const own = new Uint8Array(await ownBytes(file));
    expect(own).toEqual(bytes);
    own[0] = 0;
    expect(new Uint8Array(await ownBytes(file))[0]).toBe(bytes[0]);
    expect(slice).not.toHaveBeenCalled();
    expect(read).not.toHaveBeenCalled();

    // Later the file is an ordinary one again.
    vi.advanceTimersByTime(MEMORY_BYTES_KEPT_MS);
    expect(new Uint8Array(await ownBytes(file))).toEqual(bytes);
    expect(read).toHaveBeenCalledTimes(1);
    expect(await copyIntoMemory(file)).not.toBe(file);
    // A large file keeps no second copy.
    const large = fileOfBytes(new Uint8Array(MEMORY_BYTES_LIMIT + 1), 'large.pdf');
    expect(await copyIntoMemory(large)).not.toBe(large);
  });
});
