import { describe, expect, it, vi } from 'vitest';
import { PDFDocument } from 'pdf-lib';
import { buildPdfReport, reportColors, summaryFields } from './pdfReport';
import {
  classifySignature,
  csvCell,
  csvReport,
  fileVerdict,
  normaliseAnswer,
  normaliseSignature,
  reportStatusText,
  summarise,
  type FileValidationResult,
} from './signatureResults';

const good = { valid: true, chainValid: true, trustValid: true, notExpired: true, revocationStatus: 'good', signerName: 'Ann' };
const sig = (over: Record<string, unknown> = {}, i = 0) => normaliseSignature({ ...good, ...over }, 'f', i);
const file = (signatures: Record<string, unknown>[], error: string | null = null, name = 'a.pdf'): FileValidationResult => ({
  fileId: name,
  fileName: name,
  signatures: signatures.map((s, i) => sig(s, i)),
  error,
  fileSize: 2048,
  lastModified: 0,
  thumbnailUrl: null,
  createdAtLabel: null,
  summaryGeneratedAt: 1,
  statusText: '',
});

describe('reading the server answer', () => {
  it('fills missing fields the way the verdicts expect and reads key sizes given as text', () => {
    const r = normaliseSignature({ keySize: '2048', keyUsages: ['digitalSignature', '', ' '] }, 'id', 3);
    expect(r).toMatchObject({
      id: 'id-3', valid: false, chainValid: false, trustValid: false, notExpired: false, coversEntireDocument: true,
      revocationChecked: null, revocationStatus: null, signerName: '', keySize: 2048, keyUsages: ['digitalSignature'], errorMessage: null,
    });
    expect(normaliseSignature({ keySize: 'big' }, 'id', 0).keySize).toBeNull();
    expect(normaliseAnswer({ not: 'a list' }, 'x')).toEqual([]);
  });
});

describe('signature verdicts', () => {
  it.each([
    ['valid and trusted', {}, 'valid', 'Valid', []],
    ['self-signed, untrusted', { selfSigned: true, trustValid: false, chainValid: false }, 'warning', 'Valid, signer not verified', ['Self-signed - signer identity not verified']],
    ['revocation not checked stays valid', { revocationStatus: 'not-checked' }, 'valid', 'Valid', ['Revocation was not checked']],
    ['untrusted chain', { chainValid: false, trustValid: false }, 'warning', 'Valid, signer not verified', ['Certificate chain invalid', 'Certificate not trusted']],
    ['expired and revoked', { notExpired: false, revocationStatus: 'revoked' }, 'warning', 'Valid, signer not verified', ['Certificate expired', 'Certificate revoked']],
    ['revocation soft-fail', { revocationStatus: 'soft-fail' }, 'warning', 'Valid, signer not verified', ['Certificate revocation status unknown']],
    ['content added after signing', { coversEntireDocument: false }, 'warning', 'Valid, signer not verified', ['Document modified after signing - content was added outside the signed area']],
    ['broken signature, untrusted', { valid: false, trustValid: false }, 'invalid', 'Invalid', ['Signature cryptographic check failed', 'Certificate not trusted']],
    ['server error', { errorMessage: 'Could not parse' }, 'invalid', 'Invalid', ['Could not parse']],
  ])('%s', (_name, over, kind, label, details) => {
    expect(classifySignature(sig(over))).toEqual({ kind, label, details });
  });

  it.each([
    ['error', file([], 'boom'), 'invalid', 'Invalid'],
    ['no signatures', file([]), 'neutral', 'No signatures'],
    ['one invalid among valid', file([{}, { valid: false }]), 'invalid', 'Invalid'],
    ['a warning', file([{}, { trustValid: false }]), 'warning', 'Valid'],
    ['all valid', file([{}, {}]), 'valid', 'Valid'],
  ])('file verdict and report status: %s', (_name, f, kind, status) => {
    expect(fileVerdict(f)).toBe(kind);
    expect(reportStatusText(f)).toBe(status);
  });

  it('counts files by verdict for the summary', () => {
    expect(summarise([file([{}]), file([{ trustValid: false }, {}]), file([], 'x'), file([])])).toEqual({ files: 4, signatures: 3, valid: 1, warning: 1, invalid: 1 });
  });
});

describe('CSV report', () => {
  it.each([
    ['a;b', '"a;b"'],
    ['say "hi"', '"say ""hi"""'],
    ['one,two', '"one,two"'],
    ['line\r\nbreak\nhere', 'line break here'],
    ['=HYPERLINK("x")', `"'=HYPERLINK(""x"")"`],
    ['+1', "'+1"],
    ['-2', "'-2"],
    ['@SUM(A1)', "'@SUM(A1)"],
    [true, 'true'],
    [null, ''],
  ])('cell %j', (value, expected) => {
    expect(csvCell(value)).toBe(expected);
  });

  it('writes one row per signature, one row for a file without signatures, CR LF between rows', () => {
    const csv = csvReport([file([{ keyUsages: ['digitalSignature', 'nonRepudiation'], keySize: 2048 }]), file([], 'Request failed', 'b.pdf')]);
    const rows = csv.split('\r\n');
    expect(rows).toHaveLength(3);
    expect(rows[0].split(',')).toHaveLength(23);
    expect(rows[0].startsWith('fileName,signatureIndex,valid,')).toBe(true);
    expect(rows[1]).toContain('a.pdf,1,true,true,true,true,,good,Ann,');
    expect(rows[1]).toContain('"digitalSignature; nonRepudiation"');
    expect(rows[2]).toBe(`b.pdf${','.repeat(22)}Request failed`);
  });
});

describe('PDF report', () => {
  it('has one page per file plus one per further signature, and survives text the fonts cannot draw', async () => {
    const bytes = await buildPdfReport([file([]), file([{ signerName: 'Zoë 张' }], null, 'one.pdf'), file([{}, {}, {}], null, 'three.pdf'), file([], 'failed', 'bad.pdf')]);
    const doc = await PDFDocument.load(bytes);
    expect(doc.getPageCount()).toBe(1 + 1 + 3 + 1);
    expect(doc.getPage(0).getSize()).toEqual({ width: 612, height: 792 });
  });
});

describe('PDF report thumbnails', () => {
  it('draws a readable thumbnail and falls back to the "PDF" box for one that fails to load', async () => {
    const png = Uint8Array.from(atob('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg=='), (c) => c.charCodeAt(0));
    const fetchMock = vi.fn(async (url: string) => (url === 'good' ? new Response(png, { headers: { 'content-type': 'image/png' } }) : Promise.reject(new Error('gone'))));
    vi.stubGlobal('fetch', fetchMock);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    try {
      const withThumb = (url: string, name: string) => ({ ...file([{}], null, name), thumbnailUrl: url });
      const bytes = await buildPdfReport([withThumb('good', 'a.pdf'), withThumb('good', 'b.pdf'), withThumb('bad', 'c.pdf')]);
      expect((await PDFDocument.load(bytes)).getPageCount()).toBe(3);
      // One image, loaded once for both files that share its address.
      expect(new TextDecoder('latin1').decode(bytes).match(/\/Subtype \/Image/g)).toHaveLength(1);
      expect(fetchMock).toHaveBeenCalledTimes(2);
      expect(warn.mock.calls.filter((c) => c[0] === '[validateSignature] Failed to load thumbnail')).toHaveLength(1);
    } finally {
      vi.unstubAllGlobals();
      warn.mockRestore();
    }
  });
});

describe('PDF report colours', () => {
  it('takes the page variables and falls back, with a warning, for missing or malformed ones', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    try {
      const colors = reportColors((name) => ({ '--pdf-light-accent': ' 1 2 3 ', '--pdf-light-danger': '300 0 0', '--pdf-light-success': 'green' })[name] ?? '');
      expect(colors.accent).toEqual([1, 2, 3]);
      expect(colors.danger).toEqual([248, 113, 113]);
      expect(colors.success).toEqual([34, 197, 94]);
      expect(colors.text).toEqual([30, 41, 59]);
      expect(warn).toHaveBeenCalledTimes(9);
    } finally {
      warn.mockRestore();
    }
  });
});

describe('report summary boxes', () => {
  it('give the size, creation, latest signature date and count, "--" where nothing is known', () => {
    const two = { ...file([{ signatureDate: '2024-01-02T10:00:00Z' }, { signatureDate: '2025-03-04T10:00:00Z' }]), fileSize: 1536, createdAtLabel: '1/2/2024, 9:00' };
    const fields = summaryFields(two);
    expect(fields.map((f) => f.key)).toEqual(['fileSize', 'created', 'signatureDate', 'totalSignatures']);
    expect(fields[0].value).toBe('1.5 KB');
    expect(fields[1].value).toBe('1/2/2024, 9:00');
    expect(fields[2].value).toContain('2025');
    expect(fields[3].value).toBe('2');
    expect(summaryFields({ ...file([]), fileSize: null as never }).map((f) => f.value)).toEqual(['--', '--', '--', '0']);
  });
});
