import { describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { changeSignMode, TimestampSettings } from './CertSignPanels';
import { DeviceCertificateSettings, type DeviceCertificate } from './DeviceCertificateSettings';
import { defaultCertSignParameters, type CertSignParameters, type SignMode } from './certSignOperation';

const appConfig = vi.hoisted(() => ({ current: {} as Record<string, unknown> }));
vi.mock('../../app/config/AppConfigProvider', () => ({ useAppConfig: () => ({ config: appConfig.current }) }));

describe('choosing the certificate source', () => {
  it.each<[string, Partial<CertSignParameters>, SignMode, Partial<CertSignParameters>]>([
    ['device picks the store type and clears the alias', { certType: 'PKCS12', alias: 'old' }, 'DEVICE', { signMode: 'DEVICE', certType: 'WINDOWS_STORE', alias: '' }],
    ['device keeps a token type', { certType: 'PKCS11', alias: 'old' }, 'DEVICE', { signMode: 'DEVICE', alias: '' }],
    ['server clears the type', { certType: 'PEM' }, 'AUTO', { signMode: 'AUTO', certType: '' }],
    ['back to upload from the server clears the type', { signMode: 'AUTO', certType: 'PFX' }, 'MANUAL', { signMode: 'MANUAL', certType: '' }],
    ['the same mode changes nothing', { certType: 'JKS' }, 'MANUAL', {}],
  ])('%s', (_name, start, mode, changes) => {
    const seen: Partial<CertSignParameters> = {};
    changeSignMode({ ...defaultCertSignParameters, ...start }, mode, (key, value) => {
      (seen as Record<string, unknown>)[key] = value;
    });
    expect(seen).toEqual(changes);
  });
});

function Timestamp({ initial }: { initial: string }) {
  const [p, setP] = useState({ tsaUrl: initial });
  return <TimestampSettings parameters={p} onParameterChange={(_k, v) => setP({ tsaUrl: v })} />;
}

describe('time-stamp authority choice', () => {
  it('selects the configured default once, even when it is not among the presets', () => {
    appConfig.current = {
      timestampTsaPresets: [{ label: 'Alpha', url: 'https://alpha.example/tsa' }],
      timestampDefaultTsaUrl: 'https://beta.example/tsa',
    };
    render(<Timestamp initial="https://alpha.example/tsa" />);
    const select = screen.getByTestId('timestampPdf-tsa') as HTMLSelectElement;
    expect(select.value).toBe('https://beta.example/tsa');
    expect([...select.options].map((o) => o.textContent)).toEqual(['Alpha', 'https://beta.example/tsa']);
  });

  it('never keeps an address the server does not allow: a remembered one gives way to the first allowed', () => {
    appConfig.current = { timestampTsaPresets: [{ label: 'Alpha', url: 'https://alpha.example/tsa' }, { label: 'Gamma', url: 'https://gamma.example/tsa' }] };
    render(<Timestamp initial="http://timestamp.digicert.com" />);
    const select = screen.getByTestId('timestampPdf-tsa') as HTMLSelectElement;
    expect(select.value).toBe('https://alpha.example/tsa');
    expect([...select.options].map((o) => o.textContent)).toEqual(['Alpha', 'Gamma']);
  });

  it('lists the built-in authorities when the server names none', () => {
    appConfig.current = {};
    render(<Timestamp initial="http://timestamp.digicert.com" />);
    const select = screen.getByTestId('timestampPdf-tsa') as HTMLSelectElement;
    expect([...select.options].map((o) => o.textContent)).toEqual(['DigiCert', 'Sectigo', 'SSL.com', 'FreeTSA', 'MeSign']);
  });
});

const http = vi.hoisted(() => ({ get: vi.fn(), post: vi.fn() }));
vi.mock('../../services/http/apiClient', () => ({ apiClient: http }));

const cert = (alias: string, subject: string | null, extra: Partial<DeviceCertificate> = {}): DeviceCertificate => ({
  alias,
  subjectCommonName: subject,
  issuerCommonName: 'Issuing CA',
  expired: false,
  notYetValid: false,
  notAfter: '2031-05-04T10:00:00Z',
  ...extra,
});
const UUID = '0f8fad5b-d9cb-469f-a165-70867728950e';

function Device({ initial, seen }: { initial: Partial<CertSignParameters>; seen: (p: CertSignParameters) => void }) {
  const [p, setP] = useState<CertSignParameters>({ ...defaultCertSignParameters, signMode: 'DEVICE', ...initial });
  seen(p);
  return <DeviceCertificateSettings parameters={p} onParameterChange={(k, v) => setP((old) => ({ ...old, [k]: v }))} />;
}

describe('device certificates', () => {
  it('lists the store readable names first and unusable ones last, shown disabled; the one usable certificate is chosen', async () => {
    http.get.mockImplementation(async (url: string) => ({
      data: url.endsWith('/capabilities')
        ? { windowsStoreSupported: true, pkcs11Supported: true, detectedLibraries: [] }
        : [
            cert('old', 'Zed Old', { expired: true, notAfter: '2020-01-02T00:00:00Z' }),
            cert('word-alias', UUID, { issuerCommonName: UUID }),
            cert('future', 'Adam Soon', { notYetValid: true }),
            cert(UUID, UUID, { expired: true }),
          ],
    }));
    let last = defaultCertSignParameters;
    render(<Device initial={{ certType: 'WINDOWS_STORE' }} seen={(p) => (last = p)} />);
    const group = await screen.findByTestId('certSign-device-certificates');
    const radios = [...group.querySelectorAll('label')].map((l) => [l.textContent, (l.querySelector('input') as HTMLInputElement).disabled]);
    expect(radios).toEqual([
      // a UUID subject is listed under its plain alias, and its issuer equal to the subject is not repeated
      ['word-alias (expires 2031-05-04)', false],
      // unusable ones by name: the digits of an identifier come before letters
      [`${UUID} · Issuing CA (expired 2031-05-04)`, true],
      ['Adam Soon · Issuing CA (not yet valid 2031-05-04)', true],
      ['Zed Old · Issuing CA (expired 2020-01-02)', true],
    ]);
    await waitFor(() => expect(last.alias).toBe('word-alias'));
  });

  it('a failed capabilities call still ends the loading and offers both kinds; a store failure shows its text, a saved driver path stays custom', async () => {
    http.get.mockImplementation(async (url: string) => {
      throw new Error(url.endsWith('/capabilities') ? 'offline' : 'store offline');
    });
    let last = defaultCertSignParameters;
    render(<Device initial={{ certType: 'WINDOWS_STORE', pkcs11LibraryPath: '/opt/card/module.so' }} seen={(p) => (last = p)} />);
    await screen.findByTestId('certSign-device-kind');
    expect((await screen.findByTestId('certSign-device-error')).textContent).toBe('store offline');
    fireEvent.click(screen.getByRole('radio', { name: 'USB Token' }));
    expect(last).toMatchObject({ certType: 'PKCS11', pkcs11LibraryPath: '/opt/card/module.so' });
    expect((screen.getByTestId('certSign-device-driverPath') as HTMLInputElement).value).toBe('/opt/card/module.so');
    expect(screen.getByRole('status').textContent).toContain('No token driver was found');
  });

  it('turns to the token without a store, takes the first driver, lists with the PIN and slot, and shows the server refusal', async () => {
    http.get.mockResolvedValue({ data: { windowsStoreSupported: false, pkcs11Supported: true, detectedLibraries: [{ path: '/lib/p11.so', name: 'Tokens' }] } });
    http.post.mockRejectedValueOnce(Object.assign(new Error('Request failed with status code 400'), { response: { data: { message: 'Could not open the token: check the PIN and the driver' } } }));
    http.post.mockResolvedValueOnce({ data: [cert('a', 'Anna'), cert('b', 'Bert')] });
    let last = defaultCertSignParameters;
    render(<Device initial={{ certType: 'WINDOWS_STORE' }} seen={(p) => (last = p)} />);
    await waitFor(() => expect(last).toMatchObject({ certType: 'PKCS11', pkcs11LibraryPath: '/lib/p11.so' }));
    expect(screen.queryByTestId('certSign-device-kind')).toBeNull();
    const list = screen.getByTestId('certSign-device-list') as HTMLButtonElement;
    expect(list.disabled).toBe(true);
    fireEvent.change(screen.getByTestId('certSign-device-pin'), { target: { value: '1234' } });
    fireEvent.change(screen.getByTestId('certSign-device-slot'), { target: { value: '2' } });
    fireEvent.blur(screen.getByTestId('certSign-device-slot'));
    fireEvent.click(list);
    expect((await screen.findByTestId('certSign-device-error')).textContent).toBe('Could not open the token: check the PIN and the driver');
    fireEvent.click(list);
    await screen.findByTestId('certSign-device-certificates');
    expect(http.post).toHaveBeenLastCalledWith('/api/v1/security/cert-sign/hardware/pkcs11-certificates', { libraryPath: '/lib/p11.so', slot: 2, pin: '1234' }, { suppressErrorToast: true });
    // two usable certificates: nothing is chosen for the user
    expect(last.alias).toBe('');
    fireEvent.click(screen.getByRole('radio', { name: /Bert/ }));
    expect(last.alias).toBe('b');
    // another driver forgets the choice and the list
    fireEvent.change(screen.getByTestId('certSign-device-driver'), { target: { value: '__custom__' } });
    expect(last).toMatchObject({ alias: '', pkcs11LibraryPath: '' });
    expect(screen.queryByTestId('certSign-device-certificates')).toBeNull();
    expect(screen.getByTestId('certSign-device-driverPath')).toBeTruthy();
  });
});
