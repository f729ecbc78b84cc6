import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { showToast } from '../../app/toast';
import { createChildStub, createNewStub, wrapAsVantorelFile, type VantorelFile, type VantorelFileStub } from '../fileIdentity';
import { useFreshFileDatabase } from '../testing/freshFileDatabase';
import { makeFile } from '../testing/keepBlobsInClones';
import { FILES_DATABASE, openDatabase } from './databaseManager';
import {
  BLOB_VALUES_UNSUPPORTED_KEY,
  FileStorage,
  IdMismatchError,
  fileStorageTimings,
  isByteArray,
  type StoredFileRecord,
} from './fileStorage';

vi.mock('../../app/toast', () => ({ showToast: vi.fn(() => 'toast-id') }));

const DAY = 24 * 60 * 60 * 1000;
const timings = { ...fileStorageTimings };

useFreshFileDatabase({ quiet: ['log', 'info', 'warn', 'error'] });

beforeEach(() => {
  vi.mocked(showToast).mockClear();
});

afterEach(() => {
  Object.assign(fileStorageTimings, timings);
});

function version(name: string, text = name): { file: VantorelFile; stub: VantorelFileStub } {
  const raw = makeFile(name, text);
  const stub = createNewStub(raw);
  return { file: wrapAsVantorelFile(raw, stub.id), stub };
}

function childOf(parent: VantorelFileStub, name: string) {
  const raw = makeFile(name);
  const stub = createChildStub(parent, { toolId: 'compress', timestamp: 1 }, raw);
  return { file: wrapAsVantorelFile(raw, stub.id), stub };
}

async function rawRecord(id: string): Promise<StoredFileRecord> {
  const db = await openDatabase(FILES_DATABASE);
  return new Promise((resolve) => {
    const r = db.transaction('files').objectStore('files').get(id);
    r.onsuccess = () => resolve(r.result as StoredFileRecord);
  });
}

const bytesOf = async (blob: Blob) => new Uint8Array(await blob.arrayBuffer());

/** Makes the store refuse Blob values the way some browsers do. */
function refuseBlobValues() {
  const refuse = (original: (...args: unknown[]) => IDBRequest) =>
    function (this: IDBObjectStore, value: unknown, ...rest: unknown[]) {
      if ((value as { data?: unknown })?.data instanceof Blob) throw new DOMException('refused', 'DataCloneError');
      return original.call(this, value, ...rest);
    };
  const { add, put } = IDBObjectStore.prototype;
  vi.spyOn(IDBObjectStore.prototype, 'add').mockImplementation(refuse(add as never) as never);
  vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(refuse(put as never) as never);
}

describe('fileStorage', () => {
  it('stores a version as a Blob and reads the same bytes and stub fields back', async () => {
    const storage = new FileStorage();
    const { file, stub } = version('a.pdf', 'hello');
    await storage.storeVantorelFile(file, { ...stub, thumbnailUrl: 'data:image/png;base64,AA', folderId: 'f1' });
    expect((await rawRecord(stub.id)).data).toBeInstanceOf(Blob);
    const back = await storage.getVantorelFile(stub.id);
    expect(back?.fileId).toBe(stub.id);
    expect(await bytesOf(back!)).toEqual(await bytesOf(file));
    expect(await storage.getVantorelFileStub(stub.id)).toMatchObject({
      id: stub.id,
      name: 'a.pdf',
      quickKey: stub.quickKey,
      thumbnailUrl: 'data:image/png;base64,AA',
      folderId: 'f1',
      isLeaf: true,
      derivedFromTool: false,
    });
    expect(storage.blobWriteVerified && storage.blobReadbackVerified).toBe(true);
    await expect(storage.storeVantorelFile(file, stub)).rejects.toThrow();
  });

  it('refuses a file whose id is not its stub id', async () => {
    const storage = new FileStorage();
    const { stub } = version('a.pdf');
    const other = wrapAsVantorelFile(makeFile('b.pdf'), 'someone-else');
    await expect(storage.storeVantorelFile(other, stub)).rejects.toThrow(IdMismatchError);
    expect(await storage.getAllVantorelFileStubs()).toEqual([]);
  });

  it('switches to byte copies for good after a Blob refusal, on this page and later pages', async () => {
    refuseBlobValues();
    const storage = new FileStorage();
    const { file, stub } = version('a.pdf', 'refused');
    await storage.storeVantorelFile(file, stub);
    expect(isByteArray((await rawRecord(stub.id)).data)).toBe(true);
    expect(storage.blobValuesSupported).toBe(false);
    expect(localStorage.getItem(BLOB_VALUES_UNSUPPORTED_KEY)).toBe('true');
    expect(console.warn).toHaveBeenCalledWith(expect.stringContaining('IndexedDB rejected a Blob value'));
    expect(await bytesOf((await storage.getVantorelFile(stub.id))!)).toEqual(await bytesOf(file));

    vi.restoreAllMocks();
    const nextPage = new FileStorage();
    expect(nextPage.blobValuesSupported).toBe(false);
    const later = version('b.pdf');
    await nextPage.storeVantorelFile(later.file, later.stub);
    expect(isByteArray((await rawRecord(later.stub.id)).data)).toBe(true);
  });

  it('stores bytes after a Blob write stalls, without switching Blob values off', async () => {
    fileStorageTimings.blobWriteBaseMs = 30;
    const original = IDBObjectStore.prototype.add;
    vi.spyOn(IDBObjectStore.prototype, 'add').mockImplementation(function (this: IDBObjectStore, value: unknown, key?: IDBValidKey) {
      if ((value as { data?: unknown }).data instanceof Blob) return {} as IDBRequest; // never settles
      // The write of the bytes that follows is given the usual time: on a loaded machine 30 ms may not be enough.
      fileStorageTimings.blobWriteBaseMs = 10_000;
      return original.call(this, value, key);
    });
    const storage = new FileStorage();
    const { file, stub } = version('big.pdf');
    await storage.storeVantorelFile(file, stub);
    expect(isByteArray((await rawRecord(stub.id)).data)).toBe(true);
    expect(storage.blobValuesSupported).toBe(true);
  });

  it.each([
    ['fails to read', () => Promise.reject(new Error('backing store gone'))],
    ['reads back empty', () => Promise.resolve(new ArrayBuffer(0))],
  ])('reports a record whose Blob lost its bytes (it %s) once, and answers no bytes for it', async (_case, read) => {
    const { file, stub } = version('lost.pdf');
    await new FileStorage().storeVantorelFile(file, stub);
    // The browser loses the backing store between pages.
    file.slice = () => ({ arrayBuffer: read }) as unknown as Blob;
    const storage = new FileStorage();
    const heard: string[] = [];
    storage.onUnreadableRecord((id) => heard.push(id));
    expect(await storage.getVantorelFile(stub.id)).toBeNull();
    expect(await storage.getVantorelFile(stub.id)).toBeNull();
    expect(heard).toEqual([stub.id]);
    expect(showToast).toHaveBeenCalledTimes(1);
    expect(showToast).toHaveBeenCalledWith(
      expect.objectContaining({
        alertType: 'warning',
        title: 'File data is unavailable',
        body: '"lost.pdf" is saved in this browser but its contents can no longer be read. Upload the file again to keep working on it.',
        expandable: false,
        durationMs: 8000,
      }),
    );
    expect((await storage.getVantorelFileStub(stub.id))?.dataUnavailable).toBe(true);
    expect(localStorage.getItem(BLOB_VALUES_UNSUPPORTED_KEY)).toBe('true');
  });

  it.each([
    ['an empty Blob', () => new Blob([])],
    ['a buffer emptied before it was stored', () => new ArrayBuffer(0)],
  ])('shows a record holding %s for its bytes as missing, not as an empty file', async (_case, empty) => {
    const { file, stub } = version('hollow.pdf', 'some bytes');
    await new FileStorage().storeVantorelFile(file, stub);
    const record = await rawRecord(stub.id);
    const db = await openDatabase(FILES_DATABASE);
    await new Promise((resolve) => {
      const put = db.transaction('files', 'readwrite').objectStore('files').put({ ...record, data: empty() });
      put.onsuccess = resolve;
    });
    const storage = new FileStorage();
    const heard: string[] = [];
    storage.onUnreadableRecord((id) => heard.push(id));
    expect(await storage.getVantorelFile(stub.id)).toBeNull();
    expect(heard).toEqual([stub.id]);
    expect((await storage.getVantorelFileStub(stub.id))?.dataUnavailable).toBe(true);
    expect(showToast).toHaveBeenCalledWith(expect.objectContaining({ title: 'File data is unavailable' }));
    // A file that really is empty stays an empty file.
    const raw = new File([], 'empty.txt', { type: 'text/plain' });
    const noneStub = createNewStub(raw);
    await storage.storeVantorelFile(wrapAsVantorelFile(raw, noneStub.id), noneStub);
    expect((await storage.getVantorelFile(noneStub.id))?.size).toBe(0);
  });

  it('rescues readable Blob records as bytes once Blob values are off', async () => {
    const { file, stub } = version('keep.pdf', 'keep me');
    await new FileStorage().storeVantorelFile(file, stub);
    localStorage.setItem(BLOB_VALUES_UNSUPPORTED_KEY, 'true');
    const storage = new FileStorage();
    await storage.getAllVantorelFileStubs();
    await vi.waitFor(async () => expect(isByteArray((await rawRecord(stub.id)).data)).toBe(true));
    expect(await bytesOf((await storage.getVantorelFile(stub.id))!)).toEqual(await bytesOf(file));
  });

  it('shows and renews a 20-day-old thumbnail and expires a 31-day-old one', async () => {
    const storage = new FileStorage();
    const young = version('young.pdf');
    const old = version('old.pdf');
    for (const v of [young, old]) await storage.storeVantorelFile(v.file, { ...v.stub, thumbnailUrl: 'data:t' });
    await storage.updateFileMetadata(young.stub.id, { thumbnailStoredAt: Date.now() - 20 * DAY });
    await storage.updateFileMetadata(old.stub.id, { thumbnailStoredAt: Date.now() - 31 * DAY });
    const stubs = await storage.getAllVantorelFileStubs();
    expect(stubs.find((s) => s.id === young.stub.id)?.thumbnailUrl).toBe('data:t');
    expect(stubs.find((s) => s.id === old.stub.id)?.thumbnailUrl).toBeUndefined();
    await vi.waitFor(async () => {
      expect(Date.now() - ((await rawRecord(young.stub.id)).thumbnailStoredAt ?? 0)).toBeLessThan(DAY);
      expect(await rawRecord(old.stub.id)).not.toHaveProperty('thumbnail');
    });
  });

  it('answers version chains in order, leaves, and ancestors left orphaned by a delete', async () => {
    const storage = new FileStorage();
    const v1 = version('a.pdf');
    const v2 = childOf(v1.stub, 'a2.pdf');
    const v3 = childOf(v2.stub, 'a3.pdf');
    const other = version('b.pdf');
    for (const v of [v3, other, v1, v2]) await storage.storeVantorelFile(v.file, v.stub);
    await storage.persistVersionedOutputs([], [], []);
    expect((await storage.getHistoryChainStubs(v1.stub.id)).map((s) => s.versionNumber)).toEqual([1, 2, 3]);
    await storage.markFileAsProcessed(v1.stub.id);
    await storage.markFileAsProcessed(v2.stub.id);
    expect((await storage.getLeafVantorelFileStubs()).map((s) => s.name).sort()).toEqual(['a3.pdf', 'b.pdf']);
    expect((await storage.orphanedAncestorIds([v3.stub.id])).sort()).toEqual([v1.stub.id, v2.stub.id].sort());
    expect(await storage.orphanedAncestorIds([v2.stub.id])).toEqual([]);
  });

  it('moves files into folders and clears folders', async () => {
    const storage = new FileStorage();
    const a = version('a.pdf');
    const b = version('b.pdf');
    for (const v of [a, b]) await storage.storeVantorelFile(v.file, v.stub);
    expect(await storage.moveFilesToFolder([a.stub.id, 'missing', b.stub.id], 'f1')).toEqual([a.stub.id, b.stub.id]);
    expect(await storage.clearFolderForFiles(['f1', 'f2'])).toBe(2);
    expect((await storage.getAllVantorelFileStubs()).map((s) => s.folderId)).toEqual([null, null]);
  });

  describe('persistVersionedOutputs', () => {
    async function storedInput(storage: FileStorage) {
      const input = version('in.pdf');
      await storage.storeVantorelFile(input.file, input.stub);
      return input;
    }

    it('stores the outputs, then marks the inputs as older versions', async () => {
      const storage = new FileStorage();
      const input = await storedInput(storage);
      const out = childOf(input.stub, 'out.pdf');
      expect(await storage.persistVersionedOutputs([input.stub.id], [out.file], [out.stub])).toEqual({
        storedIds: [out.stub.id],
        failedIds: [],
      });
      expect((await storage.getLeafVantorelFileStubs()).map((s) => s.id)).toEqual([out.stub.id]);
    });

    it('keeps the inputs current and tells the user when an output cannot be stored', async () => {
      const storage = new FileStorage();
      const input = await storedInput(storage);
      const good = childOf(input.stub, 'good.pdf');
      const bad = childOf(input.stub, 'bad.pdf');
      const original = IDBObjectStore.prototype.add;
      vi.spyOn(IDBObjectStore.prototype, 'add').mockImplementation(function (this: IDBObjectStore, value: unknown, key?: IDBValidKey) {
        if ((value as { name?: string }).name === 'bad.pdf') throw new DOMException('disk full', 'QuotaExceededError');
        return original.call(this, value, key);
      });
      const result = await storage.persistVersionedOutputs([input.stub.id], [good.file, bad.file], [good.stub, bad.stub]);
      expect(result).toEqual({ storedIds: [good.stub.id], failedIds: [bad.stub.id] });
      expect((await storage.getVantorelFileStub(input.stub.id))?.isLeaf).toBe(true);
      expect(console.error).toHaveBeenCalledWith('Failed to persist output file to storage:', 'bad.pdf', expect.anything());
      expect(showToast).toHaveBeenCalledWith(
        expect.objectContaining({ alertType: 'error', title: 'File not saved in this browser' }),
      );
    });

    it('leaves inputs alone for first-version outputs, and refuses mismatched counts and ids before writing', async () => {
      const storage = new FileStorage();
      const input = await storedInput(storage);
      const fresh = version('new.pdf');
      await storage.persistVersionedOutputs([input.stub.id], [fresh.file], [fresh.stub]);
      expect((await storage.getVantorelFileStub(input.stub.id))?.isLeaf).toBe(true);

      const out = childOf(input.stub, 'out.pdf');
      await expect(storage.persistVersionedOutputs([input.stub.id], [out.file], [])).rejects.toThrow(
        'Mismatch between output files (1) and stubs (0)',
      );
      const stray = wrapAsVantorelFile(makeFile('stray.pdf'), 'stray-id');
      await expect(storage.persistVersionedOutputs([input.stub.id], [out.file, stray], [out.stub, { ...out.stub, id: 'x' }])).rejects.toThrow(
        'ID mismatch between VantorelFile (stray-id) and stub (x)',
      );
      expect(await storage.getVantorelFileStub(out.stub.id)).toBeNull();
      expect((await storage.getVantorelFileStub(input.stub.id))?.isLeaf).toBe(true);
    });
  });
});
