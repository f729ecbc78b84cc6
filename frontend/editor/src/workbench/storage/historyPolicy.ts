import { sharedUsersOf } from './sharingModel';
import type { StorageApi, StoredFileInfo } from './storageApi';

// Whether a stored item may hold its version history. One rule, decided on the item's sharing state as the server
// reports it at the moment of each upload: an item nobody else can read keeps its history; an item shared by a
// link or with a named user (or one that someone else shared with us) holds the current version alone unless its
// owner chose, in the sharing dialog, to share the history too.

const HISTORY_SHARED_KEY = 'vantorel.storage.historySharedIds';

function chosenIds(): Set<string> {
  try {
    const list: unknown = JSON.parse(localStorage.getItem(HISTORY_SHARED_KEY) ?? '[]');
    return new Set(Array.isArray(list) ? list.map(String) : []);
  } catch {
    return new Set();
  }
}

/** Whether the owner chose to share the history of the stored item `id`. */
export const historyChosen = (id: number | string) => chosenIds().has(String(id));

/** Records the owner's choice for the stored item `id`. */
export function chooseHistory(id: number | string, shared: boolean) {
  const ids = chosenIds();
  if (shared) ids.add(String(id));
  else ids.delete(String(id));
  try {
    localStorage.setItem(HISTORY_SHARED_KEY, JSON.stringify([...ids]));
  } catch {
    // Without storage the choice is lost, and the item falls back to the safe side: the current version alone.
  }
}

/** Whether anyone but its owner can read the stored item: a link, a named user, or it is someone else's. */
export const isSharedOnServer = (info: StoredFileInfo) =>
  info.ownedByCurrentUser === false || (info.shareLinks?.length ?? 0) > 0 || sharedUsersOf(info).length > 0;

/** Whether the item, as the server reports it now, may take the history: unshared, or shared by the owner's choice. */
export function historyAllowedFor(info: StoredFileInfo, id: number | string): boolean {
  if (!isSharedOnServer(info)) {
    // Nobody else reads it: an earlier choice is stale, and a later share asks again.
    chooseHistory(id, false);
    return true;
  }
  return info.ownedByCurrentUser !== false && historyChosen(id);
}

/**
 * Asks the server how the stored item is shared and answers whether an upload to it may carry the history. A new
 * item (no id) is the owner's alone. When the server cannot tell, nothing is uploaded.
 */
export async function historyAllowed(api: Pick<StorageApi, 'getFile'>, storedId: number | string | undefined | null): Promise<boolean> {
  if (storedId === undefined || storedId === null || storedId === '') return true;
  let info: StoredFileInfo;
  try {
    info = await api.getFile(storedId);
  } catch (error) {
    throw new Error(`Could not read how the stored file is shared; nothing was uploaded. (${error instanceof Error ? error.message : String(error)})`);
  }
  return historyAllowedFor(info, storedId);
}
