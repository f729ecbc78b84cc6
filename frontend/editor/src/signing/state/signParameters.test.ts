// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { DEFAULT_SIGN_PARAMETERS, validateSignParameters, type SignParameters } from './signParameters';

const p = (patch: Partial<SignParameters>): SignParameters => ({ ...DEFAULT_SIGN_PARAMETERS, ...patch });

describe('sign parameters', () => {
  it.each([
    ['a drawing with image data', p({ signatureData: 'data:image/png;base64,AA==' }), true],
    ['a drawing without image data', p({}), false],
    ['a text with a name', p({ signatureType: 'text', signerName: 'Ada' }), true],
    ['a text with a blank name', p({ signatureType: 'text', signerName: '  ' }), false],
    ['a position on the page with a size', p({ signatureData: 'd', position: { x: 0, y: 0, page: 0, width: 10, height: 5 } }), true],
    ['a position with no width', p({ signatureData: 'd', position: { x: 0, y: 0, page: 0, width: 0, height: 5 } }), false],
    ['a position before the page', p({ signatureData: 'd', position: { x: -1, y: 0, page: 0, width: 10, height: 5 } }), false],
  ])('%s: %s', (_name, parameters, valid) => expect(validateSignParameters(parameters)).toBe(valid));
});
