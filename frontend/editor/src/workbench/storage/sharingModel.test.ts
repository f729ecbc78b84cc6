import { describe, expect, it } from 'vitest';
import { activitySummary, isValidShareTarget, roleOf, sharedUsersOf, shareLinkAddress, withUser } from './sharingModel';

describe('sharing rules', () => {
  it.each([
    ['bob', true],
    ['  bob.smith+x@corp.example  ', true],
    ['ab', false],
    ['a'.repeat(51), false],
    ['a'.repeat(50), true],
    ['AnonymousUser', false],
    ['ALL_USERS', false],
    ['two words', false],
    ['bob;drop', false],
  ])('takes %j as a share target: %s', (input, valid) => expect(isValidShareTarget(input)).toBe(valid));

  it('replaces a listed user\'s role instead of adding a second row, and sorts added users by name', () => {
    const users = [{ username: 'carol', accessRole: 'viewer' }];
    expect(withUser(users, 'carol', 'editor')).toEqual([{ username: 'carol', accessRole: 'editor' }]);
    expect(withUser(users, 'bob', 'commenter').map((u) => u.username)).toEqual(['bob', 'carol']);
  });

  it('reads users from either answer shape, falling back to the editor role', () => {
    expect(sharedUsersOf({ id: 1, sharedUsers: [{ username: 'bob', accessRole: 'odd' }] })).toEqual([{ username: 'bob', accessRole: 'editor' }]);
    expect(sharedUsersOf({ id: 1, sharedWithUsers: ['bob'] })).toEqual([{ username: 'bob', accessRole: 'editor' }]);
    expect(roleOf(undefined)).toBe('editor');
    expect(roleOf('viewer')).toBe('viewer');
  });

  it.each([
    ['https://files.example/app/', 'https://files.example/app/share/T'],
    ['javascript:alert(1)', 'http://127.0.0.1:5/base/share/T'],
    [undefined, 'http://127.0.0.1:5/base/share/T'],
  ])('builds the link address under %j', (frontendUrl, address) =>
    expect(shareLinkAddress('T', frontendUrl, { origin: 'http://127.0.0.1:5', basePath: '/base' })).toBe(address));

  it('counts views and downloads and takes the newest access', () => {
    expect(
      activitySummary([
        { accessType: 'DOWNLOAD', accessedAt: 'b' },
        { accessType: 'VIEW', accessedAt: 'a' },
        { accessType: 'VIEW' },
        { accessType: 'OTHER' },
      ]),
    ).toEqual({ views: 2, downloads: 1, lastAccessed: 'b' });
  });
});
