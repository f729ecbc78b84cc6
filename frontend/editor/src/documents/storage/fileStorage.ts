// Every workbench file version, bytes and stub fields, kept in the files store of the browser database.
//
// Some browsers refuse Blob values in IndexedDB, accept them and later lose their backing bytes, or never
// settle a large Blob write. Each case is detected here; the service then stores plain byte arrays for the
// rest of the browser's life, rescues the records it can still read and tells the user about the rest.

import i18n from '../../app/i18n/instance';
import { showToast } from '../../app/toast';
import {
  createQuickKey,
  inferDerivedFromTool,
  wrapAsVantorelFile,
  type ToolHistoryEntry,
  type VantorelFile,
  type VantorelFileStub,
} from '../fileIdentity';
import { FILES_DATABASE, openDatabase } from './databaseManager';

const STORE = 'files';
export const BLOB_VALUES_UNSUPPORTED_KEY = 'vantorel.indexeddb.blobValuesUnsupported';

const DAY_MS = 24 * 60 * 60 * 1000;

/** Time limits of the service; tests shorten them. */
export const fileStorageTimings = {
  thumbnailLifetimeMs: 30 * DAY_MS,
  thumbnailRenewAfterMs: 15 * DAY_MS,
  blobWriteBaseMs: 5000,
  /** Added per started 10,000 bytes of the file. */
  blobWritePer10kBytesMs: 1,
  readProbeMs: 3000,
};

/** Stub fields that are stored with the bytes, besides identity, name, size, type and times. */
const STORED_STUB_FIELDS = [
  'localFilePath',
  'diskSyncedSize',
  'diskSyncedModifiedMs',
  'orphanedFilePath',
  'diskConflictAt',
  'diskReloadedAt',
  'isDirty',
  'remoteStorageId',
  'remoteStorageUpdatedAt',
  'remoteOwnerUsername',
  'remoteOwnedByCurrentUser',
  'remoteAccessRole',
  'remoteSharedViaLink',
  'remoteHasShareLinks',
  'remoteShareToken',
  'parentFileId',
  'sourceFileIds',
  'classificationLabels',
  'classificationConfidence',
  'classificationLocked',
] as const;

export interface StoredFileRecord {
  id: string;
  fileId: string;
  quickKey: string;
  name: string;
  type: string;
  size: number;
  lastModified: number;
  createdAt: number;
  data: Blob | ArrayBuffer;
  thumbnail?: string;
  thumbnailStoredAt?: number;
  isLeaf: boolean;
  versionNumber: number;
  originalFileId: string;
  parentFileId?: string;
  toolHistory: ToolHistoryEntry[];
  derivedFromTool: boolean;
  sourceFileIds?: string[];
  folderId: string | null;
  [field: string]: unknown;
}

export interface StorageStats {
  used: number;
  available: number;
  fileCount: number;
  quota?: number;
}

/** A Blob write that neither committed nor failed in time. */
export class StalledWriteError extends Error {
  constructor(ms: number) {
    super(`write unsettled after ${ms}ms`);
    this.name = 'StalledWriteError';
  }
}

export class IdMismatchError extends Error {
  constructor(fileId: string, stubId: string) {
    super(`ID mismatch between VantorelFile (${fileId}) and stub (${stubId})`);
    this.name = 'IdMismatchError';
  }
}

/** Throws when a file's id and its stub's id differ: the bytes would be stored under the wrong version. */
export function assertFileMatchesStub(file: File, stub: Pick<VantorelFileStub, 'id'>): void {
  const fileId = (file as Partial<VantorelFile>).fileId;
  if (typeof fileId === 'string' && fileId !== stub.id) throw new IdMismatchError(fileId, stub.id);
}

const isBlob = (value: unknown): value is Blob => typeof Blob !== 'undefined' && value instanceof Blob;

/** Byte arrays may come from another realm (a worker, a test environment), so no instanceof. */
export const isByteArray = (value: unknown): value is ArrayBuffer =>
  Object.prototype.toString.call(value) === '[object ArrayBuffer]';

function isBlobRefusal(error: unknown): boolean {
  const name = (error as { name?: string } | null)?.name;
  return name === 'UnknownError' || name === 'DataCloneError';
}

function blobWriteTimeout(size: number): number {
  return fileStorageTimings.blobWriteBaseMs + Math.ceil(size / 10_000) * fileStorageTimings.blobWritePer10kBytesMs;
}

/** Resolves when the transaction commits; rejects with its error (or `abortMessage`) when it aborts. */
function transactionDone(tx: IDBTransaction, abortMessage = 'IndexedDB transaction aborted before it completed'): Promise<void> {
  return new Promise<void>((resolve, reject) => {
    tx.oncomplete = () => resolve();
    // A failed request aborts the transaction; the abort reports the failure.
    tx.onabort = () => reject(tx.error ?? new Error(abortMessage));
  });
}

function requestResult<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

/** `promise`, or the error of `onTimeout` once `ms` have passed without an answer. */
export function withTimeout<T>(promise: Promise<T>, ms: number, onTimeout: () => Error): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(onTimeout()), ms);
    promise.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (error) => {
        clearTimeout(timer);
        reject(error);
      },
    );
  });
}

/**
 * Reads the first byte of a Blob; an error is the failure, and so is a Blob that claims bytes but reads as
 * empty (how some engines answer once the backing store is gone).
 */
function probeBlob(blob: Blob): Promise<void> {
  return blob
    .slice(0, 1)
    .arrayBuffer()
    .then((bytes) => {
      if (blob.size > 0 && bytes.byteLength === 0) throw new Error('Blob reads back empty');
    });
}

class ProbeTimeout extends Error {}

function probeBlobWithTimeout(blob: Blob): Promise<void> {
  return withTimeout(probeBlob(blob), fileStorageTimings.readProbeMs, () => new ProbeTimeout('read probe timed out'));
}

/** The whole bytes of a Blob, after its backing store has answered a read probe. */
async function readBlobBytes(blob: Blob): Promise<ArrayBuffer> {
  try {
    await probeBlobWithTimeout(blob);
  } catch (error) {
    if (error instanceof ProbeTimeout) throw new Error('Blob backing store did not answer a read probe');
    throw error;
  }
  return blob.arrayBuffer();
}

function readBlobValuesSupported(): boolean {
  try {
    return globalThis.localStorage?.getItem(BLOB_VALUES_UNSUPPORTED_KEY) !== 'true';
  } catch {
    return true;
  }
}

export type UnreadableListener = (id: string) => void;

export class FileStorage {
  blobValuesSupported = readBlobValuesSupported();
  blobWriteVerified = false;
  blobReadbackVerified = false;
  readonly unwritableRecords = new Set<string>();
  readonly unreadableRecords = new Set<string>();
  readonly auditedRecords = new Set<string>();
  private readonly unreadableListeners = new Set<UnreadableListener>();

  private db(): Promise<IDBDatabase> {
    return openDatabase(FILES_DATABASE);
  }

  // ---------------------------------------------------------------- Blob support

  private switchBlobValuesOff(reason: 'rejected' | 'unreadable'): void {
    if (!this.blobValuesSupported) return;
    this.blobValuesSupported = false;
    try {
      globalThis.localStorage?.setItem(BLOB_VALUES_UNSUPPORTED_KEY, 'true');
    } catch {
      /* storage blocked: the switch holds for this page */
    }
    console.warn(
      reason === 'rejected'
        ? 'IndexedDB rejected a Blob value; falling back to in-memory copies on this browser. Very large files may now exhaust renderer memory.'
        : 'IndexedDB accepted a Blob value but could not read its bytes back; falling back to in-memory copies on this browser. Very large files may now exhaust renderer memory.',
    );
  }

  onUnreadableRecord(listener: UnreadableListener): () => void {
    this.unreadableListeners.add(listener);
    return () => this.unreadableListeners.delete(listener);
  }

  private markUnreadable(id: string, name: string): void {
    if (this.unreadableRecords.has(id)) return;
    this.unreadableRecords.add(id);
    for (const listener of [...this.unreadableListeners]) {
      try {
        listener(id);
      } catch (error) {
        console.error(error);
      }
    }
    console.error(`[fileStorage] stored data for "${name}" (${id}) cannot be read; the browser no longer has the blob's backing store`);
    showToast({
      alertType: 'warning',
      title: i18n.t('fileStorage.unreadable.title', 'File data is unavailable'),
      body: i18n.t('fileStorage.unreadable.body', {
        defaultValue:
          '"{{name}}" is saved in this browser but its contents can no longer be read. Upload the file again to keep working on it.',
        name,
      }),
      expandable: false,
      durationMs: 8000,
    });
  }

  /** Probes a read record's Blob once per page; rescues or reports it. */
  private async auditRecord(record: StoredFileRecord): Promise<void> {
    // A record that says it has bytes but holds none (a buffer handed elsewhere before it was stored, say) is
    // missing, never an empty file that tools would send on.
    const held = isBlob(record.data) ? record.data.size : (record.data?.byteLength ?? 0);
    if (held === 0 && record.size > 0) {
      this.markUnreadable(record.id, record.name);
      return;
    }
    if (!isBlob(record.data) || this.auditedRecords.has(record.id)) return;
    this.auditedRecords.add(record.id);
    try {
      await probeBlob(record.data);
    } catch {
      this.switchBlobValuesOff('unreadable');
      this.markUnreadable(record.id, record.name);
      return;
    }
    this.blobReadbackVerified = true;
    if (!this.blobValuesSupported) await this.rescueRecord(record.id);
  }

  /** Rewrites a still-readable Blob record as bytes before the browser can lose its backing store. */
  private async rescueRecord(id: string): Promise<void> {
    try {
      const record = await this.readRecord(id);
      if (!record || !isBlob(record.data)) return;
      const bytes = await withTimeout(record.data.arrayBuffer(), fileStorageTimings.readProbeMs, () => new Error('read timed out'));
      await this.putRecord({ ...record, data: bytes });
      console.info(`[fileStorage] rescued "${record.name}" (${id}) to an in-memory copy before this browser could lose its blob`);
    } catch (error) {
      console.warn(`[fileStorage] could not rescue ${id}:`, error);
    }
  }

  // ---------------------------------------------------------------- low-level record access

  private async readRecord(id: string): Promise<StoredFileRecord | undefined> {
    const db = await this.db();
    const tx = db.transaction(STORE, 'readonly');
    return requestResult(tx.objectStore(STORE).get(id) as IDBRequest<StoredFileRecord | undefined>);
  }

  private async putRecord(record: StoredFileRecord): Promise<void> {
    const db = await this.db();
    const tx = db.transaction(STORE, 'readwrite');
    const done = transactionDone(tx);
    tx.objectStore(STORE).put(record);
    await done;
  }

  /** Adds a new record; a timed write that neither commits nor fails in time is a stall. */
  private async addRecord(record: StoredFileRecord, timed: boolean): Promise<void> {
    const db = await this.db();
    const tx = db.transaction(STORE, 'readwrite');
    const done = transactionDone(tx);
    const write = (async () => {
      try {
        await requestResult(tx.objectStore(STORE).add(record));
      } catch (error) {
        // The abort of the transaction reports the failure; a synchronous refusal ends here.
        try {
          tx.abort();
        } catch {
          /* already finished */
        }
        throw error;
      }
      await done;
    })();
    done.catch(() => {});
    if (!timed) return write;
    const ms = blobWriteTimeout(record.size);
    return withTimeout(write, ms, () => {
      try {
        tx.abort();
      } catch {
        /* already finished */
      }
      return new StalledWriteError(ms);
    });
  }

  /** Reads, changes and writes one record in one transaction; `change` answering false leaves it alone. */
  private async updateRecord(id: string, change: (record: StoredFileRecord) => boolean): Promise<boolean> {
    const attempt = async (asBytes?: ArrayBuffer): Promise<boolean> => {
      const db = await this.db();
      const tx = db.transaction(STORE, 'readwrite');
      const done = transactionDone(tx);
      const store = tx.objectStore(STORE);
      const record = await requestResult(store.get(id) as IDBRequest<StoredFileRecord | undefined>);
      if (!record) {
        await done;
        return false;
      }
      if (asBytes) record.data = asBytes;
      if (change(record) === false) {
        await done;
        return false;
      }
      try {
        store.put(record);
      } catch (error) {
        try {
          tx.abort();
        } catch {
          /* already finished */
        }
        done.catch(() => {});
        throw error;
      }
      await done;
      return true;
    };
    try {
      return await attempt();
    } catch (error) {
      if (!isBlobRefusal(error)) throw error;
      const record = await this.readRecord(id);
      if (!record || !isBlob(record.data)) throw error;
      const bytes = await readBlobBytes(record.data);
      return attempt(bytes);
    }
  }

  // ---------------------------------------------------------------- writing

  private buildRecord(file: VantorelFile | File, stub: VantorelFileStub, data: Blob | ArrayBuffer): StoredFileRecord {
    const record: StoredFileRecord = {
      id: stub.id,
      fileId: stub.id,
      quickKey: createQuickKey(file),
      name: file.name,
      type: file.type,
      size: file.size,
      lastModified: file.lastModified,
      createdAt: stub.createdAt ?? Date.now(),
      data,
      isLeaf: stub.isLeaf ?? true,
      versionNumber: stub.versionNumber ?? 1,
      originalFileId: stub.originalFileId ?? stub.id,
      toolHistory: stub.toolHistory ?? [],
      derivedFromTool: stub.derivedFromTool ?? false,
      folderId: stub.folderId ?? null,
    };
    if (stub.thumbnailUrl) {
      record.thumbnail = stub.thumbnailUrl;
      record.thumbnailStoredAt = Date.now();
    }
    for (const field of STORED_STUB_FIELDS) {
      if (stub[field] !== undefined) (record as Record<string, unknown>)[field] = stub[field];
    }
    return record;
  }

  /** Adds a new record for a file version; a record with the same id makes the write fail. */
  async storeVantorelFile(file: VantorelFile | File, stub: VantorelFileStub): Promise<void> {
    assertFileMatchesStub(file, stub);
    const data: Blob | ArrayBuffer = this.blobValuesSupported ? file : await readBlobBytes(file);
    const record = this.buildRecord(file, stub, data);
    try {
      // A Blob write is given a time limit until one has been seen to work.
      await this.addRecord(record, !this.blobWriteVerified && isBlob(record.data));
    } catch (error) {
      const stalled = error instanceof StalledWriteError;
      if (!isBlob(record.data) || !(stalled || isBlobRefusal(error))) throw error;
      if (!stalled) this.switchBlobValuesOff('rejected');
      record.data = await readBlobBytes(file);
      await this.addRecord(record, true);
      return;
    }
    if (!isBlob(record.data)) return;
    this.blobWriteVerified = true;
    if (!this.blobReadbackVerified) await this.verifyReadback(file, stub.id);
  }

  private async verifyReadback(file: File, id: string): Promise<void> {
    const stored = await this.readRecord(id);
    if (!stored || !isBlob(stored.data)) return;
    try {
      await probeBlobWithTimeout(stored.data);
      this.blobReadbackVerified = true;
    } catch (error) {
      if (error instanceof ProbeTimeout) {
        console.warn(`[fileStorage] readability probe for ${id} did not answer in ${fileStorageTimings.readProbeMs}ms`);
        return;
      }
      this.switchBlobValuesOff('unreadable');
      try {
        await this.putRecord({ ...stored, data: await file.arrayBuffer() });
      } catch (rewriteError) {
        console.warn(`[fileStorage] could not rewrite ${id} as an in-memory copy:`, rewriteError);
      }
    }
  }

  /**
   * Stores the outputs of a tool run. The outputs are written first; only when every one of them is
   * stored are the inputs marked as older versions, so a failed or interrupted write never leaves a
   * chain without a current version. Outputs that could not be stored stay in memory and are reported.
   */
  async persistVersionedOutputs(
    inputIds: string[],
    outputFiles: (VantorelFile | File)[],
    outputStubs: VantorelFileStub[],
  ): Promise<{ storedIds: string[]; failedIds: string[] }> {
    if (outputFiles.length !== outputStubs.length) {
      throw new Error(`Mismatch between output files (${outputFiles.length}) and stubs (${outputStubs.length})`);
    }
    outputFiles.forEach((file, i) => assertFileMatchesStub(file, outputStubs[i]));
    const storedIds: string[] = [];
    const failedIds: string[] = [];
    for (let i = 0; i < outputFiles.length; i++) {
      if (await this.storeOrReport(outputFiles[i], outputStubs[i], 'Failed to persist output file to storage:')) {
        storedIds.push(outputStubs[i].id);
      } else failedIds.push(outputStubs[i].id);
    }
    const versioned = outputStubs.some((stub) => stub.versionNumber !== 1);
    if (versioned && failedIds.length === 0) {
      for (const id of inputIds) {
        try {
          await this.updateRecord(id, (record) => {
            record.isLeaf = false;
            return true;
          });
        } catch (error) {
          console.warn(`Failed to mark file ${id} as processed:`, error);
        }
      }
    }
    return { storedIds, failedIds };
  }

  /**
   * Stores a new file version; a failure is logged with `logLine` and reported to the user, and the
   * caller keeps the file in memory. Answers whether the file was stored.
   */
  async storeOrReport(file: VantorelFile | File, stub: VantorelFileStub, logLine = 'Failed to persist file to storage:'): Promise<boolean> {
    try {
      await this.storeVantorelFile(file, stub);
      return true;
    } catch (error) {
      console.error(logLine, file.name, error);
      reportUnsavedFile(file.name);
      return false;
    }
  }

  // ---------------------------------------------------------------- reading

  private recordToStub(record: StoredFileRecord): VantorelFileStub {
    const {
      data: _data,
      fileId: _fileId,
      thumbnail,
      thumbnailStoredAt,
      ...fields
    } = record;
    void _data;
    void _fileId;
    const stub = { ...fields } as unknown as VantorelFileStub;
    const fresh =
      thumbnail !== undefined &&
      typeof thumbnailStoredAt === 'number' &&
      Date.now() - thumbnailStoredAt < fileStorageTimings.thumbnailLifetimeMs;
    if (fresh) stub.thumbnailUrl = thumbnail;
    if (this.unreadableRecords.has(record.id)) stub.dataUnavailable = true;
    stub.derivedFromTool = inferDerivedFromTool(record as Partial<VantorelFileStub>);
    stub.folderId = record.folderId ?? null;
    stub.createdAt = record.createdAt ?? Date.now();
    return stub;
  }

  async getVantorelFile(id: string): Promise<VantorelFile | null> {
    if (this.unreadableRecords.has(id)) return null;
    const record = await this.readRecord(id);
    if (!record) return null;
    await this.auditRecord(record);
    if (this.unreadableRecords.has(id)) return null;
    const { data } = record;
    const reuse = data instanceof File && data.name === record.name && data.type === record.type && data.lastModified === record.lastModified;
    const file = reuse ? (data as File) : new File([data], record.name, { type: record.type, lastModified: record.lastModified });
    return wrapAsVantorelFile(file, record.fileId ?? record.id);
  }

  async getVantorelFiles(ids: string[]): Promise<VantorelFile[]> {
    const files = await Promise.all(ids.map((id) => this.getVantorelFile(id)));
    return files.filter((f): f is VantorelFile => f !== null);
  }

  async getVantorelFileStub(id: string): Promise<VantorelFileStub | null> {
    const record = await this.readRecord(id);
    if (!record) return null;
    void this.auditRecord(record);
    return this.recordToStub(record);
  }

  /** Every stub in the store (optionally filtered), ageing stored thumbnails on the way. */
  private async listStubs(filter?: (record: StoredFileRecord) => boolean): Promise<VantorelFileStub[]> {
    const db = await this.db();
    const tx = db.transaction(STORE, 'readonly');
    const stubs: VantorelFileStub[] = [];
    const renew: StoredFileRecord[] = [];
    const expire: StoredFileRecord[] = [];
    const now = Date.now();
    await new Promise<void>((resolve, reject) => {
      const request = tx.objectStore(STORE).openCursor();
      request.onerror = () => reject(request.error);
      request.onsuccess = () => {
        const cursor = request.result;
        if (!cursor) {
          resolve();
          return;
        }
        const record = cursor.value as StoredFileRecord;
        cursor.continue();
        if (typeof record.name !== 'string' || !record.name || typeof record.size !== 'number') return;
        if (record.thumbnail !== undefined && (!isBlob(record.data) || this.blobValuesSupported)) {
          const age = now - (record.thumbnailStoredAt ?? 0);
          if (age >= fileStorageTimings.thumbnailLifetimeMs) expire.push(record);
          else if (age >= fileStorageTimings.thumbnailRenewAfterMs) renew.push(record);
        }
        void this.auditRecord(record);
        if (filter && !filter(record)) return;
        const stub = this.recordToStub(record);
        stub.versionNumber = record.versionNumber ?? 1;
        stub.originalFileId = record.originalFileId ?? record.id;
        stub.toolHistory = record.toolHistory ?? [];
        stubs.push(stub);
      };
    });
    if (renew.length > 0) {
      void this.rewriteThumbnails(renew, (r) => ({ ...r, thumbnailStoredAt: Date.now() })).catch((e) =>
        console.warn('[fileStorage] thumbnail TTL bump failed', e),
      );
    }
    if (expire.length > 0) {
      void this.rewriteThumbnails(expire, (r) => {
        const { thumbnail: _t, thumbnailStoredAt: _s, ...rest } = r;
        void _t;
        void _s;
        return rest as StoredFileRecord;
      }).catch((e) => console.warn('[fileStorage] thumbnail expire failed', e));
    }
    return stubs;
  }

  private async rewriteThumbnails(records: StoredFileRecord[], change: (r: StoredFileRecord) => StoredFileRecord): Promise<void> {
    const db = await this.db();
    const tx = db.transaction(STORE, 'readwrite');
    const done = transactionDone(tx);
    const store = tx.objectStore(STORE);
    for (const record of records) {
      if (this.unwritableRecords.has(record.id)) continue;
      try {
        const request = store.put(change(record));
        request.onerror = (event) => {
          // One refused record does not abort the others.
          event.preventDefault();
          event.stopPropagation();
          this.unwritableRecords.add(record.id);
          if (isBlobRefusal(request.error)) this.switchBlobValuesOff('rejected');
          console.warn(`[fileStorage] thumbnail TTL bump skipped for ${record.id}:`, request.error);
        };
      } catch (error) {
        this.unwritableRecords.add(record.id);
        console.warn(`[fileStorage] thumbnail TTL bump could not be issued for ${record.id}:`, error);
      }
    }
    await done;
  }

  getAllVantorelFileStubs(): Promise<VantorelFileStub[]> {
    return this.listStubs();
  }

  getLeafVantorelFileStubs(): Promise<VantorelFileStub[]> {
    return this.listStubs((record) => record.isLeaf !== false);
  }

  async getHistoryChainStubs(originalFileId: string): Promise<VantorelFileStub[]> {
    const stubs = await this.listStubs((record) => (record.originalFileId || record.id) === originalFileId);
    return stubs.sort((a, b) => a.versionNumber - b.versionNumber);
  }

  /**
   * For files about to be deleted: their ancestors (present, not in the list) that no remaining record
   * descends from, nearest first.
   */
  async orphanedAncestorIds(ids: string[]): Promise<string[]> {
    const stubs = await this.listStubs();
    const byId = new Map(stubs.map((s) => [s.id, s]));
    const children = new Map<string, string[]>();
    for (const stub of stubs) {
      if (stub.parentFileId) children.set(stub.parentFileId, [...(children.get(stub.parentFileId) ?? []), stub.id]);
    }
    const descendants = (id: string, seen = new Set<string>()): string[] => {
      for (const child of children.get(id) ?? []) {
        if (seen.has(child)) continue;
        seen.add(child);
        descendants(child, seen);
      }
      return [...seen];
    };
    const going = new Set(ids);
    const orphans: string[] = [];
    let changed = true;
    while (changed) {
      changed = false;
      for (const id of [...going]) {
        const parent = byId.get(id)?.parentFileId;
        if (!parent || going.has(parent) || !byId.has(parent)) continue;
        if (descendants(parent).every((d) => going.has(d))) {
          going.add(parent);
          orphans.push(parent);
          changed = true;
        }
      }
    }
    return orphans;
  }

  // ---------------------------------------------------------------- folders

  async moveFilesToFolder(ids: string[], folderId: string | null): Promise<string[]> {
    const db = await this.db();
    const tx = db.transaction(STORE, 'readwrite');
    const done = transactionDone(tx, 'Move transaction aborted');
    const store = tx.objectStore(STORE);
    const moved: string[] = [];
    await Promise.all(
      ids.map(async (id) => {
        const record = await requestResult(store.get(id) as IDBRequest<StoredFileRecord | undefined>);
        if (!record) return;
        record.folderId = folderId;
        store.put(record);
        moved.push(id);
      }),
    );
    await done;
    return ids.filter((id) => moved.includes(id));
  }

  async clearFolderForFiles(folderIds: string[]): Promise<number> {
    const db = await this.db();
    const tx = db.transaction(STORE, 'readwrite');
    const done = transactionDone(tx, 'Clear folder transaction aborted');
    const index = tx.objectStore(STORE).index('folderId');
    let count = 0;
    await Promise.all(
      folderIds.map(
        (folderId) =>
          new Promise<void>((resolve, reject) => {
            const request = index.openCursor(IDBKeyRange.only(folderId));
            request.onerror = () => reject(request.error);
            request.onsuccess = () => {
              const cursor = request.result;
              if (!cursor) return resolve();
              cursor.update({ ...(cursor.value as StoredFileRecord), folderId: null });
              count += 1;
              cursor.continue();
            };
          }),
      ),
    );
    await done;
    return count;
  }

  // ---------------------------------------------------------------- deleting

  async deleteVantorelFile(id: string): Promise<void> {
    return this.deleteMultipleVantorelFiles([id]);
  }

  async deleteMultipleVantorelFiles(ids: string[]): Promise<void> {
    const db = await this.db();
    const tx = db.transaction(STORE, 'readwrite');
    const done = transactionDone(tx, 'Transaction aborted');
    const store = tx.objectStore(STORE);
    for (const id of ids) store.delete(id);
    await done;
  }

  async clearAll(): Promise<void> {
    const db = await this.db();
    const tx = db.transaction(STORE, 'readwrite');
    const done = transactionDone(tx, 'Transaction aborted');
    tx.objectStore(STORE).clear();
    await done;
  }

  // ---------------------------------------------------------------- record updates

  async updateThumbnail(id: string, thumbnail: string): Promise<boolean> {
    try {
      return await this.updateRecord(id, (record) => {
        record.thumbnail = thumbnail;
        record.thumbnailStoredAt = Date.now();
        return true;
      });
    } catch (error) {
      console.error('Failed to update thumbnail:', error);
      return false;
    }
  }

  private async setLeaf(id: string, isLeaf: boolean, failureLog: string): Promise<boolean> {
    try {
      await this.updateRecord(id, (record) => {
        record.isLeaf = isLeaf;
        return true;
      });
      return true;
    } catch (error) {
      console.error(failureLog, error);
      return false;
    }
  }

  markFileAsProcessed(id: string): Promise<boolean> {
    return this.setLeaf(id, false, 'Failed to mark file as processed:');
  }

  markFileAsLeaf(id: string): Promise<boolean> {
    return this.setLeaf(id, true, 'Failed to mark file as leaf:');
  }

  async updateFileMetadata(id: string, fields: Partial<StoredFileRecord>): Promise<boolean> {
    try {
      await this.updateRecord(id, (record) => {
        Object.assign(record, fields, { id: record.id, fileId: record.fileId });
        return true;
      });
      return true;
    } catch (error) {
      console.error('Failed to update file metadata:', error);
      return false;
    }
  }

  // ---------------------------------------------------------------- misc

  async getStorageStats(): Promise<StorageStats> {
    let used = 0;
    let fileCount = 0;
    let quota: number | undefined;
    try {
      const stubs = await this.listStubs();
      fileCount = stubs.length;
      used = stubs.reduce((sum, s) => sum + (s.size || 0), 0);
      const estimate = await navigator.storage?.estimate?.();
      quota = estimate?.quota;
    } catch (error) {
      console.warn('Could not get storage stats:', error);
    }
    return { used, available: quota !== undefined ? Math.max(0, quota - used) : 0, fileCount, quota };
  }

  async createBlobUrl(id: string): Promise<string | null> {
    try {
      const record = await this.readRecord(id);
      if (!record) return null;
      return URL.createObjectURL(new Blob([record.data], { type: record.type }));
    } catch (error) {
      console.error(`Failed to create blob URL for ${id}:`, error);
      return null;
    }
  }
}

/** Tells the user that a file could not be stored: it stays open now but would be gone after a reload. */
export function reportUnsavedFile(name: string): void {
  showToast({
    alertType: 'error',
    title: i18n.t('fileStorage.writeFailed.title', 'File not saved in this browser'),
    body: i18n.t('fileStorage.writeFailed.body', {
      defaultValue:
        '"{{name}}" stays open, but it could not be stored in this browser and will be gone after a reload. Download it to keep it.',
      name,
    }),
    expandable: false,
    durationMs: 12000,
  });
}

export const fileStorage = new FileStorage();
