import { afterEach, describe, expect, it } from 'vitest';
import { chooseHistory, historyAllowed } from './historyPolicy';
import type { StoredFileInfo } from './storageApi';

afterEach(() => localStorage.clear());

const api = (info: StoredFileInfo | Error) => ({ getFile: async () => (info instanceof Error ? Promise.reject(info) : info) });

describe('whether an upload may carry the history', () => {
  it.each<[string, StoredFileInfo, boolean, boolean]>([
    ['not shared', { id: 7, ownedByCurrentUser: true, shareLinks: [], sharedUsers: [] }, false, true],
    ['shared with a named user only', { id: 7, ownedByCurrentUser: true, shareLinks: [], sharedUsers: [{ username: 'bob' }] }, false, false],
    ['shared with a user through the older answer shape', { id: 7, ownedByCurrentUser: true, sharedWithUsers: ['bob'] }, false, false],
    ['shared by a link', { id: 7, ownedByCurrentUser: true, shareLinks: [{ token: 't' }] }, false, false],
    ['shared by a link, history chosen', { id: 7, ownedByCurrentUser: true, shareLinks: [{ token: 't' }] }, true, true],
    ['someone else\'s item, even with a choice recorded here', { id: 7, ownedByCurrentUser: false }, true, false],
  ])('%s', async (_, info, chosen, allowed) => {
    chooseHistory(7, chosen);
    expect(await historyAllowed(api(info), 7)).toBe(allowed);
  });

  it('forgets a choice once nobody else reads the item, so that sharing again does not inherit it', async () => {
    chooseHistory(7, true);
    expect(await historyAllowed(api({ id: 7, ownedByCurrentUser: true }), 7)).toBe(true);
    expect(await historyAllowed(api({ id: 7, ownedByCurrentUser: true, sharedUsers: [{ username: 'bob' }] }), 7)).toBe(false);
  });

  it('allows it for a new item and uploads nothing when the server cannot tell', async () => {
    expect(await historyAllowed(api(new Error('boom')), undefined)).toBe(true);
    await expect(historyAllowed(api(new Error('boom')), 7)).rejects.toThrow(/nothing was uploaded/);
  });
});
