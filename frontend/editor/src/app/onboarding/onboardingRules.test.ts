// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  bypassRequested,
  detectOs,
  effectiveAdmin,
  flowComplete,
  flowContext,
  flowMayShow,
  flowSteps,
  migratedCompletion,
  offeredDownloads,
  resolveTourType,
  type OnboardingConfig,
  type SelectedRole,
  type TourType,
} from './onboardingRules';

describe('the onboarding flow', () => {
  it.each<[string, OnboardingConfig, SelectedRole, TourType, string[]]>([
    ['no login, nobody chose a role', { enableLogin: false }, null, 'whatsnew', ['welcome', 'desktop-install', 'tour-overview']],
    ['no login, the user chose admin', { enableLogin: false }, 'admin', 'whatsnew', ['welcome', 'processor-intro', 'admin-overview', 'desktop-install']],
    ['login, server says admin (the chosen role does not count)', { enableLogin: true, isAdmin: true }, 'user', 'whatsnew', ['welcome', 'processor-intro', 'admin-overview', 'desktop-install']],
    ['login, a plain user who chose admin', { isAdmin: false }, 'admin', 'whatsnew', ['welcome', 'desktop-install', 'tour-overview']],
    ['desktop slide switched off', { enableLogin: false, enableDesktopInstallSlide: false }, null, 'whatsnew', ['welcome', 'tour-overview']],
    ['the admin tour was asked for', { enableLogin: false }, null, 'admin', ['welcome', 'desktop-install']],
  ])('%s', (_name, config, role, tourType, steps) => {
    expect(flowSteps(flowContext(config, role, tourType, true))).toEqual(steps);
    // Without a download to offer the desktop slide is left out.
    expect(flowSteps(flowContext(config, role, tourType, false))).toEqual(steps.filter((s) => s !== 'desktop-install'));
  });

  it.each<[string, string[], number, string | null, boolean]>([
    ['an empty list', [], 0, null, true],
    ['the index past the end', ['welcome'], 1, null, true],
    ['stored completion', ['welcome'], 0, 'true', true],
    ['in the middle', ['welcome', 'tour-overview'], 1, null, false],
  ])('is complete with %s: %s', (_name, steps, index, stored, complete) => {
    expect(flowComplete(steps as never, index, stored)).toBe(complete);
  });

  it.each([
    ['/', true, false, false, true],
    ['/login', true, false, false, false],
    ['/oauth/consent/x', true, false, false, false],
    ['/merge', false, false, false, false], // configuration still loading
    ['/merge', true, true, false, false], // login on and no server session
    ['/merge', true, true, true, true],
  ])('may show on %s (config %s, login %s, token %s): %s', (path, configLoaded, loginEnabled, hasServerToken, expected) => {
    expect(flowMayShow({ path, configLoaded, loginEnabled, hasServerToken })).toBe(expected);
  });

  it('is bypassed by the query in any case or by the stored session flag', () => {
    expect(bypassRequested('?bypassOnboarding=TRUE', null)).toBe(true);
    expect(bypassRequested('?bypassOnboarding=no', null)).toBe(false);
    expect(bypassRequested('', 'true')).toBe(true);
    expect(bypassRequested('', null)).toBe(false);
  });

  it('carries over an earlier completion from either preference', () => {
    expect(migratedCompletion({ hasSeenIntroOnboarding: true })).toBe(true);
    expect(migratedCompletion({ hasCompletedOnboarding: true })).toBe(true);
    expect(migratedCompletion({})).toBe(false);
  });

  it('takes login as on unless switched off, and the admin flag only with login', () => {
    expect(effectiveAdmin({ isAdmin: true })).toBe(true);
    expect(effectiveAdmin({ enableLogin: false, isAdmin: true })).toBe(false);
    expect(resolveTourType('nonsense')).toBe('whatsnew');
    expect(resolveTourType('tools')).toBe('tools');
  });
});

describe('the desktop download slide', () => {
  it.each([
    ['Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)', false, undefined, 'ios'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)', true, undefined, 'ios'], // a touch Mac is an iPad
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)', false, undefined, 'mac'],
    ['Mozilla/5.0 (Linux; Android 14)', true, undefined, 'android'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64)', false, undefined, 'windows'],
    ['Mozilla/5.0 (X11; Linux x86_64)', false, undefined, 'linux-x64'],
    ['Mozilla/5.0 (X11; Linux x86_64)', false, { platform: 'Linux', architecture: 'arm' }, 'linux-arm64'],
  ])('%s (touch %s, %o) is %s', (ua, touch, platform, os) => {
    expect(detectOs(ua, touch, platform)).toBe(os);
  });

  it('offers only the systems with an address, in order', () => {
    expect(offeredDownloads({})).toEqual([]);
    expect(offeredDownloads({ Linux: 'https://l', Windows: ' https://w ', Mac: '' }).map((d) => d.system)).toEqual(['Windows', 'Linux']);
  });
});
