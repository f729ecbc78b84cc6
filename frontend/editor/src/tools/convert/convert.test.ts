import { describe, expect, it, vi } from 'vitest';
import { PDFDocument, PDFName } from 'pdf-lib';
import { matchOutputsToInputs } from '../operation/runRules';
import { analyzeFileTypes } from './ConvertPanel';
import { hasSignatureField } from './convertSignatures';
import { figuresOfReport, parseDescriptions, withDescription } from './pdfUaDescriptions';
import { convertErrorMessage, runConversion, UNSUPPORTED_CONVERSION, type ConvertPost } from './convertOperation';
import { convertRequestFields, defaultConvertParameters as d, validateConvertParameters, withSource, withTarget, type ConvertParameters } from './convertParameters';
import { CONVERT_ENDPOINTS, detectFormats, fallbackResultName, getAvailableToExtensions, getEndpointPath, keptTarget, oneRequestPerFile } from './convertTable';
import { ApiError } from '../../services/http';

const params = (change: Partial<ConvertParameters>): ConvertParameters => ({ ...d, ...change });

describe('pairs and endpoints', () => {
  it.each<[string, string, Partial<ConvertParameters>, string | null]>([
    ['docx', 'pdf', {}, '/api/v1/convert/file/pdf'],
    ['pdf', 'docx', {}, '/api/v1/convert/pdf/word'],
    ['pdf', 'odp', {}, '/api/v1/convert/pdf/presentation'],
    ['pdf', 'rtf', {}, '/api/v1/convert/pdf/text'],
    ['pdf', 'webp', {}, '/api/v1/convert/pdf/img'],
    ['pdf', 'pdfx', {}, '/api/v1/convert/pdf/pdfa'],
    ['pdf', 'pdfua', {}, '/api/v1/convert/pdf/ua'],
    ['pdf', 'azw3', {}, '/api/v1/convert/pdf/epub'],
    ['png', 'pdf', {}, '/api/v1/convert/img/pdf'],
    ['zip', 'pdf', {}, '/api/v1/convert/html/pdf'],
    ['msg', 'pdf', {}, '/api/v1/convert/eml/pdf'],
    ['fb2', 'pdf', {}, '/api/v1/convert/ebook/pdf'],
    ['file-dwg', 'pdf', {}, '/api/v1/convert/file/pdf'],
    ['unknownformat', 'pdf', {}, '/api/v1/convert/file/pdf'],
    ['docx', 'png', {}, null],
    ['pdf', 'pdf', {}, '/api/v1/convert/file/pdf'], // a pair to pdf without an entry (but not a valid choice)
    ['any', 'pdf', { isSmartDetection: true, smartDetectionType: 'images' }, '/api/v1/convert/img/pdf'],
    ['html', 'pdf', { isSmartDetection: true, smartDetectionType: 'mixed' }, '/api/v1/convert/file/pdf'],
  ])('%s → %s %j', (fromExtension, toExtension, change, path) => {
    expect(getEndpointPath(params({ fromExtension, toExtension, ...change }))).toBe(path);
  });

  it('offers the table targets per source; unknown and "file-" sources get those of "any"', () => {
    expect(getAvailableToExtensions('pdf')).toEqual(expect.arrayContaining(['png', 'docx', 'csv', 'pdfa', 'pdfx', 'pdfua', 'epub', 'azw3', 'cbz']));
    expect(getAvailableToExtensions('docx')).toEqual(['pdf']);
    expect(getAvailableToExtensions('file-dwg')).toEqual(['pdf']);
    expect(getAvailableToExtensions('xyz')).toEqual(['pdf']);
    expect(getAvailableToExtensions('')).toEqual([]);
    expect(CONVERT_ENDPOINTS).toHaveLength(25);
  });

  it.each<[string, string, boolean]>([
    ['pdf', 'docx', true],
    ['pdf', 'pdf', false],
    ['docx', 'docx', false],
    ['', 'pdf', false],
    ['file-dwg', 'pdf', true],
  ])('valid %s → %s: %s', (fromExtension, toExtension, valid) => {
    expect(validateConvertParameters(params({ fromExtension, toExtension }))).toBe(valid);
  });
});

describe('format guessing', () => {
  it.each<[string[], Partial<ConvertParameters>]>([
    [['report.docx'], { fromExtension: 'docx', toExtension: 'pdf', isSmartDetection: false }],
    [['a.docx', 'b.docx', 'c.docx'], { fromExtension: 'docx', toExtension: 'pdf' }],
    [['drawing.dwg'], { fromExtension: 'file-dwg', toExtension: 'pdf' }],
    [['a.dwg', 'b.dwg'], { fromExtension: 'any', toExtension: 'pdf' }],
    [['README'], { fromExtension: 'any', toExtension: 'pdf' }],
    [['doc.pdf'], { fromExtension: 'pdf', toExtension: '' }],
    [['a.png', 'b.jpg'], { fromExtension: 'image', toExtension: 'pdf', isSmartDetection: true, smartDetectionType: 'images' }],
    [['a.html', 'site.zip'], { fromExtension: 'html', toExtension: 'pdf', isSmartDetection: true, smartDetectionType: 'web' }],
    [['a.png', 'b.docx'], { fromExtension: 'any', toExtension: 'pdf', isSmartDetection: true, smartDetectionType: 'mixed' }],
  ])('%j', (names, expected) => {
    expect(analyzeFileTypes(d, names)).toMatchObject(expected);
  });

  it('keeps a target the new source allows and replaces nothing when nothing changes', () => {
    const pdfToWord = params({ fromExtension: 'pdf', toExtension: 'docx' });
    expect(analyzeFileTypes(pdfToWord, ['other.pdf'])).toBe(pdfToWord);
    expect(analyzeFileTypes(pdfToWord, ['x.docx']).toExtension).toBe('pdf');
    expect(detectFormats([])).toBeNull();
    expect(analyzeFileTypes(params({ isSmartDetection: true, smartDetectionType: 'mixed' }), [])).toMatchObject({ isSmartDetection: false });
  });

  it('choosing a source resets the options and picks the only target; choosing a target resets its options', () => {
    const used = params({ fromExtension: 'pdf', toExtension: 'png', imageOptions: { ...d.imageOptions, dpi: 72 }, htmlOptions: { zoomLevel: 2 } });
    expect(withSource(used, 'docx', keptTarget)).toMatchObject({ fromExtension: 'docx', toExtension: 'pdf', htmlOptions: { zoomLevel: 1 } });
    expect(withSource(used, 'pdf', keptTarget).toExtension).toBe('');
    expect(withTarget(used, 'jpg').imageOptions.dpi).toBe(300);
    expect(withTarget(used, 'pdfx').pdfxOptions.outputFormat).toBe('pdfx-3');
  });
});

describe('request fields per pair', () => {
  it.each<[string, Partial<ConvertParameters>, Record<string, unknown>]>([
    ['pdf to png', { fromExtension: 'pdf', toExtension: 'png' }, { imageFormat: 'png', colorType: 'color', dpi: 300, singleOrMultiple: 'multiple' }],
    ['pdf to docx', { fromExtension: 'pdf', toExtension: 'docx' }, { outputFormat: 'docx' }],
    ['pdf to rtf', { fromExtension: 'pdf', toExtension: 'rtf' }, { outputFormat: 'rtf' }],
    ['images to pdf', { fromExtension: 'image', toExtension: 'pdf' }, { fitOption: 'maintainAspectRatio', colorType: 'color', autoRotate: true }],
    ['svg to pdf', { fromExtension: 'svg', toExtension: 'pdf' }, { combineIntoSinglePdf: true }],
    ['zip to pdf', { fromExtension: 'zip', toExtension: 'pdf', htmlOptions: { zoomLevel: 1.5 } }, { zoom: 1.5 }],
    ['eml to pdf', { fromExtension: 'eml', toExtension: 'pdf' }, { includeAttachments: true, maxAttachmentSizeMB: 10, downloadHtml: false, includeAllRecipients: false }],
    ['pdf to pdfa', { fromExtension: 'pdf', toExtension: 'pdfa' }, { outputFormat: 'pdfa-2b', strict: false }],
    ['pdf to pdfx', { fromExtension: 'pdf', toExtension: 'pdfx', pdfxOptions: { outputFormat: 'pdfx-3' } }, { outputFormat: 'pdfx-3' }],
    ['pdf to pdfua, title trimmed', { fromExtension: 'pdf', toExtension: 'pdfua', pdfUaOptions: { ...d.pdfUaOptions, title: '  Report ', altText: ' img1=A chart ' } },
      { profile: 'ua1', language: 'en-GB', overrideLanguage: false, embedFonts: true, title: 'Report', altText: 'img1=A chart' }],
    ['pdf to csv', { fromExtension: 'pdf', toExtension: 'csv' }, { pageNumbers: 'all' }],
    ['cbr to pdf', { fromExtension: 'cbr', toExtension: 'pdf' }, { optimizeForEbook: false }],
    ['pdf to cbz', { fromExtension: 'pdf', toExtension: 'cbz' }, { dpi: 150 }],
    ['epub to pdf', { fromExtension: 'epub', toExtension: 'pdf' }, { embedAllFonts: false, includeTableOfContents: false, includePageNumbers: false, optimizeForEbook: false }],
    ['pdf to azw3', { fromExtension: 'pdf', toExtension: 'azw3', epubOptions: { ...d.epubOptions, outputFormat: 'AZW3' } }, { detectChapters: true, targetDevice: 'TABLET_PHONE_IMAGES', outputFormat: 'AZW3' }],
    ['docx to pdf with the office switch set', { fromExtension: 'docx', toExtension: 'pdf', useVantorelOfficeConvert: true }, { useVantorelOfficeConvert: true }],
    ['png to pdf ignores the office switch', { fromExtension: 'png', toExtension: 'pdf', useVantorelOfficeConvert: true }, { fitOption: 'maintainAspectRatio', colorType: 'color', autoRotate: true }],
  ])('%s', (_label, change, expected) => {
    expect(convertRequestFields(params(change))).toEqual(expected);
  });
});

const file = (name: string) => new File(['x'], name);

/** A fake server: answers each request with a file named by the reply header the caller chooses. */
function fakePost(nameOf: (form: FormData) => string | null, fail: (form: FormData) => boolean = () => false) {
  const calls: { path: string; form: FormData }[] = [];
  const post: ConvertPost = async (path, form) => {
    calls.push({ path, form });
    if (fail(form)) throw new Error('server refused');
    const name = nameOf(form);
    const headers = new Headers({ 'content-type': 'application/pdf' });
    if (name) headers.set('content-disposition', `attachment; filename="${name}"`);
    return { data: new Blob(['%PDF']), headers };
  };
  return { post, calls };
}

describe('running a conversion', () => {
  it.each<[string, Partial<ConvertParameters>, number, number, boolean]>([
    ['three docx: one request each', { fromExtension: 'docx', toExtension: 'pdf' }, 3, 3, false],
    ['five png combined: one request consuming all', { fromExtension: 'image', toExtension: 'pdf' }, 5, 1, true],
    ['five png not combined: five requests', { fromExtension: 'image', toExtension: 'pdf', imageOptions: { ...d.imageOptions, combineImages: false } }, 5, 5, false],
    ['mixed: one request each', { fromExtension: 'any', toExtension: 'pdf', isSmartDetection: true, smartDetectionType: 'mixed' }, 2, 2, false],
    ['pdf to markdown: one request for all', { fromExtension: 'pdf', toExtension: 'md' }, 2, 1, true],
    ['one pdf to pdfa: one request, matched by name', { fromExtension: 'pdf', toExtension: 'pdfa' }, 1, 1, false],
  ])('%s', async (_label, change, count, requests, consumedAll) => {
    const { post, calls } = fakePost(() => null);
    const inputs = Array.from({ length: count }, (_, i) => file(`f${i}.x`));
    const result = await runConversion(params(change), inputs, post);
    expect(calls).toHaveLength(requests);
    expect(result.files).toHaveLength(requests);
    expect(result.consumedAllInputs).toBe(consumedAll);
    expect(calls.every((c) => c.form.getAll('fileInput').length === count / requests)).toBe(true);
  });

  it('names results after the reply, else the input without its last extension, never cut at the first dot', async () => {
    const { post } = fakePost((form) => ((form.get('fileInput') as File).name === 'b.pdf' ? 'server-name.docx' : null));
    const inputs = [file('a.b.pdf'), file('a.pdf'), file('b.pdf')];
    const result = await runConversion(params({ fromExtension: 'pdf', toExtension: 'docx' }), inputs, post);
    expect(result.files.map((f) => f.name)).toEqual(['a.b.docx', 'a.docx', 'server-name.docx']);
    // The runner pairs results with their own inputs only: "a.b.docx" belongs to "a.b.pdf", not to "a.pdf".
    const { succeeded } = matchOutputsToInputs([inputs[1], inputs[0]], result.files.slice(0, 1));
    expect(succeeded).toEqual([inputs[0]]);
  });

  it.each<[string | null, string, string]>([
    ['a.b.pdf', 'pdfa', 'a.b.pdf'],
    ['scan.PDF', 'pdfx', 'scan.pdf'],
    ['notes.md', 'pdf', 'notes.pdf'],
    ['archive.tar.gz', 'pdf', 'archive.tar.pdf'],
    [null, 'pdf', 'converted_files.pdf'],
    ['doc.pdf', 'pdfua', 'doc.pdf'],
  ])('fallback name of %s to %s is %s', (input, to, expected) => {
    expect(fallbackResultName(input, to)).toBe(expected);
  });

  it('skips a file whose request fails, and fails with the reason when none converts', async () => {
    const pdfToText = params({ fromExtension: 'pdf', toExtension: 'txt' });
    const { post } = fakePost(() => null, (form) => (form.get('fileInput') as File).name === 'bad.pdf');
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const result = await runConversion(pdfToText, [file('good.pdf'), file('bad.pdf')], post);
    expect(result.files.map((f) => f.name)).toEqual(['good.txt']);
    expect(errors).toHaveBeenCalledWith('Failed to convert file', 'bad.pdf', ':', expect.any(Error));
    await expect(runConversion(pdfToText, [file('bad.pdf'), file('bad.pdf')], post)).rejects.toThrow('server refused');
    errors.mockRestore();
  });

  it('refuses a pair without an endpoint before sending anything, and drops image descriptions for several files', async () => {
    const { post, calls } = fakePost(() => null);
    await expect(runConversion(params({ fromExtension: 'docx', toExtension: 'png' }), [file('a.docx')], post)).rejects.toThrow(UNSUPPORTED_CONVERSION);
    expect(calls).toHaveLength(0);
    const ua = params({ fromExtension: 'pdf', toExtension: 'pdfua', pdfUaOptions: { ...d.pdfUaOptions, altText: 'k=v' } });
    await runConversion(ua, [file('a.pdf'), file('b.pdf')], post);
    expect(calls.every((c) => c.form.get('altText') === null)).toBe(true);
    expect(oneRequestPerFile({ ...ua, combineImages: true }, 2)).toBe(true);
  });

  it('shows the server message of a failed reply, else the fallback', () => {
    const info = { method: 'POST' as const, url: '/x', body: null, suppressErrorToast: false, skipAuthRedirect: false };
    const reply = (bodyText: string) =>
      new ApiError('Request failed with status code 422', 'ERR_BAD_RESPONSE', info, { status: 422, statusText: '', headers: new Headers(), data: new Blob([bodyText]), bodyText });
    expect(convertErrorMessage(reply('{"message":"Invalid/corrupted file(s): x.pdf"}'), 'fallback')).toBe('Invalid/corrupted file(s): x.pdf');
    expect(convertErrorMessage(reply('plain words'), 'fallback')).toBe('plain words');
    expect(convertErrorMessage(null, 'An error occurred while converting the file.')).toBe('An error occurred while converting the file.');
  });
});

describe('signature fields before PDF/A and PDF/UA', () => {
  /** A one-page PDF whose page carries one widget: its field type on the widget itself, on its parent, or none. */
  async function pdfWithWidget(fieldType: 'Sig' | 'Tx' | null, onParent: boolean): Promise<Blob> {
    const doc = await PDFDocument.create();
    const page = doc.addPage([200, 200]);
    const widget = doc.context.obj({ Type: 'Annot', Subtype: 'Widget', Rect: [10, 10, 60, 30] });
    if (fieldType) {
      if (onParent) widget.set(PDFName.of('Parent'), doc.context.register(doc.context.obj({ FT: fieldType, T: 'field' })));
      else widget.set(PDFName.of('FT'), PDFName.of(fieldType));
    }
    page.node.set(PDFName.of('Annots'), doc.context.obj([doc.context.register(widget)]));
    return new Blob([(await doc.save()).slice().buffer as ArrayBuffer]);
  }

  it.each<[string, 'Sig' | 'Tx' | null, boolean, boolean]>([
    ['a signature widget', 'Sig', false, true],
    ['a widget whose field (its parent) is a signature', 'Sig', true, true],
    ['a text field', 'Tx', false, false],
    ['a widget without a field type', null, false, false],
  ])('%s: %s', async (_label, fieldType, onParent, expected) => {
    expect(await hasSignatureField(await pdfWithWidget(fieldType, onParent))).toBe(expected);
  });

  it('a file that is not a PDF has none', async () => {
    expect(await hasSignatureField(new Blob(['not a pdf']))).toBe(false);
  });
});

describe('PDF/UA image descriptions', () => {
  it.each([
    ['key=value lines', 'p1-img1=A chart\np2-img1= Logo ', [['p1-img1', 'A chart'], ['p2-img1', 'Logo']]],
    ['lines without "=", empty keys and empty descriptions ignored', 'no pair\n=orphan\np1-img2=\n p1-img3 = kept = with sign', [['p1-img3', 'kept = with sign']]],
  ])('%s', (_name, text, want) => {
    expect([...parseDescriptions(text)]).toEqual(want);
  });

  it('sets, replaces and drops one figure, keeping descriptions on one line', () => {
    let text = withDescription('', 'p1-img1', 'A chart');
    text = withDescription(text, 'p2-img1', 'Two\nlines');
    expect(text).toBe('p1-img1=A chart\np2-img1=Two lines');
    expect(withDescription(text, 'p1-img1', '  ')).toBe('p2-img1=Two lines');
  });

  it('reads the figures of the report and refuses an answer without a list', () => {
    expect(figuresOfReport({ figuresNeedingDescription: [{ key: 'p1-img1', page: 1, kind: 'image' }, { key: 3 }] })).toEqual([
      { key: 'p1-img1', page: 1, kind: 'image' },
    ]);
    expect(figuresOfReport({ error: 'x' })).toBeNull();
    expect(figuresOfReport('text')).toBeNull();
  });
});
