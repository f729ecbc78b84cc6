// The browser database of saved automations. Secret settings are stripped before anything is written.
import { withoutSecrets } from './automationSecrets';
import { newAutomationId, type AutomationConfig, type NewAutomation } from './automationTypes';

export const AUTOMATION_DB_NAME = 'VantorelPDF_Automations';
export const AUTOMATION_DB_VERSION = 1;
const STORE = 'automations';

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

const safeRecord = (automation: AutomationConfig): AutomationConfig => ({
  ...automation,
  operations: automation.operations.map(withoutSecrets),
});

class AutomationStorage {
  private db: IDBDatabase | null = null;
  private opening: Promise<IDBDatabase> | null = null;

  private open(): Promise<IDBDatabase> {
    if (this.db) return Promise.resolve(this.db);
    this.opening ??= new Promise<IDBDatabase>((resolve, reject) => {
      let req: IDBOpenDBRequest;
      try {
        req = indexedDB.open(AUTOMATION_DB_NAME, AUTOMATION_DB_VERSION);
      } catch {
        reject(new Error('Failed to open automation storage database'));
        return;
      }
      req.onupgradeneeded = () => {
        const db = req.result;
        if (!db.objectStoreNames.contains(STORE)) {
          const store = db.createObjectStore(STORE, { keyPath: 'id' });
          store.createIndex('name', 'name', { unique: false });
          store.createIndex('createdAt', 'createdAt', { unique: false });
        }
      };
      req.onsuccess = () => {
        this.db = req.result;
        this.db.onversionchange = () => {
          this.db?.close();
          this.db = null;
          this.opening = null;
        };
        resolve(req.result);
      };
      req.onerror = () => {
        this.opening = null;
        reject(new Error('Failed to open automation storage database'));
      };
    });
    return this.opening;
  }

  private async store(mode: IDBTransactionMode): Promise<IDBObjectStore> {
    const db = await this.open();
    if (!db.objectStoreNames.contains(STORE)) throw new Error('Database not initialized');
    return db.transaction(STORE, mode).objectStore(STORE);
  }

  private async run<T>(failure: string, work: () => Promise<T>): Promise<T> {
    try {
      return await work();
    } catch (error) {
      if (error instanceof Error && /^(Failed to open automation storage database|Database not initialized)$/.test(error.message)) throw error;
      throw new Error(failure, { cause: error });
    }
  }

  saveAutomation(automation: NewAutomation): Promise<AutomationConfig> {
    return this.run('Failed to save automation', async () => {
      const now = new Date().toISOString();
      const record = safeRecord({ ...automation, id: newAutomationId(), createdAt: now, updatedAt: now });
      await request((await this.store('readwrite')).add(record));
      return record;
    });
  }

  updateAutomation(automation: AutomationConfig): Promise<AutomationConfig> {
    return this.run('Failed to update automation', async () => {
      const record = safeRecord({ ...automation, updatedAt: new Date().toISOString() });
      await request((await this.store('readwrite')).put(record));
      return record;
    });
  }

  getAutomation(id: string): Promise<AutomationConfig | null> {
    return this.run('Failed to get automation', async () => ((await request((await this.store('readonly')).get(id))) as AutomationConfig | undefined) ?? null);
  }

  getAllAutomations(): Promise<AutomationConfig[]> {
    return this.run('Failed to get automations', async () => {
      const all = (await request((await this.store('readonly')).getAll())) as AutomationConfig[];
      return all.sort((a, b) => (a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0));
    });
  }

  deleteAutomation(id: string): Promise<void> {
    return this.run('Failed to delete automation', async () => {
      await request((await this.store('readwrite')).delete(id));
    });
  }

  async searchAutomations(query: string): Promise<AutomationConfig[]> {
    const all = await this.getAllAutomations();
    const needle = query.trim().toLowerCase();
    if (!needle) return all;
    return all.filter(
      (a) =>
        a.name.toLowerCase().includes(needle) ||
        (a.description ?? '').toLowerCase().includes(needle) ||
        a.operations.some((op) => op.operation.toLowerCase().includes(needle)),
    );
  }

  /** Closes the connection (tests start from a fresh database). */
  close(): void {
    this.db?.close();
    this.db = null;
    this.opening = null;
  }
}

export const automationStorage = new AutomationStorage();
