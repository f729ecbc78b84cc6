import { afterEach, describe, expect, it, vi } from 'vitest';
import { installEngineHooks, resetEngineHooks } from '../engineHooks';
import { createChildStub, wrapAsVantorelFile, type VantorelFile } from '../fileIdentity';
import * as analyzer from '../intake/fileAnalyzer';
import { fileStorage } from '../storage/fileStorage';
import { useFreshFileDatabase } from '../testing/freshFileDatabase';
import { makeFile } from '../testing/keepBlobsInClones';
import { tinyPdf, zipFile } from '../testing/craftZip';
import { getAddFilesProgress, subscribeAddFilesProgress } from './addProgress';
import { createFileOperations, type FileOperationDeps } from './fileOperations';
import { FileResourceManager } from './resourceManager';
import { createFileStore } from './store';

vi.mock('../../services/http/reports', () => ({ reportRemovedFiles: vi.fn(async () => {}) }));

useFreshFileDatabase({ quiet: ['log', 'info', 'warn', 'error'] });
afterEach(() => resetEngineHooks());

function setup(extra: Partial<FileOperationDeps> = {}) {
  const store = createFileStore();
  const bytes = new Map<string, VantorelFile>();
  const resources = new FileResourceManager(store, bytes);
  const dispatched: string[][] = [];
  const dispatch = store.dispatch;
  store.dispatch = (action) => {
    if (action.type === 'ADD_FILES') dispatched.push(action.payload.vantorelFileStubs.map((s) => s.name));
    dispatch(action);
  };
  const ops = createFileOperations({ store, bytes, resources, persistence: false, bumpRevision: () => {}, ...extra });
  const names = () => store.getState().files.ids.map((id) => store.getState().files.byId[id].name);
  return { store, bytes, ops, dispatched, names };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 20));

describe('adding files', () => {
  it('skips duplicates by name, size and time unless asked, and batches dispatches by five', async () => {
    const { ops, dispatched, names, store } = setup();
    await ops.addFilesWithOptions([makeFile('a.pdf'), makeFile('a.pdf')]);
    await ops.addFilesWithOptions([makeFile('a.pdf')]);
    expect(names()).toEqual(['a.pdf']);
    await ops.addFilesWithOptions([makeFile('a.pdf')], { allowDuplicates: true });
    expect(names()).toEqual(['a.pdf', 'a.pdf']);
    expect(new Set(store.getState().files.ids).size).toBe(2);

    const seen: number[] = [];
    const off = subscribeAddFilesProgress(() => seen.push(getAddFilesProgress().total));
    dispatched.length = 0;
    await ops.addFilesWithOptions(Array.from({ length: 12 }, (_, i) => makeFile(`f${i}.pdf`)));
    off();
    expect(dispatched.map((batch) => batch.length)).toEqual([5, 5, 2]);
    expect(seen).toContain(12);
    expect(getAddFilesProgress()).toEqual({ done: 0, total: 0 });
  });

  it('expands archives: a large one only after the user agrees, one with HTML never', async () => {
    const confirm = vi.fn(async () => false);
    const { ops, names } = setup({ confirmLargeExtraction: confirm });
    const many = zipFile(Array.from({ length: 25 }, (_, i) => ({ name: `p${i}.pdf`, data: tinyPdf(String(i)) })), 'many.zip');
    await ops.addFiles([many]);
    expect(confirm).toHaveBeenCalledWith(25, 'many.zip');
    expect(names()).toEqual(['many.zip']);

    const web = zipFile([{ name: 'index.html', data: tinyPdf() }, { name: 'a.pdf', data: tinyPdf() }], 'web.zip');
    const small = zipFile([{ name: 'docs/one.pdf', data: tinyPdf('1') }, { name: 'two.pdf', data: tinyPdf('2') }], 'small.zip');
    await ops.addFiles([web, small]);
    expect(names()).toEqual(['many.zip', 'web.zip', 'docs/one.pdf', 'two.pdf']);
    expect(confirm).toHaveBeenCalledTimes(1);
  });

  it('marks password-protected PDFs at once and never hydrates their pages', async () => {
    vi.spyOn(analyzer, 'isPDFUserPasswordProtected').mockImplementation(async (file) => (file as File).name.startsWith('locked'));
    const generateProcessedFile = vi.fn(async (_file: File) => ({ totalPages: 1, pages: [], lastProcessed: 1 }));
    installEngineHooks({ generateProcessedFile });
    const { ops, store } = setup();
    const [locked, open] = await ops.addFilesWithOptions([makeFile('locked.pdf'), makeFile('open.pdf')]);
    await settle();
    expect(store.getState().files.byId[locked.fileId].processedFile).toMatchObject({ isEncrypted: true, pages: [] });
    expect(generateProcessedFile).toHaveBeenCalledTimes(1);
    expect(generateProcessedFile.mock.calls[0][0]).toMatchObject({ name: 'open.pdf' });
    expect(store.getState().files.byId[open.fileId].processedFile?.totalPages).toBe(1);
  });

  it('hydrates in the background with at most two tasks at once', async () => {
    let running = 0;
    let peak = 0;
    installEngineHooks({
      generateProcessedFile: async () => {
        running += 1;
        peak = Math.max(peak, running);
        await new Promise((resolve) => setTimeout(resolve, 5));
        running -= 1;
        return { totalPages: 1, pages: [{ pageNumber: 1, rotation: 0, splitBefore: false }], lastProcessed: 1 };
      },
    });
    const { ops, store } = setup();
    await ops.addFilesWithOptions(Array.from({ length: 7 }, (_, i) => makeFile(`h${i}.pdf`)));
    await vi.waitFor(() =>
      expect(Object.values(store.getState().files.byId).every((s) => s.processedFile?.totalPages === 1)).toBe(true),
    );
    expect(peak).toBe(2);
  });
});

describe('consuming files', () => {
  async function consumed(silent = false, pin = false) {
    const env = setup({ persistence: true });
    const [a, b] = await env.ops.addFilesWithOptions([makeFile('a.pdf'), makeFile('b.pdf')]);
    env.store.dispatch({ type: 'SET_SELECTED_FILES', payload: { fileIds: [a.fileId] } });
    if (pin) env.store.dispatch({ type: 'PIN_FILE', payload: { fileId: a.fileId } });
    const parent = env.store.getState().files.byId[a.fileId];
    const raw = makeFile('a-out.pdf', 'out');
    const child = createChildStub(parent, { toolId: 'compress', timestamp: 1 }, raw);
    const out = wrapAsVantorelFile(raw, child.id);
    await env.ops.consumeFiles([a.fileId], [out], [child], { silent });
    return { ...env, a, b, parent, child, out };
  }

  it('puts outputs first as the new version, and undo brings the input back and forgets the output', async () => {
    const { ops, store, names, a, parent, child, bytes } = await consumed();
    expect(names()).toEqual(['a-out.pdf', 'b.pdf']);
    expect(store.getState().ui.selectedFileIds).toEqual([child.id]);
    expect((await fileStorage.getVantorelFileStub(a.fileId))?.isLeaf).toBe(false);

    await ops.undoConsumeFiles([a], [parent], [child.id]);
    expect(names()).toEqual(['a.pdf', 'b.pdf']);
    expect(store.getState().ui.selectedFileIds).toEqual([a.fileId]);
    expect(bytes.has(child.id)).toBe(false);
    expect(bytes.get(a.fileId)?.name).toBe('a.pdf');
    expect(await fileStorage.getVantorelFileStub(child.id)).toBeNull();
    expect((await fileStorage.getVantorelFileStub(a.fileId))?.isLeaf).toBe(true);
  });

  it('after undo, lists read from storage are told to read again once storage is back to the inputs', async () => {
    const seen: { outputStored: boolean; inputLeaf: boolean | undefined }[] = [];
    const env = await consumed();
    const { a, parent, child } = env;
    // The revision bump is how storage-backed lists learn of the change; what they would read at that moment counts.
    const bump = async () =>
      seen.push({
        outputStored: (await fileStorage.getVantorelFileStub(child.id)) !== null,
        inputLeaf: (await fileStorage.getVantorelFileStub(a.fileId))?.isLeaf,
      });
    const withBump = createFileOperations({ store: env.store, bytes: env.bytes, resources: new FileResourceManager(env.store, env.bytes), persistence: true, bumpRevision: () => void bump() });
    await withBump.undoConsumeFiles([a], [parent], [child.id]);
    await settle();
    expect(seen.at(-1)).toEqual({ outputStored: false, inputLeaf: true });
  });

  it('keeps a pinned input and changes nothing in silent mode when the input has left', async () => {
    const pinned = await consumed(false, true);
    expect(pinned.names()).toEqual(['a-out.pdf', 'a.pdf', 'b.pdf']);

    const env = setup();
    const [gone] = await env.ops.addFilesWithOptions([makeFile('gone.pdf')]);
    const parent = env.store.getState().files.byId[gone.fileId];
    await env.ops.removeFiles([gone.fileId]);
    const raw = makeFile('gone-out.pdf');
    const child = createChildStub(parent, { toolId: 'x', timestamp: 1 }, raw);
    await env.ops.consumeFiles([gone.fileId], [wrapAsVantorelFile(raw, child.id)], [child], { silent: true });
    expect(env.names()).toEqual([]);
  });

  it('makes the page metadata of a version that came without it, and leaves one that has it alone', async () => {
    const pages = [{ pageNumber: 1, rotation: 0, splitBefore: false }];
    const generateProcessedFile = vi.fn(async (_file: File) => ({ totalPages: 1, pages, lastProcessed: 2 }));
    installEngineHooks({ generateProcessedFile });
    const { ops, store } = setup();
    const [a, b] = await ops.addFilesWithOptions([makeFile('a.pdf'), makeFile('b.pdf')]);
    await vi.waitFor(() => expect(generateProcessedFile).toHaveBeenCalledTimes(2));
    // A version written by the viewer has no page metadata; a tool's output brings its own.
    const bare = createChildStub(store.getState().files.byId[a.fileId], { toolId: 'multiTool', timestamp: 1 }, makeFile('a.pdf', 'v2'));
    const made = { ...createChildStub(store.getState().files.byId[b.fileId], { toolId: 'rotate', timestamp: 1 }, makeFile('b.pdf', 'v2')) };
    made.processedFile = { totalPages: 1, pages, lastProcessed: 1 };
    await ops.consumeFiles([a.fileId, b.fileId], [wrapAsVantorelFile(makeFile('a.pdf', 'v2'), bare.id), wrapAsVantorelFile(makeFile('b.pdf', 'v2'), made.id)], [bare, made]);
    await vi.waitFor(() => expect(store.getState().files.byId[bare.id].processedFile?.pages).toEqual(pages));
    expect(generateProcessedFile).toHaveBeenCalledTimes(3);
    expect(store.getState().files.byId[made.id].processedFile?.lastProcessed).toBe(1);
  });

  it('restores the byte map when undo fails half way', async () => {
    const { ops, a, parent, child, bytes } = await consumed();
    const before = new Map(bytes);
    vi.spyOn(fileStorage, 'updateFileMetadata').mockRejectedValueOnce(new Error('disk gone'));
    await expect(ops.undoConsumeFiles([a], [parent], [child.id])).rejects.toThrow('disk gone');
    expect([...bytes.keys()].sort()).toEqual([...before.keys()].sort());
  });
});
