// The one place that opens the browser databases: one shared connection per database and page.

export interface IndexConfig {
  name: string;
  keyPath: string | string[];
  unique: boolean;
}

export interface StoreConfig {
  name: string;
  keyPath: string;
  autoIncrement?: boolean;
  indexes: IndexConfig[];
}

export interface DatabaseConfig {
  name: string;
  version: number;
  stores: StoreConfig[];
}

const plainIndexes = (...names: string[]): IndexConfig[] => names.map((name) => ({ name, keyPath: name, unique: false }));

export const FILES_DATABASE: DatabaseConfig = {
  name: 'vantorel-pdf-files',
  version: 11,
  stores: [
    {
      name: 'files',
      keyPath: 'id',
      indexes: plainIndexes('name', 'lastModified', 'originalFileId', 'parentFileId', 'versionNumber', 'folderId'),
    },
    { name: 'folders', keyPath: 'id', indexes: plainIndexes('parentFolderId', 'name', 'createdAt') },
    { name: 'local_folders', keyPath: 'id', indexes: plainIndexes('name') },
    { name: 'virtual_folders', keyPath: 'id', indexes: plainIndexes('parentFolderId', 'name', 'createdAt') },
  ],
};

/** Stores of earlier releases that an upgrade of the files database removes. */
export const OBSOLETE_FILES_STORES = ['folder_members', 'folder_run_states', 'smart_folders'];

/** Stored versions of the files database known to be broken; they are deleted before opening. */
const CORRUPT_FILES_VERSIONS = new Set([6, 7]);

/** Serves every blocked open, blocked delete and version probe. */
export const DATABASE_WAIT_MS = 5000;

const connections = new Map<string, IDBDatabase>();
const pendingOpens = new Map<string, Promise<IDBDatabase>>();

export function openDatabase(config: DatabaseConfig): Promise<IDBDatabase> {
  const open = connections.get(config.name);
  if (open) return Promise.resolve(open);
  const pending = pendingOpens.get(config.name);
  if (pending) return pending;
  const opening = (async () => {
    if (config.name === FILES_DATABASE.name) {
      const stored = await getDatabaseVersion(config.name);
      if (stored !== null && CORRUPT_FILES_VERSIONS.has(stored)) {
        console.warn(`Deleting corrupt SaaS v${stored} ${config.name} database. Files will be lost but the app will work.`);
        await deleteDatabase(config.name);
      }
    }
    return openConnection(config);
  })();
  pendingOpens.set(config.name, opening);
  opening.then(
    () => {
      if (pendingOpens.get(config.name) === opening) pendingOpens.delete(config.name);
    },
    () => {
      // Forget a failed open so that the next call tries again.
      if (pendingOpens.get(config.name) === opening) pendingOpens.delete(config.name);
    },
  );
  return opening;
}

function openConnection(config: DatabaseConfig): Promise<IDBDatabase> {
  const { name } = config;
  return new Promise<IDBDatabase>((resolve, reject) => {
    console.log(`Opening IndexedDB: ${name} v${config.version}`);
    const request = indexedDB.open(name, config.version);
    let gaveUp = false;
    let settled = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const stopTimer = () => {
      if (timer !== undefined) clearTimeout(timer);
      timer = undefined;
    };
    request.onblocked = () => {
      console.warn(
        `Opening ${name} is blocked by another connection (another tab on an older version?). Giving up in ${DATABASE_WAIT_MS}ms if it doesn't yield.`,
      );
      if (timer !== undefined) return;
      timer = setTimeout(() => {
        timer = undefined;
        if (settled) return;
        gaveUp = true;
        settled = true;
        reject(
          new Error(
            `Opening ${name} was blocked by another connection for ${DATABASE_WAIT_MS}ms. Close other tabs of this app and reload.`,
          ),
        );
      }, DATABASE_WAIT_MS);
    };
    request.onerror = () => {
      stopTimer();
      if (settled) return;
      settled = true;
      console.error(`Failed to open ${name}:`, request.error);
      reject(request.error ?? new Error(`Failed to open ${name}`));
    };
    request.onsuccess = () => {
      stopTimer();
      const db = request.result;
      if (gaveUp) {
        db.close();
        return;
      }
      settled = true;
      console.log(`Successfully opened ${name}`);
      db.onversionchange = () => {
        console.warn(`${name}: another tab requested a version change; closing this connection`);
        forget(name, db);
        db.close();
      };
      db.onclose = () => {
        console.log(`Database ${name} closed`);
        forget(name, db);
      };
      connections.set(name, db);
      resolve(db);
    };
    request.onupgradeneeded = (event) => {
      const db = request.result;
      const tx = request.transaction;
      if (!tx) return;
      console.log(`Upgrading ${name} from v${event.oldVersion} to v${event.newVersion}`);
      upgradeStores(db, tx, config, event.oldVersion);
    };
  });
}

function forget(name: string, db: IDBDatabase): void {
  if (connections.get(name) === db) connections.delete(name);
  pendingOpens.delete(name);
}

function upgradeStores(db: IDBDatabase, tx: IDBTransaction, config: DatabaseConfig, oldVersion: number): void {
  const isFilesDatabase = config.name === FILES_DATABASE.name;
  for (const storeConfig of config.stores) {
    let store: IDBObjectStore;
    if (db.objectStoreNames.contains(storeConfig.name)) {
      console.log(`Object store '${storeConfig.name}' already exists`);
      store = tx.objectStore(storeConfig.name);
    } else {
      store = db.createObjectStore(storeConfig.name, {
        keyPath: storeConfig.keyPath,
        ...(storeConfig.autoIncrement ? { autoIncrement: true } : {}),
      });
      console.log(`Created object store '${storeConfig.name}'`);
    }
    for (const index of storeConfig.indexes) {
      if (store.indexNames.contains(index.name)) continue;
      store.createIndex(index.name, index.keyPath, { unique: index.unique });
      console.log(`Created index '${index.name}' on '${storeConfig.name}'`);
    }
    if (isFilesDatabase && storeConfig.name === 'files') migrateFileRecords(store, tx, oldVersion);
  }
  if (isFilesDatabase) {
    for (const obsolete of OBSOLETE_FILES_STORES) {
      if (!db.objectStoreNames.contains(obsolete)) continue;
      db.deleteObjectStore(obsolete);
      console.info(`Dropped orphan SaaS store: ${obsolete}`);
    }
  }
}

/** Brings records written by older versions up to the current record shape. */
export function migrateFileRecord(record: Record<string, unknown>, oldVersion: number): boolean {
  if (oldVersion >= 9) return false;
  let changed = false;
  const fill = (key: string, value: unknown) => {
    if (record[key] === undefined) {
      record[key] = value;
      changed = true;
    }
  };
  if (oldVersion < 3) {
    fill('isLeaf', true);
    fill('versionNumber', 1);
    fill('originalFileId', record.id);
    if ('parentFileId' in record && record.parentFileId == null) {
      delete record.parentFileId;
      changed = true;
    }
    fill('toolHistory', []);
  }
  fill('folderId', null);
  return changed;
}

function migrateFileRecords(store: IDBObjectStore, tx: IDBTransaction, oldVersion: number): void {
  // A fresh database (old version 0) has nothing to migrate.
  if (oldVersion === 0 || oldVersion >= 9) return;
  let migrated = 0;
  const cursorRequest = store.openCursor();
  cursorRequest.onsuccess = () => {
    const cursor = cursorRequest.result;
    if (!cursor) {
      console.log(`Files-store migration complete (${migrated} records).`);
      return;
    }
    const record = { ...(cursor.value as Record<string, unknown>) };
    if (migrateFileRecord(record, oldVersion)) {
      const update = cursor.update(record);
      migrated += 1;
      update.onerror = () => {
        console.error('Failed to migrate record:', record.id, update.error);
        tx.abort();
      };
    }
    cursor.continue();
  };
  cursorRequest.onerror = () => {
    console.error('Files-store migration cursor failed:', cursorRequest.error);
    tx.abort();
  };
}

export function getDatabase(name: string): IDBDatabase | null {
  return connections.get(name) ?? null;
}

export function closeDatabase(name: string): void {
  const db = connections.get(name);
  connections.delete(name);
  pendingOpens.delete(name);
  db?.close();
}

export function closeAllDatabases(): void {
  for (const [name, db] of connections) {
    console.log(`Closing database: ${name}`);
    db.close();
  }
  connections.clear();
  pendingOpens.clear();
}

export function deleteDatabase(name: string): Promise<void> {
  closeDatabase(name);
  return new Promise<void>((resolve, reject) => {
    const request = indexedDB.deleteDatabase(name);
    let timer: ReturnType<typeof setTimeout> | undefined;
    let settled = false;
    const finish = (fn: () => void) => {
      if (timer !== undefined) clearTimeout(timer);
      if (settled) return;
      settled = true;
      fn();
    };
    request.onblocked = () => {
      console.warn(`Deleting ${name} is blocked by another connection; giving up in ${DATABASE_WAIT_MS}ms.`);
      if (timer !== undefined) return;
      timer = setTimeout(
        () => finish(() => reject(new Error(`Deleting ${name} was blocked by another connection for ${DATABASE_WAIT_MS}ms.`))),
        DATABASE_WAIT_MS,
      );
    };
    request.onerror = () => finish(() => reject(request.error ?? new Error(`Deleting ${name} failed`)));
    request.onsuccess = () =>
      finish(() => {
        console.log(`Deleted database: ${name}`);
        resolve();
      });
  });
}

/** The stored version of a database, or null when it does not exist or does not answer. */
export function getDatabaseVersion(name: string): Promise<number | null> {
  return new Promise<number | null>((resolve) => {
    let settled = false;
    const answer = (value: number | null) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      resolve(value);
    };
    const timer = setTimeout(() => {
      console.warn(`Version probe for ${name} did not answer in ${DATABASE_WAIT_MS}ms; proceeding without it.`);
      answer(null);
    }, DATABASE_WAIT_MS);
    let request: IDBOpenDBRequest;
    try {
      request = indexedDB.open(name);
    } catch {
      answer(null);
      return;
    }
    request.onupgradeneeded = () => {
      // The probe would create the database: undo that.
      request.transaction?.abort();
      answer(null);
    };
    request.onsuccess = () => {
      const db = request.result;
      const version = db.version;
      db.close();
      answer(version);
    };
    request.onerror = (event) => {
      event.preventDefault?.();
      answer(null);
    };
  });
}
