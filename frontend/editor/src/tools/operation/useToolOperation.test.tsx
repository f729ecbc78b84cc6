import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, renderHook, waitFor } from '@testing-library/react';
import { http, HttpResponse, delay } from 'msw';
import { setupServer } from 'msw/node';
import type { ReactNode } from 'react';
import { Blob as NodeBlob, File as NodeFile } from 'node:buffer';
import { FileContextProvider, useFileContext, useFileState, type VantorelFile } from '../../documents';
import { installToolRunnerIntegrations, resetToolRunnerIntegrations } from './runnerIntegrations';
import { custom, multiFile, singleFile, standardMultiFileForm, standardSingleFileForm, type ToolOperationConfig } from './toolOperationConfig';
import { useToolOperation } from './useToolOperation';
import { getToolChain, resetToolLineageForTests } from '../lineage/toolLineage';
import { resetRecommendationClientForTests } from '../lineage/recommendationClient';

const BASE = 'http://127.0.0.1:45678';
const backend = vi.hoisted(() => ({ up: true, calls: 0 }));
vi.mock('../../desktop/backendBootstrap', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  ensureBackend: async () => {
    backend.calls += 1;
    if (!backend.up) throw new Error('The local backend did not answer in time.');
    return 'http://127.0.0.1:45678';
  },
}));

const usageReports: unknown[] = [];
const server = setupServer(
  http.post(`${BASE}/api/v1/file-run-events/reports`, () => new HttpResponse(null, { status: 204 })),
  http.post(`${BASE}/api/v1/proprietary/ui-data/tool-recommendations/usage`, async ({ request }) => {
    usageReports.push(await request.json());
    return new HttpResponse(null, { status: 204 });
  }),
);

beforeAll(() => server.listen({ onUnhandledRequest: 'bypass' }));
afterAll(() => server.close());
// The requests travel through the platform's own fetch, so the files and forms are the platform's too
// (the page's stand-ins would be turned into text on the way).
const NodeFormData = (await new Response(new URLSearchParams('a=1')).formData()).constructor;

beforeEach(() => {
  vi.stubGlobal('Blob', NodeBlob);
  vi.stubGlobal('File', NodeFile);
  vi.stubGlobal('FormData', NodeFormData);
  backend.up = true;
  backend.calls = 0;
  usageReports.length = 0;
  resetToolLineageForTests();
  resetRecommendationClientForTests();
});
afterEach(() => {
  server.resetHandlers();
  resetToolRunnerIntegrations();
});

const pdf = (name: string, body = `%PDF-1.7 ${name}`) => new File([body], name, { type: 'application/pdf', lastModified: 1 });
const pdfReply = (text = '%PDF-1.7 out') => new HttpResponse(text, { headers: { 'content-type': 'application/pdf' } });

const compress = singleFile<{ level: number }>({
  operationType: 'compress',
  endpoint: '/api/v1/misc/compress-pdf',
  toApiParams: (p) => ({ optimizeLevel: p.level }),
  buildFormData: standardSingleFileForm((p: { level: number }) => ({ optimizeLevel: p.level })),
  defaultParameters: { level: 2 },
});

const merge = multiFile<object>({
  operationType: 'merge',
  endpoint: '/api/v1/general/merge-pdfs',
  buildFormData: standardMultiFileForm(() => ({}), 'fileInput'),
  filePrefix: 'merged_',
});

const wrapper = ({ children }: { children: ReactNode }) => (
  <FileContextProvider enablePersistence={false}>{children}</FileContextProvider>
);

async function setup<P>(config: ToolOperationConfig<P>, names: Array<string | File>) {
  const hook = renderHook(
    ({ cfg }) => ({ op: useToolOperation(cfg), ctx: useFileContext(), files: useFileState() }),
    { wrapper, initialProps: { cfg: config as ToolOperationConfig<P> } },
  );
  let added: VantorelFile[] = [];
  await act(async () => {
    added = await hook.result.current.ctx.addFiles(names.map((n) => (typeof n === 'string' ? pdf(n) : n)));
  });
  return { hook, added };
}

const ids = (hook: { result: { current: { files: { state: { files: { ids: string[] } } } } } }) => hook.result.current.files.state.files.ids;
const stubs = (hook: { result: { current: { ctx: ReturnType<typeof useFileContext> } } }) => hook.result.current.ctx.selectors.getVantorelFileStubs();
const errorIds = (hook: { result: { current: { files: { state: { ui: { errorFileIds: string[] } } } } } }) =>
  hook.result.current.files.state.ui.errorFileIds;

describe('single-file tools', () => {
  it('three inputs, the second fails: two new versions, the second marked and named, no error', async () => {
    server.use(
      http.post(`${BASE}/api/v1/misc/compress-pdf`, async ({ request }) => {
        const file = (await request.formData()).get('fileInput') as File;
        if (file.name === 'b.pdf') return HttpResponse.json({ message: 'broken' }, { status: 500 });
        return pdfReply(`%PDF out of ${file.name}`);
      }),
    );
    const { hook, added } = await setup(compress, ['a.pdf', 'b.pdf', 'c.pdf']);
    await act(() => hook.result.current.op.executeOperation({ level: 2 }, added));

    const op = hook.result.current.op;
    expect(op.errorMessage).toBeNull();
    expect(op.status).toBe('Processed 2/3 files. Failed: b.pdf');
    expect(op.files.map((f) => f.name)).toEqual(['a.pdf', 'c.pdf']);
    expect(op.isLoading).toBe(false);
    expect(op.progress).toBeNull();
    expect(errorIds(hook)).toEqual([added[1].fileId]);
    const now = stubs(hook);
    expect(now.map((s) => s.name).sort()).toEqual(['a.pdf', 'b.pdf', 'c.pdf']);
    const b = now.find((s) => s.name === 'b.pdf')!;
    expect(b.id).toBe(added[1].fileId);
    for (const [name, input] of [['a.pdf', added[0]], ['c.pdf', added[2]]] as const) {
      const out = now.find((s) => s.name === name)!;
      expect(out).toMatchObject({ parentFileId: input.fileId, originalFileId: input.fileId, versionNumber: 2 });
      expect(out.toolHistory.map((e) => e.toolId)).toEqual(['compress']);
    }
    expect(op.outputFileIds).toHaveLength(2);
  });

  it.each([
    ['an empty reply', () => new HttpResponse('', { headers: { 'content-type': 'application/pdf' } }), 'Failed to process all files: a.pdf'],
    ['a server failure', () => new HttpResponse('No such font', { status: 400 }), 'Failed to process all files: a.pdf'],
  ])('a single input with %s fails the run, marks the input and keeps it', async (_label, reply, message) => {
    server.use(http.post(`${BASE}/api/v1/misc/compress-pdf`, reply));
    const { hook, added } = await setup(compress, ['a.pdf']);
    await act(() => hook.result.current.op.executeOperation({ level: 2 }, added));
    expect(hook.result.current.op.errorMessage).toBe(message);
    expect(hook.result.current.op.status).toBe('');
    expect(errorIds(hook)).toEqual([added[0].fileId]);
    expect(ids(hook)).toEqual([added[0].fileId]);
  });

  it('an empty reply among others is a failure named after the endpoint', async () => {
    server.use(
      http.post(`${BASE}/api/v1/misc/compress-pdf`, async ({ request }) => {
        const file = (await request.formData()).get('fileInput') as File;
        return file.name === 'a.pdf' ? new HttpResponse('') : pdfReply();
      }),
    );
    const { hook, added } = await setup(compress, ['a.pdf', 'b.pdf']);
    const reports: unknown[] = [];
    server.use(
      http.post(`${BASE}/api/v1/file-run-events/reports`, async ({ request }) => {
        reports.push(await request.json());
        return new HttpResponse(null, { status: 204 });
      }),
    );
    await act(() => hook.result.current.op.executeOperation({ level: 2 }, added));
    expect(hook.result.current.op.status).toBe('Processed 1/2 files. Failed: a.pdf');
    await waitFor(() => expect(reports).toHaveLength(1));
    expect(reports[0]).toMatchObject({
      operation: 'compress',
      fileIds: [added[0].fileId],
      detail: '/api/v1/misc/compress-pdf returned an empty output',
    });
  });

  it('cancel ends the run: nothing consumed, cancelled status and error, no failure report', async () => {
    let reached!: () => void;
    const inFlight = new Promise<void>((resolve) => (reached = resolve));
    const reports: unknown[] = [];
    server.use(
      http.post(`${BASE}/api/v1/misc/compress-pdf`, async () => {
        reached();
        await delay('infinite');
        return pdfReply();
      }),
      http.post(`${BASE}/api/v1/file-run-events/reports`, async ({ request }) => {
        reports.push(await request.json());
        return new HttpResponse(null, { status: 204 });
      }),
    );
    const { hook, added } = await setup(compress, ['a.pdf', 'b.pdf']);
    let run!: Promise<void>;
    act(() => {
      run = hook.result.current.op.executeOperation({ level: 2 }, added);
    });
    await inFlight;
    await waitFor(() => expect(hook.result.current.op.progress).toEqual({ current: 1, total: 2, currentFileName: 'a.pdf' }));
    expect(hook.result.current.op.status).toBe('Processing a.pdf (1/2)');
    await act(async () => {
      hook.result.current.op.cancelOperation();
      await run;
    });
    const op = hook.result.current.op;
    expect(op).toMatchObject({ isLoading: false, progress: null, status: 'Operation cancelled', errorMessage: 'Operation was cancelled' });
    expect(ids(hook)).toEqual(added.map((f) => f.fileId));
    expect(errorIds(hook)).toEqual([]);
    expect(reports).toEqual([]);
  });

  it('undo restores the input; a second undo has nothing to undo', async () => {
    server.use(http.post(`${BASE}/api/v1/misc/compress-pdf`, () => pdfReply()));
    const active: string[] = [];
    installToolRunnerIntegrations({ setActiveFileId: (id) => active.push(id) });
    const { hook, added } = await setup(compress, ['a.pdf']);
    await act(() => hook.result.current.op.executeOperation({ level: 2 }, added));
    const [output] = ids(hook);
    expect(output).not.toBe(added[0].fileId);
    expect(active).toEqual([output]);
    expect(hook.result.current.op.status).toBe('Successfully processed 1 file');

    await act(() => hook.result.current.op.undoOperation());
    expect(ids(hook)).toEqual([added[0].fileId]);
    expect(stubs(hook)[0]).toMatchObject({ versionNumber: 1, isLeaf: true });
    expect(hook.result.current.op.status).toBe('Operation undone successfully');
    expect(hook.result.current.op.files).toEqual([]);

    await act(() => hook.result.current.op.undoOperation());
    expect(hook.result.current.op.errorMessage).toBe('No operation to undo');
  });

  it('a PDF turned into an image gives a new file, not a version, and opens the file editor', async () => {
    const toImage = singleFile<object>({
      operationType: 'convert',
      endpoint: '/api/v1/convert/pdf/img',
      buildFormData: standardSingleFileForm(() => ({ imageFormat: 'png' })),
      preserveBackendFilename: true,
    });
    server.use(
      http.post(`${BASE}/api/v1/convert/pdf/img`, () =>
        new HttpResponse('png', {
          headers: { 'content-type': 'image/png', 'content-disposition': 'attachment; filename="a.png"' },
        }),
      ),
    );
    const views: string[] = [];
    installToolRunnerIntegrations({ setWorkbenchView: (view) => views.push(view) });
    const { hook, added } = await setup(toImage, ['a.pdf']);
    await act(() => hook.result.current.op.executeOperation({}, added));
    const [stub] = stubs(hook);
    expect(stub).toMatchObject({ name: 'a.png', versionNumber: 1, toolHistory: [] });
    expect(stub.parentFileId).toBeUndefined();
    expect(views).toEqual(['fileEditor']);
    expect(hook.result.current.op.downloadFilename).toBe('a.png');
    expect(hook.result.current.op.downloadLocalPath).toBeNull();
  });
});

describe('starting a run', () => {
  it.each([
    ['no files at all', () => [], 'No file loaded'],
    ['only an empty file', () => [new File([], 'empty.pdf', { type: 'application/pdf' })], 'No valid files to process'],
    ['only files the endpoint does not take', () => [new File(['x'], 'photo.png', { type: 'image/png' })], 'No valid files to process'],
  ])('%s', async (_label, files, message) => {
    const { hook, added } = await setup(compress, files());
    await act(() => hook.result.current.op.executeOperation({ level: 2 }, added));
    expect(hook.result.current.op.errorMessage).toBe(message);
    expect(backend.calls).toBe(0);
    if (added[0]?.size === 0) expect(errorIds(hook)).toEqual([added[0].fileId]);
  });

  it('a server tool waits for the server and fails when it is offline', async () => {
    backend.up = false;
    const { hook, added } = await setup(compress, ['a.pdf']);
    await act(() => hook.result.current.op.executeOperation({ level: 2 }, added));
    expect(hook.result.current.op.errorMessage).toBe('Embedded backend is offline. Please try again shortly.');
    expect(hook.result.current.op.isLoading).toBe(false);
  });

  it.each([
    ['declared as running in the page', { runsInBrowser: true, endpoint: '/api/v1/misc/remove-annotations' }],
    ['a custom tool without endpoint', {}],
  ])('a browser-only tool (%s) runs while the server is offline', async (_label, extra) => {
    backend.up = false;
    const tool = custom<object>({
      operationType: 'adjustContrast',
      customProcessor: async (_p, files) => ({ files: files.map((f) => new File(['%PDF new'], f.name, { type: 'application/pdf' })), consumedAllInputs: false }),
      ...extra,
    });
    const { hook, added } = await setup(tool, ['a.pdf']);
    await act(() => hook.result.current.op.executeOperation({}, added));
    expect(hook.result.current.op.errorMessage).toBeNull();
    expect(stubs(hook)[0]).toMatchObject({ parentFileId: added[0].fileId, versionNumber: 2 });
  });

  it('an endpoint that resolves to nothing fails without sending anything', async () => {
    const sent = vi.fn();
    server.use(http.post(`${BASE}/api/v1/security/*`, () => (sent(), pdfReply())));
    const tool = singleFile<{ mode: string }>({
      operationType: 'redact',
      endpoint: (p) => (p.mode === 'automatic' ? '/api/v1/security/auto-redact' : null),
      buildFormData: standardSingleFileForm(() => ({})),
    });
    const { hook, added } = await setup(tool, ['a.pdf']);
    await act(() => hook.result.current.op.executeOperation({ mode: 'manual' }, added));
    expect(hook.result.current.op.errorMessage).toBe('This operation has no backend endpoint and cannot be executed directly.');
    expect(sent).not.toHaveBeenCalled();
  });
});

describe('multi-file tools', () => {
  it('a merge of three makes one new file and consumes all three', async () => {
    server.use(http.post(`${BASE}/api/v1/general/merge-pdfs`, () => pdfReply()));
    const views: string[] = [];
    installToolRunnerIntegrations({ setWorkbenchView: (view) => views.push(view) });
    const { hook, added } = await setup(merge, ['a.pdf', 'b.pdf', 'c.pdf']);
    await act(() => hook.result.current.op.executeOperation({}, added));
    const now = stubs(hook);
    expect(now).toHaveLength(1);
    expect(now[0]).toMatchObject({ name: 'merged_a.pdf', versionNumber: 1, type: 'application/pdf' });
    expect(views).toEqual(['viewer']);
  });

  it('a 422 naming a file marks it and ends with the invalid-file status, no error text, nothing consumed', async () => {
    const { hook, added } = await setup(merge, ['a.pdf', 'b.pdf', 'c.pdf']);
    server.use(
      http.post(`${BASE}/api/v1/general/merge-pdfs`, () =>
        HttpResponse.json({ errorFileIds: [added[1].fileId], message: 'corrupt' }, { status: 422 }),
      ),
    );
    await act(() => hook.result.current.op.executeOperation({}, added));
    const op = hook.result.current.op;
    expect(op.status).toBe('Process failed due to invalid/corrupted file(s)');
    expect(op.errorMessage).toBeNull();
    expect(errorIds(hook)).toEqual([added[1].fileId]);
    expect(ids(hook)).toEqual(added.map((f) => f.fileId));
  });

  it('a reply with no file fails with the no-files text', async () => {
    const { hook, added } = await setup(
      multiFile<object>({ ...merge, responseHandler: () => [] as File[] } as never),
      ['a.pdf', 'b.pdf'],
    );
    server.use(http.post(`${BASE}/api/v1/general/merge-pdfs`, () => pdfReply()));
    await act(() => hook.result.current.op.executeOperation({}, added));
    expect(hook.result.current.op.errorMessage).toBe('The server processed the request but returned no files.');
    expect(ids(hook)).toHaveLength(2);
  });
});

describe('custom tools: outputs belong to the inputs they name', () => {
  const tool = (outputNames: string[]) =>
    custom<object>({
      operationType: 'extractPages',
      runsInBrowser: true,
      customProcessor: async () => ({
        files: outputNames.map((name) => new File(['%PDF out'], name, { type: 'application/pdf' })),
        consumedAllInputs: false,
      }),
    });

  it('outputs named after some inputs replace only those; a skipped input stays and is marked', async () => {
    const { hook, added } = await setup(tool(['c.pdf', 'a.pdf']), ['a.pdf', 'b.pdf', 'c.pdf']);
    await act(() => hook.result.current.op.executeOperation({}, added));
    const now = stubs(hook);
    expect(now.find((s) => s.name === 'b.pdf')?.id).toBe(added[1].fileId);
    expect(now.find((s) => s.name === 'a.pdf')).toMatchObject({ parentFileId: added[0].fileId, versionNumber: 2 });
    expect(now.find((s) => s.name === 'c.pdf')).toMatchObject({ parentFileId: added[2].fileId, versionNumber: 2 });
    expect(errorIds(hook)).toEqual([added[1].fileId]);
  });

  it('outputs that name no input become new files and every input stays unmarked', async () => {
    const { hook, added } = await setup(tool(['a_extracted_pages.pdf']), ['a.pdf', 'b.pdf']);
    await act(() => hook.result.current.op.executeOperation({}, added));
    const now = stubs(hook);
    expect(now.map((s) => s.name).sort()).toEqual(['a.pdf', 'a_extracted_pages.pdf', 'b.pdf']);
    expect(now.find((s) => s.name === 'a_extracted_pages.pdf')).toMatchObject({ versionNumber: 1 });
    expect(errorIds(hook)).toEqual([]);
  });
});

describe('lineage of runs', () => {
  it('the output of compress then ocr, merged with a fresh file, carries compress>ocr>merge', async () => {
    server.use(
      http.post(`${BASE}/api/v1/misc/compress-pdf`, () => pdfReply()),
      http.post(`${BASE}/api/v1/misc/ocr-pdf`, () => pdfReply()),
      http.post(`${BASE}/api/v1/general/merge-pdfs`, () => pdfReply()),
    );
    const ocr = { ...compress, operationType: 'ocr', endpoint: '/api/v1/misc/ocr-pdf' };
    const { hook, added } = await setup(compress, ['a.pdf', 'fresh.pdf']);
    await act(() => hook.result.current.op.executeOperation({ level: 1 }, [added[0]]));
    hook.rerender({ cfg: ocr as never });
    await act(() => hook.result.current.op.executeOperation({ level: 1 } as never, [hook.result.current.ctx.selectors.getFiles().find((f) => f.name === 'a.pdf')!]));
    hook.rerender({ cfg: merge as never });
    const inputs = hook.result.current.ctx.selectors.getFiles();
    await act(() => hook.result.current.op.executeOperation({} as never, inputs));
    const [merged] = stubs(hook);
    expect(getToolChain(merged)).toEqual(['compress', 'ocr', 'merge']);
    await waitFor(() => expect(usageReports).toHaveLength(3));
    expect(usageReports[2]).toEqual({ toolKey: 'merge', priorChains: [['compress', 'ocr'], []] });
  });
});
