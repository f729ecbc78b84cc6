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
import { copyIntoMemory, findUnreadableFiles, getFileDiskPath, setFileDiskPath } from './fileIntake';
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
});
