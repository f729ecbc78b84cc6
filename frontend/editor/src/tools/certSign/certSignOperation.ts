// Certificate signing and document timestamps on the processing server: parameters, request fields,
// run rules and failure texts.
import { formTool, toolHooks } from '../content/contentOperations';

export type SignMode = 'MANUAL' | 'AUTO' | 'DEVICE';
export type CertType = '' | 'PKCS12' | 'PFX' | 'PEM' | 'JKS' | 'WINDOWS_STORE' | 'PKCS11';

export interface CertSignParameters {
  signMode: SignMode;
  certType: CertType;
  privateKeyFile: File | null;
  certFile: File | null;
  p12File: File | null;
  jksFile: File | null;
  password: string;
  alias: string;
  pkcs11LibraryPath: string;
  pkcs11Slot: number | null;
  showSignature: boolean;
  reason: string;
  location: string;
  name: string;
  pageNumber: number;
  showLogo: boolean;
}

export const defaultCertSignParameters: CertSignParameters = {
  signMode: 'MANUAL',
  certType: '',
  privateKeyFile: null,
  certFile: null,
  p12File: null,
  jksFile: null,
  password: '',
  alias: '',
  pkcs11LibraryPath: '',
  pkcs11Slot: null,
  showSignature: false,
  reason: '',
  location: '',
  name: '',
  pageNumber: 1,
  showLogo: true,
};

/** Whether the chosen certificate is complete: the server's, or the type's files or alias are present. */
export function certificateComplete(p: CertSignParameters): boolean {
  if (p.signMode === 'AUTO') return true;
  switch (p.certType) {
    case 'PEM':
      return !!p.privateKeyFile && !!p.certFile;
    case 'PKCS12':
    case 'PFX':
      return !!p.p12File;
    case 'JKS':
      return !!p.jksFile;
    case 'WINDOWS_STORE':
      return p.alias.trim() !== '';
    case 'PKCS11':
      return p.pkcs11LibraryPath.trim() !== '' && p.alias.trim() !== '';
    default:
      return false;
  }
}

export function certSignToApiParams(p: CertSignParameters): Record<string, unknown> {
  const fields: Record<string, unknown> = {};
  if (p.signMode === 'AUTO') {
    fields.certType = 'SERVER';
  } else {
    fields.certType = p.certType;
    fields.password = p.password;
    if (p.certType === 'PEM') {
      fields.privateKeyFile = p.privateKeyFile ?? undefined;
      fields.certFile = p.certFile ?? undefined;
    } else if (p.certType === 'PKCS12' || p.certType === 'PFX') {
      fields.p12File = p.p12File ?? undefined;
    } else if (p.certType === 'JKS') {
      fields.jksFile = p.jksFile ?? undefined;
    } else if (p.certType === 'WINDOWS_STORE') {
      fields.alias = p.alias;
    } else if (p.certType === 'PKCS11') {
      fields.pkcs11LibraryPath = p.pkcs11LibraryPath;
      if (p.pkcs11Slot !== null && p.pkcs11Slot !== undefined) fields.pkcs11Slot = p.pkcs11Slot;
      fields.alias = p.alias;
    }
  }
  if (p.showSignature) {
    Object.assign(fields, { showSignature: true, reason: p.reason, location: p.location, name: p.name, pageNumber: p.pageNumber, showLogo: p.showLogo });
  }
  return fields;
}

export const certSignOperationConfig = formTool<CertSignParameters>(
  'certSign',
  '/api/v1/security/cert-sign',
  certSignToApiParams,
  defaultCertSignParameters,
  certificateComplete,
);

export const certSignHooks = toolHooks(certSignOperationConfig, 'cert-sign', (t) => t('certSign.error.failed', 'An error occurred while processing signatures.'));

// ---- timestamps

export interface TimestampPdfParameters {
  tsaUrl: string;
}

export interface TsaPreset {
  label: string;
  url: string;
}

/** Used when the server names no authorities of its own. */
export const BUILT_IN_TSA_PRESETS: readonly TsaPreset[] = [
  { label: 'DigiCert', url: 'http://timestamp.digicert.com' },
  { label: 'Sectigo', url: 'https://timestamp.sectigo.com' },
  { label: 'SSL.com', url: 'http://ts.ssl.com' },
  { label: 'FreeTSA', url: 'https://freetsa.org/tsr' },
  { label: 'MeSign', url: 'http://tsa.mesign.com' },
];

export const defaultTimestampParameters: TimestampPdfParameters = { tsaUrl: BUILT_IN_TSA_PRESETS[0].url };

export const timestampPdfOperationConfig = formTool<TimestampPdfParameters>(
  'timestampPdf',
  '/api/v1/security/timestamp-pdf',
  (p) => ({ tsaUrl: p.tsaUrl.trim() }),
  defaultTimestampParameters,
  (p) => p.tsaUrl.trim() !== '',
);

export const timestampPdfHooks = toolHooks(timestampPdfOperationConfig, 'timestamp-pdf', (t) =>
  t('timestampPdf.error.failed', 'An error occurred while timestamping the PDF.'),
);

/** The choices of the authority list: the presets, then the custom addresses not among them. */
export function tsaChoices(config: Record<string, unknown> | null): { presets: TsaPreset[]; options: { value: string; label: string }[] } {
  const raw = config?.timestampTsaPresets;
  const presets = Array.isArray(raw)
    ? raw.filter((p): p is TsaPreset => !!p && typeof p.url === 'string' && p.url !== '').map((p) => ({ label: String(p.label || p.url), url: p.url }))
    : [...BUILT_IN_TSA_PRESETS];
  const custom = Array.isArray(config?.timestampCustomTsaUrls) ? (config.timestampCustomTsaUrls as unknown[]).filter((u): u is string => typeof u === 'string' && u !== '') : [];
  const options = presets.map((p) => ({ value: p.url, label: p.label }));
  for (const url of custom) if (!options.some((o) => o.value === url)) options.push({ value: url, label: url });
  return { presets, options };
}
