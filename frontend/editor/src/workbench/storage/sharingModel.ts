import { ACCESS_ROLES, type AccessRole, type ShareAccess, type SharedUser, type StoredFileInfo } from './storageApi';

// The rules of the sharing dialog that do not draw anything.

/** A role from the server, falling back to editor when it is missing or unknown. */
export const roleOf = (role: unknown): AccessRole => (ACCESS_ROLES.includes(role as AccessRole) ? (role as AccessRole) : 'editor');

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
const USERNAME = /^[A-Za-z0-9@._+-]{3,50}$/;
const RESERVED = ['all_users', 'anonymoususer'];

export const isEmail = (value: string) => EMAIL.test(value.trim());

/** Whether the user input names someone a file can be shared with. */
export function isValidShareTarget(input: string): boolean {
  const value = input.trim();
  if (!value || RESERVED.includes(value.toLowerCase())) return false;
  return EMAIL.test(value) || USERNAME.test(value);
}

/** The users a stored file is shared with: `sharedUsers`, else the older `sharedWithUsers` as editors. */
export function sharedUsersOf(info: StoredFileInfo): SharedUser[] {
  if (Array.isArray(info.sharedUsers)) return info.sharedUsers.map((u) => ({ username: u.username, accessRole: roleOf(u.accessRole) }));
  if (Array.isArray(info.sharedWithUsers)) return info.sharedWithUsers.map((username) => ({ username, accessRole: 'editor' }));
  return [];
}

/** The list after sharing with `username`: that user's role replaced, or the user added and the list sorted by name. */
export function withUser(users: SharedUser[], username: string, accessRole: AccessRole): SharedUser[] {
  if (users.some((u) => u.username === username)) return users.map((u) => (u.username === username ? { ...u, accessRole } : u));
  return [...users, { username, accessRole }].sort((a, b) => a.username.localeCompare(b.username));
}

/** The address of a share link: under the configured front-end address when it is http(s), else under this app. */
export function shareLinkAddress(token: string, frontendUrl: unknown, location: { origin: string; basePath: string }): string {
  if (typeof frontendUrl === 'string' && /^https?:\/\//i.test(frontendUrl.trim())) return `${frontendUrl.trim().replace(/\/+$/, '')}/share/${token}`;
  return `${location.origin}${location.basePath.replace(/\/+$/, '')}/share/${token}`;
}

/** Views, downloads and the newest access of a link's activity (newest first). */
export function activitySummary(accesses: ShareAccess[]) {
  return {
    views: accesses.filter((a) => a.accessType === 'VIEW').length,
    downloads: accesses.filter((a) => a.accessType === 'DOWNLOAD').length,
    lastAccessed: accesses[0]?.accessedAt,
  };
}
