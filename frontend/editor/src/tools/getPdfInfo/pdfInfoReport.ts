// Reading the processing server's document description: its sections, the summary and the JSON download.

export type InfoData = Record<string, unknown>;

export interface PdfInfoFileResult {
  fileId: string;
  fileName: string;
  fileSize: number;
  lastModified: number;
  thumbnailUrl: string | null;
  data: InfoData;
  error: string | null;
  summaryGeneratedAt: number;
}

export type SectionId =
  | 'metadata'
  | 'formFields'
  | 'basicInfo'
  | 'documentInfo'
  | 'compliance'
  | 'encryption'
  | 'permissions'
  | 'toc'
  | 'other'
  | 'perPage';

/** The sections in index order, each with the server's name and the alternative name it may use. */
export const SECTIONS: ReadonlyArray<{ id: SectionId; name: string; alt?: string }> = [
  { id: 'metadata', name: 'Metadata' },
  { id: 'formFields', name: 'FormFields', alt: 'Form Fields' },
  { id: 'basicInfo', name: 'BasicInfo', alt: 'Basic Info' },
  { id: 'documentInfo', name: 'DocumentInfo', alt: 'Document Info' },
  { id: 'compliance', name: 'Compliancy', alt: 'Compliance' },
  { id: 'encryption', name: 'Encryption' },
  { id: 'permissions', name: 'Permissions' },
  { id: 'toc', name: 'Bookmarks/Outline/TOC', alt: 'Table of Contents' },
  { id: 'other', name: 'Other' },
  { id: 'perPage', name: 'PerPageInfo', alt: 'Per Page Info' },
];

const isObject = (v: unknown): v is Record<string, unknown> => !!v && typeof v === 'object' && !Array.isArray(v);

/** A section of the data under its name or, failing that, its alternative name. */
export function section(data: InfoData | null | undefined, id: SectionId): unknown {
  const s = SECTIONS.find((x) => x.id === id)!;
  if (!data) return undefined;
  return data[s.name] ?? (s.alt ? data[s.alt] : undefined);
}

const objectSection = (data: InfoData, id: SectionId): Record<string, unknown> => {
  const v = section(data, id);
  return isObject(v) ? v : {};
};

const text = (v: unknown): string | null => (v === null || v === undefined || v === '' ? null : String(v));
const listLength = (v: unknown): number | null => (Array.isArray(v) ? v.length : typeof v === 'number' ? v : null);

/** The readable name of a standard: pdfa-2b → PDF/A-2B, pdf_ua → PDF/UA-1, anything else in upper case. */
export function standardName(standard: string): string {
  const s = standard.trim();
  const a = /^pdf[-_/]?a[-_]?(\d+)[-_]?([a-z])?$/i.exec(s);
  if (a) return `PDF/A-${a[1]}${(a[2] ?? '').toUpperCase()}`;
  const ua = /^pdf[-_/]?ua(?:[-_]?(\d+))?$/i.exec(s);
  if (ua) return `PDF/UA-${ua[1] ?? '1'}`;
  return s.toUpperCase();
}

export type ComplianceSummary = { kind: 'none' } | { kind: 'passed'; standards: string[] } | { kind: 'failed'; failed: number };

export function complianceSummary(list: unknown): ComplianceSummary {
  const entries = (Array.isArray(list) ? list : [])
    .filter(isObject)
    .filter((e) => String(e.Standard ?? '').toLowerCase() !== 'not-pdfa');
  if (entries.length === 0) return { kind: 'none' };
  const passed = entries.filter((e) => e.Compliant === true || e.Compliant === 'true').map((e) => standardName(String(e.Standard ?? '')));
  if (passed.length > 0) return { kind: 'passed', standards: passed };
  return { kind: 'failed', failed: entries.length };
}

export type PermissionsSummary = { kind: 'all' } | { kind: 'count'; count: number } | { kind: 'some' };

export function permissionsSummary(permissions: unknown, restrictedCount: unknown): PermissionsSummary {
  const values = isObject(permissions) ? Object.values(permissions) : [];
  if (values.every((v) => v === 'Allowed')) return { kind: 'all' };
  const count = Number(restrictedCount);
  if (Number.isFinite(count) && count > 0) return { kind: 'count', count };
  return { kind: 'some' };
}

/** "{n} KB" with two decimals for a number of bytes; the value as it is otherwise. */
export function fileSizeText(bytes: unknown): string | null {
  const n = typeof bytes === 'number' ? bytes : typeof bytes === 'string' && bytes.trim() !== '' ? Number(bytes) : NaN;
  if (Number.isFinite(n)) return `${(n / 1024).toFixed(2)} KB`;
  return text(bytes);
}

export interface FontsCount {
  total: number;
  embedded: number;
}

export interface InfoSummary {
  pages: string | null;
  fileSize: string | null;
  version: string | null;
  language: string | null;
  title: string | null;
  author: string | null;
  created: string | null;
  modified: string | null;
  encrypted: boolean;
  permissions: PermissionsSummary;
  compliance: ComplianceSummary;
  images: number | null;
  fonts: FontsCount | null;
  formFields: number;
  embeddedFiles: number | null;
  javaScript: number | null;
  layers: number | null;
  bookmarks: number | null;
  multimedia: number | null;
}

/** The facts the summary shows; missing ones are null. */
export function buildSummary(data: InfoData): InfoSummary {
  const basic = objectSection(data, 'basicInfo');
  const docInfo = objectSection(data, 'documentInfo');
  const meta = objectSection(data, 'metadata');
  const enc = objectSection(data, 'encryption');
  const other = objectSection(data, 'other');
  const summaryData = isObject(data.SummaryData) ? data.SummaryData : {};
  const perPage = objectSection(data, 'perPage');
  const first = isObject(perPage['Page 1']) ? (perPage['Page 1'] as Record<string, unknown>) : null;
  const fonts = first && Array.isArray(first.Fonts) ? first.Fonts.filter(isObject) : null;
  const totalImages = Number(basic.TotalImages);
  const formFields = section(data, 'formFields');
  return {
    pages: text(basic['Number of pages']),
    fileSize: fileSizeText(basic.FileSizeInBytes),
    version: text(docInfo['PDF version']),
    language: text(basic.Language),
    title: text(meta.Title),
    author: text(meta.Author),
    created: text(meta.CreationDate),
    modified: text(meta.ModificationDate),
    encrypted: enc.IsEncrypted === true || enc.IsEncrypted === 'true',
    permissions: permissionsSummary(section(data, 'permissions'), summaryData.restrictedPermissionsCount),
    compliance: complianceSummary(summaryData.Compliance),
    images: Number.isFinite(totalImages) && totalImages > 0 ? totalImages : null,
    fonts: fonts && fonts.length > 0 ? { total: fonts.length, embedded: fonts.filter((f) => f.IsEmbedded === true).length } : null,
    formFields: isObject(formFields) ? Object.keys(formFields).length : Array.isArray(formFields) ? formFields.length : 0,
    embeddedFiles: listLength(other.EmbeddedFiles),
    javaScript: listLength(other.JavaScript),
    layers: listLength(other.Layers),
    bookmarks: listLength(section(data, 'toc')),
    multimedia: first ? listLength(first.Multimedia) : null,
  };
}

/** The JSON download: the one successful file's data, or the list of the successful files' data; null when none. */
export function reportJson(results: PdfInfoFileResult[]): string | null {
  const ok = results.filter((r) => !r.error).map((r) => r.data);
  if (ok.length === 0) return null;
  return JSON.stringify(ok.length === 1 ? ok[0] : ok, null, 2);
}

/** One value of a key-value section as text: scalars as they are, anything else as JSON. */
export function valueText(v: unknown): string {
  if (v === null || v === undefined) return '';
  if (typeof v === 'string') return v;
  if (typeof v === 'number' || typeof v === 'boolean') return String(v);
  return JSON.stringify(v);
}
