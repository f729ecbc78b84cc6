export const FAVORITES_STORAGE_KEY = 'vantorelpdf.favoriteTools';
export const RECENT_TOOLS_STORAGE_KEY = 'vantorelpdf.recentTools';

export function readIdList(storage: Storage, key: string): string[] {
  try {
    const parsed = JSON.parse(storage.getItem(key) ?? '[]');
    return Array.isArray(parsed) ? parsed.filter((v): v is string => typeof v === 'string') : [];
  } catch {
    return [];
  }
}

/** Adds the id at the end or removes it. */
export const toggledFavorites = (list: readonly string[], id: string): string[] =>
  list.includes(id) ? list.filter((x) => x !== id) : [...list, id];
