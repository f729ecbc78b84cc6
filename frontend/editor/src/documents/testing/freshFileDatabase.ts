import { afterAll, beforeAll, beforeEach, vi } from 'vitest';
import { closeAllDatabases, FILES_DATABASE } from '../storage/databaseManager';
import { keepBlobsInClones } from './keepBlobsInClones';

/** Registers the hooks of a test file that uses the file context: blobs kept in clones, an empty files database per test. */
export function useFreshFileDatabase(): void {
  let restoreClone: () => void;
  beforeAll(() => {
    restoreClone = keepBlobsInClones();
  });
  afterAll(() => restoreClone());
  beforeEach(async () => {
    for (const level of ['log', 'info', 'warn'] as const) vi.spyOn(console, level).mockImplementation(() => {});
    closeAllDatabases();
    await new Promise((resolve) => {
      const r = indexedDB.deleteDatabase(FILES_DATABASE.name);
      r.onsuccess = r.onerror = resolve;
    });
  });
}
