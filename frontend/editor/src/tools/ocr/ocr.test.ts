import { describe, expect, it, vi } from 'vitest';
import { createInstance, type TFunction } from 'i18next';
import JSZip from 'jszip';
import { OCR_LANGUAGES, browserCodesForOcr, ocrCodeForBrowserLocale, ocrDisplayName, ocrLanguagesForBrowserLocale } from './ocrLanguages';
import { defaultOcrParameters as d, ocrErrorMessage, ocrOperationConfig, readOcrReply, validateOcrParameters, type OcrParameters } from './ocrOperation';
import { ocrLanguageLabel } from './OcrSettings';
import { installToolRunnerIntegrations, resetToolRunnerIntegrations, toolRunnerIntegrations } from '../operation/runnerIntegrations';

const i18n = createInstance();
await i18n.init({ lng: 'en-US', resources: { 'en-US': { translation: { lang: { deu: 'Deutsch (eigene)' } } } }, interpolation: { escapeValue: false } });
const t: TFunction = i18n.t;

describe('OCR language table', () => {
  it('has 134 rows, unique codes, no browser tag in two rows and 21 rows without tags', () => {
    expect(OCR_LANGUAGES).toHaveLength(134);
    expect(new Set(OCR_LANGUAGES.map((l) => l.ocrCode)).size).toBe(134);
    const tags = OCR_LANGUAGES.flatMap((l) => l.browserCodes.map((c) => c.toLowerCase()));
    expect(new Set(tags).size).toBe(tags.length);
    expect(OCR_LANGUAGES.filter((l) => l.browserCodes.length === 0)).toHaveLength(21);
  });

  it.each<[string | null, string | null]>([
    ['en_GB', 'eng'],
    ['EN-gb', 'eng'],
    ['pt-BR', 'por'],
    ['de-LU', 'deu'],
    ['zh-HK', 'chi_tra'],
    ['zh', 'chi_sim'],
    ['zh-CN', 'chi_sim'],
    ['no-NB', 'nor'],
    ['sr-Latn-RS', 'srp_latn'],
    ['bo-CN', 'bod'],
    ['xx-YY', null],
    ['', null],
    [null, null],
  ])('browser tag %s gives %s', (tag, code) => {
    expect(ocrCodeForBrowserLocale(tag)).toBe(code);
    expect(ocrLanguagesForBrowserLocale(tag)).toEqual(code ? [code] : []);
  });

  it.each([
    ['deu_frak', 'German (Fraktur)'],
    ['nld', 'Dutch; Flemish'],
    ['osd', 'Orientation and script detection module'],
    ['zzz', 'zzz'],
  ])('display name of %s is %s', (code, name) => expect(ocrDisplayName(code)).toBe(name));

  it('lists browser tags per code, none for unknown codes', () => {
    expect(browserCodesForOcr('nor')).toEqual(['no', 'nb', 'nn', 'no-NO', 'nb-NO', 'nn-NO']);
    expect(browserCodesForOcr('deu_frak')).toEqual([]);
    expect(browserCodesForOcr('zzz')).toEqual([]);
  });

  it.each([
    ['deu', 'Deutsch (eigene)'],
    ['fra', 'French'],
    ['deu_frak', 'German (Fraktur)'],
    ['zzz', 'zzz'],
  ])('the picker names %s "%s"', (code, name) => {
    expect(ocrLanguageLabel(code, t, (key) => i18n.exists(key), 'en')).toBe(name);
  });
});

const fields = (p: Partial<OcrParameters>) => {
  const form = ocrOperationConfig.buildFormData({ ...d, ...p }, new File(['%PDF'], 'a.pdf'));
  const out: Record<string, string[]> = {};
  for (const [k, v] of form.entries()) if (k !== 'fileInput') (out[k] ??= []).push(String(v));
  return out;
};

describe('OCR request', () => {
  it('sends each language as its own field and the five options as booleans', () => {
    expect(fields({ languages: ['eng', 'deu'], additionalOptions: ['sidecar', 'clean'] })).toEqual({
      languages: ['eng', 'deu'],
      ocrType: ['skip-text'],
      ocrRenderType: ['hocr'],
      sidecar: ['true'],
      deskew: ['false'],
      clean: ['true'],
      cleanFinal: ['false'],
      removeImagesAfter: ['false'],
    });
    expect(ocrOperationConfig.endpoint).toBe('/api/v1/misc/ocr-pdf');
  });

  it.each<[string[], boolean]>([
    [[], false],
    [['eng'], true],
  ])('languages %j: valid %s', (languages, valid) => expect(validateOcrParameters({ ...d, languages })).toBe(valid));
});

describe('OCR reply rule', () => {
  const input = [new File(['%PDF'], 'scan.pdf')];
  const text = (s: string) => new Blob([s]);

  it('a PDF becomes one file with the input name', async () => {
    const [file] = await readOcrReply(text('%PDF-1.7 rest'), input);
    expect(file.name).toBe('scan.pdf');
    expect(file.type).toBe('application/pdf');
  });

  it('a ZIP is expanded when the preferences allow it, else kept as result.zip', async () => {
    const zip = new JSZip();
    zip.file('scan.pdf', '%PDF-1.7');
    zip.file('scan.txt', 'HELLO');
    const blob = await zip.generateAsync({ type: 'blob' });
    const extract = vi.fn(async () => [new File(['a'], 'scan.pdf'), new File(['b'], 'scan.txt')]);
    installToolRunnerIntegrations({ zip: { isZipResponse: async () => true, createZipFromFiles: async () => blob, extractWithPreferences: extract } });
    try {
      expect((await readOcrReply(blob, input)).map((f) => f.name)).toEqual(['scan.pdf', 'scan.txt']);
      expect(extract).toHaveBeenCalledTimes(1);
    } finally {
      resetToolRunnerIntegrations();
    }
    expect(toolRunnerIntegrations.zip).toBeNull();
    expect((await readOcrReply(blob, input)).map((f) => f.name)).toEqual(['result.zip']);
  });

  it.each([
    ['<html><head><title>Bad Gateway</title></head><body><h1>Oops</h1></body></html>', 'OCR service error: Bad Gateway'],
    ['<html><body><h1>Server <b>down</b></h1></body></html>', 'OCR service error: Server down'],
    ['{"error": "something"}', 'OCR service error: Unknown error'],
    ['hello world, nothing here', 'Response is not a valid PDF. Header: hello wo'],
  ])('%s fails with "%s"', async (body, message) => {
    await expect(readOcrReply(text(body), input)).rejects.toThrow(message);
  });

  it('a page saying the OCR tools are not installed gives the OCR-tools text', async () => {
    const error = await readOcrReply(text('<html><title>Error</title>OCR tools (OCRmyPDF or Tesseract) are not installed</html>'), input).catch((e: unknown) => e);
    expect(ocrErrorMessage(error, t)).toMatch(/^OCR tools \(OCRmyPDF or Tesseract\) are not installed on the server\./);
    expect(ocrErrorMessage(new Error('OCR service error: Bad Gateway'), t)).toBe('OCR service error: Bad Gateway');
    expect(ocrErrorMessage(null, t)).toBe('OCR operation failed');
  });
});
