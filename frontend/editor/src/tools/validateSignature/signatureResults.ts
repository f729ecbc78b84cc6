// Signature validation results: normalising the server's records, the verdicts, and the JSON and CSV reports.
import type { TFunction } from 'i18next';

export interface SignatureValidationResult {
  id: string;
  valid: boolean;
  chainValid: boolean;
  trustValid: boolean;
  notExpired: boolean;
  coversEntireDocument: boolean;
  revocationChecked: boolean | null;
  revocationStatus: string | null;
  validationTimeSource: string | null;
  signerName: string;
  signatureDate: string;
  reason: string;
  location: string;
  issuerDN: string;
  subjectDN: string;
  serialNumber: string;
  validFrom: string;
  validUntil: string;
  signatureAlgorithm: string;
  keySize: number | null;
  version: string;
  keyUsages: string[];
  selfSigned: boolean;
  errorMessage: string | null;
}

export interface FileValidationResult {
  fileId: string;
  fileName: string;
  signatures: SignatureValidationResult[];
  error: string | null;
  fileSize: number | null;
  lastModified: number | null;
  thumbnailUrl: string | null;
  createdAtLabel: string | null;
  summaryGeneratedAt: number | null;
  statusText: string;
}

const text = (v: unknown): string => (typeof v === 'string' ? v : v === null || v === undefined ? '' : String(v));
const textOrNull = (v: unknown): string | null => (typeof v === 'string' ? v : null);

function keySizeOf(v: unknown): number | null {
  if (typeof v === 'number' && Number.isFinite(v)) return v;
  if (typeof v === 'string' && /^\s*-?\d+/.test(v)) return Number.parseInt(v, 10);
  return null;
}

/** One signature record of the server, with the missing fields filled as the verdicts expect. */
export function normaliseSignature(raw: unknown, fileId: string, index: number): SignatureValidationResult {
  const r = (raw && typeof raw === 'object' ? raw : {}) as Record<string, unknown>;
  return {
    id: `${fileId}-${index}`,
    valid: r.valid === true,
    chainValid: r.chainValid === true,
    trustValid: r.trustValid === true,
    notExpired: r.notExpired === true,
    coversEntireDocument: r.coversEntireDocument !== false,
    revocationChecked: typeof r.revocationChecked === 'boolean' ? r.revocationChecked : null,
    revocationStatus: textOrNull(r.revocationStatus),
    validationTimeSource: textOrNull(r.validationTimeSource),
    signerName: text(r.signerName),
    signatureDate: text(r.signatureDate),
    reason: text(r.reason),
    location: text(r.location),
    issuerDN: text(r.issuerDN),
    subjectDN: text(r.subjectDN),
    serialNumber: text(r.serialNumber),
    validFrom: text(r.validFrom),
    validUntil: text(r.validUntil),
    signatureAlgorithm: text(r.signatureAlgorithm),
    keySize: keySizeOf(r.keySize),
    version: text(r.version),
    keyUsages: Array.isArray(r.keyUsages) ? r.keyUsages.map(text).filter((u) => u.trim() !== '') : [],
    selfSigned: r.selfSigned === true,
    errorMessage: textOrNull(r.errorMessage),
  };
}

/** The server's answer for one file: a list of records; anything else counts as no signatures. */
export function normaliseAnswer(answer: unknown, fileId: string): SignatureValidationResult[] {
  return Array.isArray(answer) ? answer.map((r, i) => normaliseSignature(r, fileId, i)) : [];
}

export type SignatureKind = 'valid' | 'warning' | 'invalid';
export type FileKind = SignatureKind | 'neutral';

export interface SignatureVerdict {
  kind: SignatureKind;
  label: string;
  details: string[];
}

const english = ((_key: string, fallback: string) => fallback) as unknown as TFunction;

export function classifySignature(r: SignatureValidationResult, t: TFunction = english): SignatureVerdict {
  if (r.errorMessage) return { kind: 'invalid', label: t('validateSignature.status.invalid', 'Invalid'), details: [r.errorMessage] };
  const crypto: string[] = [];
  const trust: string[] = [];
  if (!r.valid) crypto.push(t('validateSignature.issue.crypto', 'Signature cryptographic check failed'));
  if (r.selfSigned) {
    if (!r.trustValid) trust.push(t('validateSignature.issue.selfSigned', 'Self-signed - signer identity not verified'));
  } else {
    if (!r.chainValid) trust.push(t('validateSignature.issue.chain', 'Certificate chain invalid'));
    if (!r.trustValid) trust.push(t('validateSignature.issue.trust', 'Certificate not trusted'));
  }
  if (!r.notExpired) trust.push(t('validateSignature.issue.expired', 'Certificate expired'));
  if (r.revocationStatus === 'revoked') trust.push(t('validateSignature.issue.revoked', 'Certificate revoked'));
  if (r.revocationStatus === 'soft-fail') trust.push(t('validateSignature.issue.revocationUnknown', 'Certificate revocation status unknown'));
  if (!r.coversEntireDocument) trust.push(t('validateSignature.issue.modified', 'Document modified after signing - content was added outside the signed area'));
  const details = [...crypto, ...trust];
  if (r.revocationStatus === 'not-checked') details.push(t('validateSignature.issue.notChecked', 'Revocation was not checked'));
  if (!r.valid) return { kind: 'invalid', label: t('validateSignature.status.invalid', 'Invalid'), details };
  if (trust.length > 0) return { kind: 'warning', label: t('validateSignature.status.unverified', 'Valid, signer not verified'), details };
  return { kind: 'valid', label: t('validateSignature.status.valid', 'Valid'), details };
}

export function fileVerdict(f: Pick<FileValidationResult, 'error' | 'signatures'>): FileKind {
  if (f.error) return 'invalid';
  if (f.signatures.length === 0) return 'neutral';
  const kinds = f.signatures.map((s) => classifySignature(s).kind);
  if (kinds.includes('invalid')) return 'invalid';
  if (kinds.includes('warning')) return 'warning';
  return 'valid';
}

/** The stricter status the reports print for a file. */
export function reportStatusText(f: Pick<FileValidationResult, 'error' | 'signatures'>, t: TFunction = english): string {
  if (f.error) return t('validateSignature.status.invalid', 'Invalid');
  if (f.signatures.length === 0) return t('validateSignature.status.noSignatures', 'No signatures');
  return f.signatures.every((s) => s.valid) ? t('validateSignature.status.valid', 'Valid') : t('validateSignature.status.invalid', 'Invalid');
}

// ---- reports

export const CSV_HEADER = [
  'fileName', 'signatureIndex', 'valid', 'chainValid', 'trustValid', 'notExpired', 'revocationChecked', 'revocationStatus', 'signerName',
  'signatureDate', 'reason', 'location', 'issuerDN', 'subjectDN', 'serialNumber', 'validFrom', 'validUntil', 'signatureAlgorithm', 'keySize',
  'version', 'keyUsages', 'selfSigned', 'errorMessage',
] as const;

/**
 * One CSV cell. Line breaks become blanks and quotes are doubled; cells with a comma, quote or semicolon
 * are quoted. A cell that a spreadsheet would run as a formula (starting with =, +, -, @, tab or carriage
 * return) gets a leading apostrophe, so opening the report never runs what a signer put in a certificate.
 */
export function csvCell(value: unknown): string {
  if (value === null || value === undefined) return '';
  let s = typeof value === 'boolean' ? (value ? 'true' : 'false') : String(value);
  s = s.replace(/\r\n|\r|\n/g, ' ');
  if (/^[=+\-@\t]/.test(s)) s = `'${s}`;
  const quoted = /[",;]/.test(s);
  s = s.replace(/"/g, '""');
  return quoted ? `"${s}"` : s;
}

export function csvReport(results: FileValidationResult[]): string {
  const rows: unknown[][] = [[...CSV_HEADER]];
  for (const f of results) {
    if (f.signatures.length === 0) {
      const row: unknown[] = new Array(CSV_HEADER.length).fill(null);
      row[0] = f.fileName;
      row[CSV_HEADER.length - 1] = f.error;
      rows.push(row);
      continue;
    }
    f.signatures.forEach((s, i) => {
      rows.push([
        f.fileName, i + 1, s.valid, s.chainValid, s.trustValid, s.notExpired, s.revocationChecked, s.revocationStatus, s.signerName,
        s.signatureDate, s.reason, s.location, s.issuerDN, s.subjectDN, s.serialNumber, s.validFrom, s.validUntil, s.signatureAlgorithm,
        s.keySize, s.version, s.keyUsages.join('; '), s.selfSigned, s.errorMessage ?? f.error,
      ]);
    });
  }
  return rows.map((r) => r.map(csvCell).join(',')).join('\r\n');
}

export function jsonReport(results: FileValidationResult[]): string {
  return JSON.stringify(results, null, 2);
}

export interface ValidationSummary {
  files: number;
  signatures: number;
  valid: number;
  warning: number;
  invalid: number;
}

export function summarise(results: FileValidationResult[]): ValidationSummary {
  const out: ValidationSummary = { files: results.length, signatures: 0, valid: 0, warning: 0, invalid: 0 };
  for (const f of results) {
    out.signatures += f.signatures.length;
    const kind = fileVerdict(f);
    if (kind === 'valid') out.valid += 1;
    else if (kind === 'warning') out.warning += 1;
    else if (kind === 'invalid') out.invalid += 1;
  }
  return out;
}
