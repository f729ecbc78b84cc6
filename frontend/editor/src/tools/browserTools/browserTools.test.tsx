// The browser-side and hybrid tools through the real runner: eligibility, pairing of results with their
// inputs, the server's part of each run, and the texts of their failures and reports.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { http, HttpResponse } from 'msw';
import type { ReactNode } from 'react';
import { createInstance, type TFunction } from 'i18next';
import { FileContextProvider, useFileContext, type VantorelFile } from '../../documents';
import { resetToolRunnerIntegrations } from '../operation/runnerIntegrations';
import { custom, pdfFilesOnly, type ToolOperationConfig } from '../operation/toolOperationConfig';
import { useToolOperation } from '../operation/useToolOperation';
import { resetToolLineageForTests } from '../lineage/toolLineage';
import { resetRecommendationClientForTests } from '../lineage/recommendationClient';
import { useMockedServer } from './mockedServer';
import { extractedName, extractPagesOperationConfig, extractPagesProcessor, validateExtractPagesParameters } from '../extractPages/extractPagesOperation';
import {
  autoRotatedName,
  autoRotateOperationConfig,
  autoRotateProcessor,
  defaultAutoRotateParameters,
  plannedRotations,
  validateAutoRotateParameters,
  type AutoRotatePageReport,
  type AutoRotateReport,
  type NamedRotateReport,
} from '../autoRotate/autoRotateOperation';
import { pageLine, reportSummary } from '../autoRotate/rotateReport';
import { removeAnnotationsFromFiles } from '../removeAnnotations/removeAnnotationsOperation';

const BASE = 'http://127.0.0.1:45679';
const backend = vi.hoisted(() => ({ up: true, calls: 0 }));
vi.mock('../../desktop/backendBootstrap', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  ensureBackend: async () => {
    backend.calls += 1;
    if (!backend.up) throw new Error('The local backend did not answer in time.');
    return 'http://127.0.0.1:45679';
  },
}));

const server = useMockedServer(
  'bypass',
  http.post(`${BASE}/api/v1/file-run-events/reports`, () => new HttpResponse(null, { status: 204 })),
  http.post(`${BASE}/api/v1/proprietary/ui-data/tool-recommendations/usage`, () => new HttpResponse(null, { status: 204 })),
);

beforeEach(() => {
  backend.up = true;
  backend.calls = 0;
  resetToolLineageForTests();
  resetRecommendationClientForTests();
});
afterEach(() => resetToolRunnerIntegrations());

const i18n = createInstance();
await i18n.init({ lng: 'en-US', resources: {}, interpolation: { escapeValue: false } });
const t: TFunction = i18n.t;

const pdf = (name: string) => new File([`%PDF-1.7 ${name}`], name, { type: name.endsWith('.pdf') ? 'application/pdf' : '', lastModified: 1 });
const wrapper = ({ children }: { children: ReactNode }) => <FileContextProvider enablePersistence={false}>{children}</FileContextProvider>;

async function setup<P>(config: ToolOperationConfig<P>, names: string[]) {
  const hook = renderHook(() => ({ op: useToolOperation(config), ctx: useFileContext() }), { wrapper });
  let added: VantorelFile[] = [];
  await act(async () => {
    added = await hook.result.current.ctx.addFiles(names.map(pdf));
  });
  return { hook, added };
}

const stubs = (hook: { result: { current: { ctx: ReturnType<typeof useFileContext> } } }) => hook.result.current.ctx.selectors.getVantorelFileStubs();

describe('tools without a server endpoint', () => {
  const inPage = custom<object>({
    operationType: 'removeAnnotations',
    endpoint: null,
    runsInBrowser: true,
    acceptsFile: pdfFilesOnly,
    customProcessor: async (_p, files) => ({ files: files.map((f) => new File(['%PDF-1.7 clean'], f.name, { type: 'application/pdf' })), consumedAllInputs: false }),
  });

  it('take PDFs only, never an image or a document of another kind', async () => {
    const { hook, added } = await setup(inPage, ['a.pdf', 'photo.png', 'notes.txt', 'b.pdf']);
    expect(hook.result.current.op.getEligibleFiles({}, added).map((f) => f.name)).toEqual(['a.pdf', 'b.pdf']);
    expect(pdfFilesOnly({ name: 'locked.pdf', type: 'application/pdf', processedFile: { isEncrypted: true } })).toBe(false);
  });

  it('run with the processing server down, and their results are new versions that undo', async () => {
    backend.up = false;
    const { hook, added } = await setup(inPage, ['a.pdf']);
    await act(() => hook.result.current.op.executeOperation({}, added));
    expect(hook.result.current.op.errorMessage).toBeNull();
    const [out] = stubs(hook);
    expect(out).toMatchObject({ name: 'a.pdf', parentFileId: added[0].fileId, versionNumber: 2 });
    expect(out.toolHistory.map((e) => e.toolId)).toEqual(['removeAnnotations']);
    await act(() => hook.result.current.op.undoOperation());
    expect(stubs(hook).map((s) => s.id)).toEqual([added[0].fileId]);
  });
});

describe('remove annotations', () => {
  it.each<[string, unknown, string]>([
    ['the failure with its text', new Error('page tree broken'), 'Failed to process b.pdf: page tree broken'],
    ['a failure without text', new Error(''), 'Failed to process b.pdf: Unknown error'],
  ])('a file that fails names it: %s', async (_label, failure, message) => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const remove = async (bytes: Uint8Array) => {
      if (new TextDecoder().decode(bytes).includes('b.pdf')) throw failure;
      return bytes;
    };
    await expect(removeAnnotationsFromFiles([pdf('a.pdf'), pdf('b.pdf')], remove)).rejects.toThrow(message);
    const [out] = await removeAnnotationsFromFiles([pdf('a.pdf')], remove);
    expect(out).toMatchObject({ name: 'a.pdf', type: 'application/pdf' });
    expect(logged.mock.calls[0][0]).toBe('Error processing file:');
    logged.mockRestore();
  });
});

describe('extract pages', () => {
  it.each<[string, number, string]>([
    ['1,3,5-8', 10, '1,3,5,6,7,8'],
    ['odd & 1-10', 20, '1,3,5,7,9'],
    ['8-6, 2, 2', 10, '2,6,7,8'],
    ['1-3,x', 10, '1,2,3'],
    ['40-50', 10, ''],
  ])('%s over %i pages sends "%s" and makes a new version of each input', async (expression, count, sent) => {
    const bodies: string[] = [];
    server.use(
      http.post(`${BASE}/api/v1/general/rearrange-pages`, async ({ request }) => {
        const form = await request.formData();
        bodies.push(String(form.get('pageNumbers')));
        return new HttpResponse(`%PDF-1.7 pages ${form.get('pageNumbers')}`, { headers: { 'content-type': 'application/pdf' } });
      }),
    );
    const config = { ...extractPagesOperationConfig, customProcessor: extractPagesProcessor(async () => count) };
    const { hook, added } = await setup(config, ['Report.pdf']);
    await act(() => hook.result.current.op.executeOperation({ pageNumbers: expression }, added));
    expect(bodies).toEqual([sent]);
    const [out] = stubs(hook);
    expect(out).toMatchObject({ name: 'Report_extracted_pages.pdf', parentFileId: added[0].fileId, versionNumber: 2 });
    expect(out.toolHistory.map((e) => e.toolId)).toEqual(['extractPages']);
  });

  it.each<[string, string]>([
    ['a.b.pdf', 'a.b_extracted_pages.pdf'],
    ['noext', 'noext_extracted_pages.pdf'],
    ['', 'document.pdf'],
  ])('names %j as %j', (input, expected) => expect(extractedName(input)).toBe(expected));

  it('needs an expression', () => {
    expect(validateExtractPagesParameters({ pageNumbers: '  ' })).toBe(false);
    expect(validateExtractPagesParameters({ pageNumbers: '2' })).toBe(true);
  });
});

const page = (over: Partial<AutoRotatePageReport>): AutoRotatePageReport => ({
  pageNumber: 1,
  currentRotation: 0,
  correction: 0,
  apply: true,
  confidence: 90,
  method: 'text',
  ...over,
});
const report = (pages: AutoRotatePageReport[]): AutoRotateReport => ({
  totalPages: pages.length,
  pagesToRotate: pages.filter((p) => p.apply && p.correction).length,
  pages,
});

describe('auto rotate', () => {
  it.each<[string, AutoRotatePageReport[], [number, number][]]>([
    ['applied turns, as engine codes', [page({ pageNumber: 1, correction: 90 }), page({ pageNumber: 3, correction: 270, currentRotation: 180 })], [[0, 1], [2, 1]]],
    ['not applied or no turn: left alone', [page({ correction: 90, apply: false }), page({ pageNumber: 2, correction: 0 })], []],
    ['the sum wraps past a full turn', [page({ correction: 180, currentRotation: 270 })], [[0, 1]]],
  ])('%s', (_label, pages, expected) => {
    expect([...plannedRotations(report(pages))]).toEqual(expected);
  });

  it('asks the server for a report only, and with no page to turn answers the input itself', async () => {
    const forms: Record<string, string>[] = [];
    server.use(
      http.post(`${BASE}/api/v1/misc/auto-rotate-pdf`, async ({ request }) => {
        const form = await request.formData();
        forms.push(Object.fromEntries([...form.entries()].filter(([k]) => k !== 'fileInput').map(([k, v]) => [k, String(v)])));
        return HttpResponse.json(report([page({ correction: 0 })]));
      }),
    );
    const seen: NamedRotateReport[] = [];
    const input = pdf('scan.pdf');
    const out = await autoRotateProcessor((r) => seen.push(r))(defaultAutoRotateParameters, [input]);
    expect(forms).toEqual([{ detectionMode: 'auto', confidenceThreshold: '14', inferUndetected: 'true', dryRun: 'true' }]);
    expect(out).toEqual({ files: [input], consumedAllInputs: true });
    expect(seen.map((r) => r.fileName)).toEqual(['scan.pdf']);
  });

  it('fails the run with the server\'s text, else its own', async () => {
    server.use(http.post(`${BASE}/api/v1/misc/auto-rotate-pdf`, () => new HttpResponse('The PDF is damaged', { status: 400 })));
    const { hook, added } = await setup({ ...autoRotateOperationConfig, getErrorMessage: () => 'fallback' }, ['a.pdf']);
    await act(() => hook.result.current.op.executeOperation(defaultAutoRotateParameters, added));
    expect(hook.result.current.op.errorMessage).toBe('fallback');
    expect(stubs(hook).map((s) => s.id)).toEqual([added[0].fileId]);
  });

  it.each<[string, string]>([
    ['scan.pdf', 'scan_auto_rotated.pdf'],
    ['Scan.PDF', 'Scan_auto_rotated.pdf'],
    ['scan', 'scan_auto_rotated.pdf'],
  ])('names %s as %s', (input, expected) => expect(autoRotatedName(input)).toBe(expected));

  it.each<[number, boolean]>([[14, true], [0, true], [-1, false], [Number.NaN, false]])('threshold %d valid: %s', (value, valid) =>
    expect(validateAutoRotateParameters({ ...defaultAutoRotateParameters, confidenceThreshold: value })).toBe(valid),
  );

  it.each<[string, Partial<AutoRotatePageReport>, Record<string, unknown>]>([
    ['a text turn', { pageNumber: 2, correction: 90, confidence: 87.25 }, { page: 'Page 2', turn: '90° CW', confidence: 'Confidence 87.3%', note: null, badge: 'Text' }],
    ['an OCR verdict below the threshold', { correction: 270, apply: false, method: 'osd', confidence: 3.456, note: 'belowThreshold' }, { turn: 'No change', confidence: 'Confidence 3.46', note: 'Below threshold', badge: 'OCR' }],
    ['a matched blank page', { correction: 90, method: 'inferred', confidence: null, note: 'inferredFromDocument' }, { turn: '90° CW', confidence: null, note: 'Same as the other pages', badge: 'Matched' }],
    ['a skipped page', { apply: false, method: 'none', confidence: null, note: 'tesseractUnavailable' }, { turn: 'No change', note: 'OCR not installed', badge: 'Skipped' }],
  ])('report line of %s', (_label, over, expected) => {
    expect(pageLine(page(over), t)).toMatchObject(expected);
  });

  it('sums up a file', () => {
    expect(reportSummary(report([page({ correction: 90 }), page({ pageNumber: 2 }), page({ pageNumber: 3, apply: false, correction: 180 })]), t)).toBe(
      '1 of 3 pages rotated, 2 left as they are',
    );
  });
});
