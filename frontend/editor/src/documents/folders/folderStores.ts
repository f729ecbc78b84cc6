// The three folder stores of the files database: the server cache, this browser's virtual folders, mounted directories.
import { createFileId } from '../fileIdentity';
import { FILES_DATABASE, openDatabase } from '../storage/databaseManager';
import {
  checkVirtualDepth,
  colorForName,
  kindOf,
  normalizePath,
  type FolderId,
  type FolderKind,
  type FolderRecord,
} from './folderRecord';

const db = () => openDatabase(FILES_DATABASE);

function done(tx: IDBTransaction, failed: string, aborted: string): Promise<void> {
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error ?? new Error(failed));
    tx.onabort = () => reject(tx.error ?? new Error(aborted));
  });
}

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

/** One store that holds folders of one kind only. */
class KindStore {
  constructor(
    readonly storeName: string,
    readonly kind: FolderKind,
    private readonly owner: string,
    private readonly verb: string,
  ) {}

  protected check(folder: FolderRecord): void {
    if (kindOf(folder) !== this.kind)
      throw new Error(`${this.owner} ${this.verb}; got kind "${kindOf(folder)}" for ${folder.id}`);
  }

  async getAllFolders(): Promise<FolderRecord[]> {
    const tx = (await db()).transaction(this.storeName, 'readonly');
    return request(tx.objectStore(this.storeName).getAll() as IDBRequest<FolderRecord[]>);
  }

  async getFolder(id: FolderId): Promise<FolderRecord | null> {
    const tx = (await db()).transaction(this.storeName, 'readonly');
    return ((await request(tx.objectStore(this.storeName).get(id))) as FolderRecord | undefined) ?? null;
  }

  protected async write(put: FolderRecord[], remove: FolderId[] = [], clear = false): Promise<void> {
    put.forEach((f) => this.check(f));
    const tx = (await db()).transaction(this.storeName, 'readwrite');
    const finished = done(tx, `${this.storeName} write failed`, `${this.storeName} write aborted`);
    const store = tx.objectStore(this.storeName);
    if (clear) store.clear();
    remove.forEach((id) => store.delete(id));
    put.forEach((f) => store.put(f));
    await finished;
  }

  clearAll(): Promise<void> {
    return this.write([], [], true);
  }
}

/** The browser's copy of the server's folders. */
class ServerFolderCache extends KindStore {
  constructor() {
    super('folders', 'server', 'folderStorage', 'caches server folders only');
  }
  replaceAll(folders: FolderRecord[]): Promise<void> {
    return this.write(folders, [], true);
  }
  upsertFolder(folder: FolderRecord): Promise<void> {
    return this.write([folder]);
  }
  removeFolders(ids: FolderId[]): Promise<void> {
    return this.write([], ids);
  }
}

/** Folders that live only in this browser. */
class VirtualFolderStore extends KindStore {
  constructor() {
    super('virtual_folders', 'virtual', 'virtualFolderStorage', 'owns virtual folders only');
  }

  private async byId(): Promise<Map<FolderId, FolderRecord>> {
    return new Map((await this.getAllFolders()).map((f) => [f.id, f]));
  }

  async createFolder(name: string, parentId: FolderId | null = null): Promise<FolderRecord> {
    if (parentId) checkVirtualDepth(parentId, await this.byId());
    const now = Date.now();
    const folder: FolderRecord = {
      id: createFileId(),
      kind: 'virtual',
      name,
      parentFolderId: parentId,
      color: colorForName(name),
      createdAt: now,
      updatedAt: now,
    };
    await this.write([folder]);
    return folder;
  }

  async updateFolder(id: FolderId, fields: Partial<Omit<FolderRecord, 'id' | 'kind'>>): Promise<FolderRecord | null> {
    const folder = await this.getFolder(id);
    if (!folder) return null;
    const next = { ...folder, ...fields, id, kind: 'virtual' as const, updatedAt: Date.now() };
    await this.write([next]);
    return next;
  }

  async moveFolder(id: FolderId, parentId: FolderId | null): Promise<FolderRecord | null> {
    const all = await this.byId();
    const folder = all.get(id);
    if (!folder) return null;
    if (parentId === id) throw new Error('Cannot move a folder into itself');
    if (parentId) {
      for (let p: FolderId | null = parentId, steps = 0; p && steps <= all.size; p = all.get(p)?.parentFolderId ?? null, steps += 1)
        if (p === id) throw new Error('Cannot move a folder into its own subtree');
      checkVirtualDepth(parentId, all);
    }
    const next = { ...folder, parentFolderId: parentId, updatedAt: Date.now() };
    await this.write([next]);
    return next;
  }

  /** Deletes the folder and its whole subtree in one transaction; answers the removed ids. */
  async deleteFolder(id: FolderId): Promise<FolderId[]> {
    const database = await db();
    const tx = database.transaction(this.storeName, 'readwrite');
    const finished = done(tx, 'virtual folder delete failed', 'virtual folder delete aborted');
    const store = tx.objectStore(this.storeName);
    const all = (await request(store.getAll())) as FolderRecord[];
    const removed: FolderId[] = [];
    if (all.some((f) => f.id === id)) {
      const queue = [id];
      while (queue.length) {
        const next = queue.shift()!;
        if (removed.includes(next)) continue;
        removed.push(next);
        for (const f of all) if (f.parentFolderId === next) queue.push(f.id);
      }
      removed.forEach((r) => store.delete(r));
    }
    await finished;
    return removed;
  }
}

/** Directories on disk mounted as folders. */
class LocalFolderStore extends KindStore {
  constructor() {
    super('local_folders', 'local', 'localFolderStorage', 'owns local folders only');
  }

  async mountDirectory(directory: string, name: string): Promise<FolderRecord> {
    const wanted = normalizePath(directory);
    const existing = (await this.getAllFolders()).find((f) => f.directory && normalizePath(f.directory) === wanted);
    if (existing) return existing;
    const now = Date.now();
    const folder: FolderRecord = {
      id: createFileId(),
      kind: 'local',
      name,
      parentFolderId: null,
      color: colorForName(name),
      directory,
      createdAt: now,
      updatedAt: now,
    };
    await this.write([folder]);
    return folder;
  }

  removeFolder(id: FolderId): Promise<void> {
    return this.write([], [id]);
  }
}

export const folderStorage = new ServerFolderCache();
export const virtualFolderStorage = new VirtualFolderStore();
export const localFolderStorage = new LocalFolderStore();

