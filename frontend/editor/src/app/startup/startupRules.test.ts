// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  agreementIdentityKey,
  analyticsChoicePending,
  disclaimerApplies,
  djb2Base36,
  passwordChangeProblem,
  requiresMfa,
  sanitizeMfaCode,
} from './startupRules';

describe('the login agreement', () => {
  it('hashes the session token with djb2 into unsigned base 36', () => {
    expect(djb2Base36('')).toBe((5381).toString(36));
    expect(djb2Base36('a')).toBe((5381 * 33 + 97).toString(36));
    // A long token overflows 32 bits and still comes out unsigned.
    expect(djb2Base36('x'.repeat(200))).toMatch(/^[0-9a-z]+$/);
    expect(parseInt(djb2Base36('x'.repeat(200)), 36)).toBeLessThan(2 ** 32);
  });

  it.each([
    [{ loginEnabled: false, serverToken: 'tok' }, 'anon'],
    [{ loginEnabled: true, serverToken: 'abc' }, `jwt:${djb2Base36('abc')}`],
    [{ loginEnabled: true, serverToken: null, userId: 'u7' }, 'user:u7'],
    [{ loginEnabled: true, serverToken: null }, 'session'],
  ])('accepts under the identity %o → %s', (options, key) => {
    expect(agreementIdentityKey(options)).toBe(key);
  });

  it.each([
    ['a disabled disclaimer', { enabled: false, content: 'x' }, true, null, false],
    ['blank content', { enabled: true, content: '  ' }, true, null, false],
    ['anonymous use not asked for', { enabled: true, content: 'x', showInAnonymousMode: false }, false, null, false],
    ['anonymous use asked for', { enabled: true, content: 'x', showInAnonymousMode: true }, false, null, true],
    ['login, not yet accepted', { enabled: true, content: 'x' }, true, 'jwt:other', true],
    ['login, accepted by this identity', { enabled: true, content: 'x' }, true, 'jwt:me', false],
  ])('%s', (_name, disclaimer, login, accepted, applies) => {
    expect(disclaimerApplies(disclaimer, login, accepted, 'jwt:me')).toBe(applies);
  });
});

describe('the start-up requirements', () => {
  it.each([
    ['nothing to say', {}, false],
    ['the account flag', { mfaRequired: true }, true],
    ['an account with a second factor already', { mfaEnabled: true, mfaRequired: true }, false],
    ['the account flag wins over the settings', { mfaRequired: false, settings: '{"mfaRequired":"true"}' }, false],
    ['the settings text, any case', { settings: '{"mfaRequired":"TRUE"}' }, true],
    ['unreadable settings', { settings: '{' }, false],
  ])('second factor with %s', (_name, account, required) => {
    expect(requiresMfa(account)).toBe(required);
  });

  it.each([
    [{ currentPassword: 'old-one-1', newPassword: '', confirmPassword: '' }, 'missing'],
    [{ currentPassword: '', newPassword: 'abcdefgh', confirmPassword: 'abcdefgh' }, 'missing'],
    [{ currentPassword: 'old-one-1', newPassword: 'abcdefgh', confirmPassword: 'abcdefgX' }, 'mismatch'],
    [{ currentPassword: 'old-one-1', newPassword: 'abcde', confirmPassword: 'abcde' }, 'short'],
    [{ currentPassword: 'old-one-1', newPassword: 'old-one-1', confirmPassword: 'old-one-1' }, 'same'],
    [{ currentPassword: 'old-one-1', newPassword: 'abcdefgh', confirmPassword: 'abcdefgh' }, null],
  ])('a forced change of %o finds %s', (fields, problem) => {
    expect(passwordChangeProblem(fields, true)).toBe(problem);
  });

  it('keeps only six digits of a typed code', () => {
    expect(sanitizeMfaCode('12a 34-5b678')).toBe('123456');
    expect(sanitizeMfaCode('abc')).toBe('');
  });

  it.each([
    ['an admin, analytics unset', { isAdmin: true }, false, true],
    ['an admin who answered', { isAdmin: true }, true, false],
    ['analytics already set', { isAdmin: true, enableAnalytics: false }, false, false],
    ['not an admin', { isAdmin: false }, false, false],
    ['no login', { enableLogin: false, isAdmin: true }, false, false],
  ])('asks for the analytics choice: %s', (_name, config, answered, pending) => {
    expect(analyticsChoicePending(config, answered)).toBe(pending);
  });
});
