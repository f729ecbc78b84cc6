import { describe, expect, it } from 'vitest';
import {
  BUILT_IN_TSA_PRESETS,
  certificateComplete,
  certSignOperationConfig,
  defaultCertSignParameters,
  timestampPdfOperationConfig,
  tsaChoices,
  type CertSignParameters,
} from './certSignOperation';

const key = new File(['k'], 'k.pem');
const cert = new File(['c'], 'c.pem');
const store = new File(['s'], 's.p12');
const pdf = new File(['%PDF-1.7'], 'in.pdf', { type: 'application/pdf' });

function fields(p: Partial<CertSignParameters>): Record<string, string> {
  const form = certSignOperationConfig.buildFormData({ ...defaultCertSignParameters, ...p }, pdf);
  const out: Record<string, string> = {};
  for (const [k, v] of form.entries()) out[k] = typeof v === 'string' ? v : `file:${(v as File).name}`;
  return out;
}

describe('certificate signing request', () => {
  it.each([
    ['server certificate', { signMode: 'AUTO' as const, password: 'ignored', p12File: store }, { certType: 'SERVER' }],
    ['PKCS12 upload', { certType: 'PKCS12' as const, p12File: store, password: 'pw' }, { certType: 'PKCS12', password: 'pw', p12File: 'file:s.p12' }],
    ['PEM pair', { certType: 'PEM' as const, privateKeyFile: key, certFile: cert }, { certType: 'PEM', password: '', privateKeyFile: 'file:k.pem', certFile: 'file:c.pem' }],
    ['token', { signMode: 'DEVICE' as const, certType: 'PKCS11' as const, pkcs11LibraryPath: '/lib/p11.so', pkcs11Slot: 0, alias: 'me', password: '1234' },
      { certType: 'PKCS11', password: '1234', pkcs11LibraryPath: '/lib/p11.so', pkcs11Slot: '0', alias: 'me' }],
    ['visible signature', { signMode: 'AUTO' as const, showSignature: true, reason: 'OK', pageNumber: 2 },
      { certType: 'SERVER', showSignature: 'true', reason: 'OK', location: '', name: '', pageNumber: '2', showLogo: 'true' }],
  ])('%s', (_name, p, expected) => {
    expect(fields(p)).toEqual({ ...expected, fileInput: 'file:in.pdf' });
  });

  it.each([
    [{ signMode: 'AUTO' as const }, true],
    [{ certType: '' as const }, false],
    [{ certType: 'PEM' as const, privateKeyFile: key }, false],
    [{ certType: 'PEM' as const, privateKeyFile: key, certFile: cert }, true],
    [{ certType: 'PFX' as const, p12File: store }, true],
    [{ certType: 'JKS' as const }, false],
    [{ certType: 'WINDOWS_STORE' as const, alias: ' ' }, false],
    [{ certType: 'PKCS11' as const, pkcs11LibraryPath: '/x.so' }, false],
    [{ certType: 'PKCS11' as const, pkcs11LibraryPath: '/x.so', alias: 'a' }, true],
  ])('run allowed with %j: %s', (p, ok) => {
    expect(certificateComplete({ ...defaultCertSignParameters, ...p })).toBe(ok);
  });
});

describe('time-stamp authorities', () => {
  it('offers the server presets, then custom addresses not among them; falls back to the built-in list', () => {
    const choices = tsaChoices({
      timestampTsaPresets: [{ label: 'Local', url: 'http://127.0.0.1:1/' }],
      timestampCustomTsaUrls: ['http://127.0.0.1:1/', 'https://tsa.example/'],
    });
    expect(choices.options).toEqual([
      { value: 'http://127.0.0.1:1/', label: 'Local' },
      { value: 'https://tsa.example/', label: 'https://tsa.example/' },
    ]);
    expect(tsaChoices(null).options.map((o) => o.label)).toEqual(['DigiCert', 'Sectigo', 'SSL.com', 'FreeTSA', 'MeSign']);
    expect(timestampPdfOperationConfig.defaultParameters?.tsaUrl).toBe(BUILT_IN_TSA_PRESETS[0].url);
    expect(timestampPdfOperationConfig.validateParams?.({ tsaUrl: '  ' })).toBe(false);
  });
});
