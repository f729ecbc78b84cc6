import { afterAll, beforeAll, beforeEach, vi } from 'vitest';
import { closeAllDatabases, FILES_DATABASE } from '../storage/databaseManager';
import { keepBlobsInClones } from './keepBlobsInClones';

type ConsoleLevel = 'log' | 'info' | 'warn' | 'error';

/**
 * Registers the hooks of a test file that uses the file context: blobs kept in clones, an empty files database per
 * test, and the console levels in `quiet` silenced.
 */
export function useFreshFileDatabase({ quiet = ['log', 'info', 'warn'] }: { quiet?: readonly ConsoleLevel[] } = {}): void {
  let restoreClone: () => void;
  beforeAll(() => {
    restoreClone = keepBlobsInClones();
  });
  afterAll(() => restoreClone());
  beforeEach(async () => {
    for (const level of quiet) vi.spyOn(console, level).mockImplementation(() => {});
    closeAllDatabases();
    await new Promise((resolve) => {
      const r = indexedDB.deleteDatabase(FILES_DATABASE.name);
      r.onsuccess = r.onerror = resolve;
    });
  });
}
