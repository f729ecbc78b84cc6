// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { buildSummary, complianceSummary, fileSizeText, permissionsSummary, reportJson, section, standardName, type PdfInfoFileResult } from './pdfInfoReport';

const result = (over: Partial<PdfInfoFileResult>): PdfInfoFileResult => ({
  fileId: 'f', fileName: 'a.pdf', fileSize: 1, lastModified: 0, thumbnailUrl: null, data: {}, error: null, summaryGeneratedAt: 1, ...over,
});

describe('document information report', () => {
  it.each([
    ['pdfa-2b', 'PDF/A-2B'],
    ['pdf_a_1_a', 'PDF/A-1A'],
    ['PDFA3', 'PDF/A-3'],
    ['pdf_ua', 'PDF/UA-1'],
    ['pdf-ua-2', 'PDF/UA-2'],
    ['iso 32000', 'ISO 32000'],
  ])('names the standard %s as %s', (raw, name) => expect(standardName(raw)).toBe(name));

  it.each([
    ['only not-pdfa', [{ Standard: 'not-pdfa', Compliant: false }], { kind: 'none' }],
    ['no list', undefined, { kind: 'none' }],
    ['passed ones named', [{ Standard: 'pdfa-2b', Compliant: true }, { Standard: 'pdf_ua', Compliant: true }], { kind: 'passed', standards: ['PDF/A-2B', 'PDF/UA-1'] }],
    ['all failed', [{ Standard: 'pdfa-1b', Compliant: false }, { Standard: 'not-pdfa', Compliant: false }], { kind: 'failed', failed: 1 }],
  ])('compliance: %s', (_name, list, expected) => expect(complianceSummary(list)).toEqual(expected));

  it.each([
    [{ Printing: 'Allowed', Modifying: 'Allowed' }, 0, { kind: 'all' }],
    [{ Printing: 'Not Allowed', Modifying: 'Allowed' }, 1, { kind: 'count', count: 1 }],
    [{ Printing: 'Not Allowed' }, 0, { kind: 'some' }],
  ])('permissions %j with %s restricted', (perms, count, expected) => expect(permissionsSummary(perms, count)).toEqual(expected));

  it('reads sections under their alternative names and builds the summary', () => {
    const data = {
      'Basic Info': { 'Number of pages': 3, FileSizeInBytes: 2048, TotalImages: 0 },
      'Document Info': { 'PDF version': '1.7' },
      Metadata: { Title: 'T', Author: null },
      Encryption: { IsEncrypted: true },
      'Form Fields': { a: '1', b: '2' },
      Other: { EmbeddedFiles: [{ Name: 'x' }], JavaScript: [], Layers: ['L1', 'L2'] },
      'Table of Contents': [{ Title: 'A' }],
      'Per Page Info': { 'Page 1': { Fonts: [{ Name: 'F', IsEmbedded: true }, { Name: 'G', IsEmbedded: false }], Multimedia: 0 } },
    };
    expect(section(data, 'formFields')).toEqual({ a: '1', b: '2' });
    expect(buildSummary(data)).toMatchObject({
      pages: '3', fileSize: '2.00 KB', version: '1.7', title: 'T', author: null, encrypted: true, images: null,
      fonts: { total: 2, embedded: 1 }, formFields: 2, embeddedFiles: 1, javaScript: 0, layers: 2, bookmarks: 1, multimedia: 0,
      compliance: { kind: 'none' }, permissions: { kind: 'all' },
    });
    expect(fileSizeText('n/a')).toBe('n/a');
  });

  it('the JSON download holds the one success, or the list of successes', () => {
    expect(reportJson([result({ data: { a: 1 } })])).toBe('{\n  "a": 1\n}');
    expect(JSON.parse(reportJson([result({ data: { a: 1 } }), result({ error: 'bad', data: {} })])!)).toEqual({ a: 1 });
    expect(JSON.parse(reportJson([result({ data: { a: 1 } }), result({ data: { b: 2 } })])!)).toEqual([{ a: 1 }, { b: 2 }]);
    expect(reportJson([result({ error: 'bad' })])).toBeNull();
  });
});
