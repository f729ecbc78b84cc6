import { describe, expect, it } from 'vitest';
import type { SingleFileToolConfig } from '../operation/toolOperationConfig';
import {
  defaultFlattenParameters,
  defaultReplaceColorParameters,
  defaultSanitizeParameters,
  defaultWatermarkParameters,
  flattenOperationConfig,
  removeCertSignOperationConfig,
  replaceColorOperationConfig,
  sanitizeOperationConfig,
  watermarkOperationConfig,
} from './contentOperations';
import {
  addPasswordOperationConfig,
  changePermissionsOperationConfig,
  defaultAddPasswordParameters,
  defaultPermissions,
  removePasswordOperationConfig,
  type AddPasswordParameters,
} from '../security/securityOperations';
import { defaultStampParameters, stampOperationConfig } from '../stamp/stampOperation';

const pdf = new File(['%PDF'], 'a.pdf');
const image = new File(['png'], 'logo.png', { type: 'image/png' });

/** The request's text fields, and the names of its file fields beside the input. */
function request<P>(config: SingleFileToolConfig<P>, change: Partial<P>) {
  const form = config.buildFormData({ ...(config.defaultParameters as P), ...change }, pdf);
  const texts: Record<string, string> = {};
  const files: string[] = [];
  for (const [k, v] of form.entries()) {
    if (k === 'fileInput') continue;
    if (v instanceof File) files.push(k);
    else texts[k] = v;
  }
  return { texts, files };
}

const valid = <P>(config: SingleFileToolConfig<P>, change: Partial<P>) =>
  config.validateParams ? config.validateParams({ ...(config.defaultParameters as P), ...change }) : true;

describe('request fields', () => {
  it.each<[string, SingleFileToolConfig<never>, object, Record<string, string>, string[]]>([
    ['sanitize defaults', sanitizeOperationConfig as never, {}, { removeJavaScript: 'true', removeEmbeddedFiles: 'true', removeXMPMetadata: 'false', removeMetadata: 'false', removeLinks: 'false', removeFonts: 'false' }, []],
    ['watermark text: opacity in 0..1, type text when none chosen', watermarkOperationConfig as never, { watermarkType: 'text', watermarkText: 'DRAFT' }, { watermarkType: 'text', fontSize: '12', rotation: '0', opacity: '0.5', widthSpacer: '50', heightSpacer: '50', alphabet: 'roman', customColor: '#d3d3d3', convertPDFToImage: 'false', watermarkText: 'DRAFT' }, []],
    ['watermark image: the image file, no text', watermarkOperationConfig as never, { watermarkType: 'image', watermarkText: 'x', watermarkImage: image, opacity: 25 }, { watermarkType: 'image', fontSize: '12', rotation: '0', opacity: '0.25', widthSpacer: '50', heightSpacer: '50', alphabet: 'roman', customColor: '#d3d3d3', convertPDFToImage: 'false' }, ['watermarkImage']],
    ['watermark nothing chosen sends text', watermarkOperationConfig as never, {}, { watermarkType: 'text', fontSize: '12', rotation: '0', opacity: '0.5', widthSpacer: '50', heightSpacer: '50', alphabet: 'roman', customColor: '#d3d3d3', convertPDFToImage: 'false' }, []],
    ['stamp: colour gets its #, opacity 50 is 0.5', stampOperationConfig as never, { stampText: 'Hi', customColor: 'ff0000' }, { stampType: 'text', pageNumbers: '1', customMargin: 'medium', position: '5', fontSize: '40', rotation: '0', opacity: '0.5', overrideX: '-1', overrideY: '-1', customColor: '#ff0000', alphabet: 'roman', stampText: 'Hi' }, []],
    ['stamp image', stampOperationConfig as never, { stampType: 'image', stampText: 'Hi', stampImage: image }, { stampType: 'image', pageNumbers: '1', customMargin: 'medium', position: '5', fontSize: '40', rotation: '0', opacity: '0.5', overrideX: '-1', overrideY: '-1', customColor: '#d3d3d3', alphabet: 'roman' }, ['stampImage']],
    ['replace colours: high contrast', replaceColorOperationConfig as never, {}, { replaceAndInvertOption: 'HIGH_CONTRAST_COLOR', highContrastColorCombination: 'WHITE_TEXT_ON_BLACK' }, []],
    ['replace colours: custom', replaceColorOperationConfig as never, { replaceAndInvertOption: 'CUSTOM_COLOR' }, { replaceAndInvertOption: 'CUSTOM_COLOR', textColor: '#000000', backGroundColor: '#ffffff' }, []],
    ['replace colours: inversion', replaceColorOperationConfig as never, { replaceAndInvertOption: 'FULL_INVERSION' }, { replaceAndInvertOption: 'FULL_INVERSION' }, []],
    ['flatten without a resolution', flattenOperationConfig as never, {}, { flattenOnlyForms: 'false' }, []],
    ['flatten with a resolution', flattenOperationConfig as never, { renderDpi: 200 }, { flattenOnlyForms: 'false', renderDpi: '200' }, []],
    ['remove certificate signatures', removeCertSignOperationConfig as never, {}, {}, []],
    ['change permissions: the flags only', changePermissionsOperationConfig as never, { permissions: { ...defaultPermissions, preventPrinting: true } }, { ...Object.fromEntries(Object.keys(defaultPermissions).map((k) => [k, 'false'])), preventPrinting: 'true' }, []],
    ['remove password', removePasswordOperationConfig as never, { password: 'pw' }, { password: 'pw' }, []],
  ])('%s', (_label, config, change, texts, files) => {
    const r = request(config, change as never);
    expect(r.texts).toEqual(texts);
    expect(r.files).toEqual(files);
  });

  it.each<[Partial<AddPasswordParameters>, string]>([
    [{}, '256'],
    [{ keyLength: 128 }, '128'],
    // a saved automation from before 40-bit keys were withdrawn
    [{ keyLength: 40 as never }, '256'],
  ])('add password %j sends key length %s, AES-256 by default', (change, keyLength) => {
    const r = request(addPasswordOperationConfig, { ...change, password: 'u' });
    expect(r.texts.keyLength).toBe(keyLength);
    expect(r.texts.password).toBe('u');
    expect(r.texts.ownerPassword).toBe('');
    expect(r.texts.preventModify).toBe('false');
    expect(defaultAddPasswordParameters.keyLength).toBe(256);
  });
});

describe('run rules', () => {
  it.each<[string, SingleFileToolConfig<never>, object, boolean]>([
    ['sanitize defaults', sanitizeOperationConfig as never, {}, true],
    ['sanitize nothing chosen', sanitizeOperationConfig as never, Object.fromEntries(Object.keys(defaultSanitizeParameters).map((k) => [k, false])), false],
    ['sanitize only fonts', sanitizeOperationConfig as never, { removeJavaScript: false, removeEmbeddedFiles: false, removeFonts: true }, true],
    ['watermark no type', watermarkOperationConfig as never, { watermarkText: 'x' }, false],
    ['watermark blank text', watermarkOperationConfig as never, { watermarkType: 'text', watermarkText: '   ' }, false],
    ['watermark text', watermarkOperationConfig as never, { watermarkType: 'text', watermarkText: 'x' }, true],
    ['watermark image missing', watermarkOperationConfig as never, { watermarkType: 'image' }, false],
    ['watermark image', watermarkOperationConfig as never, { watermarkType: 'image', watermarkImage: image }, true],
    ['stamp blank text', stampOperationConfig as never, {}, false],
    ['stamp text', stampOperationConfig as never, { stampText: 'Hi' }, true],
    ['stamp image', stampOperationConfig as never, { stampType: 'image', stampImage: image }, true],
    ['remove password empty', removePasswordOperationConfig as never, {}, false],
    ['remove password given', removePasswordOperationConfig as never, { password: 'x' }, true],
    ['add password always', addPasswordOperationConfig as never, {}, true],
    ['flatten always', flattenOperationConfig as never, defaultFlattenParameters, true],
    ['replace colours always', replaceColorOperationConfig as never, defaultReplaceColorParameters, true],
  ])('%s: %s', (_label, config, change, expected) => {
    expect(valid(config, change as never)).toBe(expected);
  });

  it('posts to the endpoints the server serves', () => {
    expect([sanitizeOperationConfig, watermarkOperationConfig, stampOperationConfig, replaceColorOperationConfig, flattenOperationConfig, removeCertSignOperationConfig, addPasswordOperationConfig, changePermissionsOperationConfig, removePasswordOperationConfig].map((c) => c.endpoint)).toEqual([
      '/api/v1/security/sanitize-pdf',
      '/api/v1/security/add-watermark',
      '/api/v1/misc/add-stamp',
      '/api/v1/misc/replace-invert-pdf',
      '/api/v1/misc/flatten',
      '/api/v1/security/remove-cert-sign',
      '/api/v1/security/add-password',
      '/api/v1/security/add-password',
      '/api/v1/security/remove-password',
    ]);
    expect(defaultWatermarkParameters.watermarkType).toBe('');
    expect(defaultStampParameters.stampType).toBe('text');
  });
});
