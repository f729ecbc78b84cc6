// File-name helpers used across the interface: extensions, base names, sizes, preview kinds.

/** Characters a file name may not contain. */
export const INVALID_FILENAME_CHARS: readonly string[] = Object.freeze(['\\', '/', ':', '*', '?', '"', '<', '>', '|']);

/** The text after the last ".", lower-cased, "jpeg" read as "jpg"; empty without a dot. */
export function getFileExtension(name: string | null | undefined): string {
  if (!name) return '';
  const dot = name.lastIndexOf('.');
  if (dot < 0) return '';
  const extension = name.slice(dot + 1).toLowerCase();
  return extension === 'jpeg' ? 'jpg' : extension;
}

/** The name without its last extension, lower-cased unless asked to keep the case. */
export function getBaseName(name: string | null | undefined, options: { preserveCase?: boolean } = {}): string {
  const text = name ?? '';
  const dot = text.lastIndexOf('.');
  const base = dot < 0 ? text : text.slice(0, dot);
  return options.preserveCase ? base : base.toLowerCase();
}

/** [base, extension with its dot]; a leading dot (".bashrc") is part of the base. */
export function splitFileName(name: string): [string, string] {
  const dot = name.lastIndexOf('.');
  if (dot <= 0) return [name, ''];
  return [name.slice(0, dot), name.slice(dot)];
}

export function looksLikePdf(file: { name?: string; type?: string } | null | undefined): boolean {
  if (!file) return false;
  return file.type === 'application/pdf' || getFileExtension(file.name) === 'pdf';
}

const BYTE_UNITS = ['B', 'KB', 'MB', 'GB'];

/** A size such as "1.5 MB"; sizes of 1024 GB and more stay in GB. */
export function formatBytes(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes <= 0) return '0 B';
  const exponent = Math.min(Math.floor(Math.log(bytes) / Math.log(1024)), BYTE_UNITS.length - 1);
  const value = bytes / 1024 ** Math.max(exponent, 0);
  return `${parseFloat(value.toFixed(2))} ${BYTE_UNITS[Math.max(exponent, 0)]}`;
}

/** The modification time as local date and time, or "Unknown". */
export function formatLastModified(file: { lastModified?: number } | null | undefined, unknownText = 'Unknown'): string {
  const time = file?.lastModified;
  if (typeof time !== 'number' || !Number.isFinite(time) || time <= 0) return unknownText;
  return new Date(time).toLocaleString();
}

export function readAsDataUrl(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      if (typeof reader.result === 'string') resolve(reader.result);
      else reject(new Error('File could not be read as a data URL'));
    };
    reader.onerror = () => reject(reader.error ?? new Error('File could not be read as a data URL'));
    reader.readAsDataURL(blob);
  });
}

export type PreviewKind = 'image' | 'csv' | 'json' | 'html' | 'markdown' | 'text' | 'unknown';

const PREVIEW_BY_EXTENSION: Array<[PreviewKind, string[]]> = [
  ['image', ['png', 'jpg', 'jpeg', 'gif', 'bmp', 'svg', 'tiff', 'tif', 'webp']],
  ['csv', ['csv', 'tsv']],
  ['json', ['json']],
  ['markdown', ['md', 'markdown']],
  ['text', ['txt']],
  ['html', ['html', 'htm']],
];

/** How a non-PDF file can be previewed: by MIME type first, then by extension. */
export function detectPreviewKind(file: { name?: string; type?: string }): PreviewKind {
  const type = (file.type ?? '').toLowerCase();
  if (type.startsWith('image/')) return 'image';
  if (type === 'text/csv' || type === 'text/tab-separated-values') return 'csv';
  if (type === 'application/json') return 'json';
  if (type === 'text/html') return 'html';
  if (type === 'text/markdown') return 'markdown';
  const extension = getFileExtension(file.name);
  for (const [kind, extensions] of PREVIEW_BY_EXTENSION) if (extensions.includes(extension)) return kind;
  return 'unknown';
}
