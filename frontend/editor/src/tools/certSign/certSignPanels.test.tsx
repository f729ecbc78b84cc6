import { describe, expect, it, vi } from 'vitest';
import { render, screen } from '@testing-library/react';
import { useState } from 'react';
import { changeSignMode, TimestampSettings } from './CertSignPanels';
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
