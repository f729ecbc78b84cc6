// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { bytesOfBinaryString, GOOGLE_API_SCRIPT, googleDriveConfigFrom, localScriptOverride, pickerMimeFilter } from './googleDriveConfig';

describe('the drive import configuration', () => {
  const full = { googleDriveEnabled: true, googleDriveClientId: 'c', googleDriveApiKey: 'k', googleDriveAppId: '1' };
  it.each([
    ['all named', full, true],
    ['switched off', { ...full, googleDriveEnabled: false }, false],
    ['no API key', { ...full, googleDriveApiKey: '' }, false],
    ['a blank app id', { ...full, googleDriveAppId: '  ' }, false],
    ['no configuration', null, false],
  ])('%s → on: %s', (_name, config, on) => {
    expect(googleDriveConfigFrom(config) !== null).toBe(on);
  });

  it.each([
    [undefined, GOOGLE_API_SCRIPT],
    ['http://127.0.0.1:9/api.js', 'http://127.0.0.1:9/api.js'],
    ['https://evil.example/api.js', GOOGLE_API_SCRIPT],
    ['javascript:alert(1)', GOOGLE_API_SCRIPT],
  ])('takes a replacement script %s only from this computer', (value, expected) => {
    expect(localScriptOverride(value, GOOGLE_API_SCRIPT)).toBe(expected);
  });

  it.each([
    [undefined, null],
    ['', null],
    ['application/pdf,*/*', null],
    ['application/pdf, image/*', 'application/pdf,image/jpeg,image/png,image/svg+xml'],
  ])('filters %s as %s', (types, filter) => {
    expect(pickerMimeFilter(types)).toBe(filter);
  });

  it('takes each character of a downloaded body as one byte', () => {
    expect([...bytesOfBinaryString('%PDF\u00ff\u0000')]).toEqual([37, 80, 68, 70, 255, 0]);
  });
});
