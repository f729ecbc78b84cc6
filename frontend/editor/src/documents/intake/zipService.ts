import type JSZipType from 'jszip';
import type { JSZipObject } from 'jszip';
import { engineHooks } from '../engineHooks';
import { createFileId, createQuickKey, wrapAsVantorelFile, type VantorelFileStub } from '../fileIdentity';
import { fileStorage } from '../storage/fileStorage';

// Reading and writing ZIP archives: the workbench's intake of user archives and tool replies.

const MiB = 1024 * 1024;

export interface ZipLimits {
  /** Largest uncompressed entry. */
  maxEntryBytes: number;
  /** Largest archive file and largest total uncompressed size. */
  maxTotalBytes: number;
}

export const DEFAULT_ZIP_LIMITS: Readonly<ZipLimits> = { maxEntryBytes: 100 * MiB, maxTotalBytes: 500 * MiB };
export const ZIP_WARNING_THRESHOLD = 20;
export const VALID_ZIP_TYPES = ['application/zip', 'application/x-zip-compressed', 'application/x-zip', 'application/octet-stream'];
export const VALID_ZIP_EXTENSIONS = ['.zip'];

export interface ZipValidationResult {
  isValid: boolean;
  fileCount: number;
  totalSizeBytes: number;
  containsPDFs: boolean;
  containsFiles: boolean;
  errors: string[];
}

export interface ZipExtractionResult {
  success: boolean;
  extractedFiles: File[];
  errors: string[];
  totalFiles: number;
  extractedCount: number;
}

export interface ZipExtractionProgress {
  currentFile: string;
  extractedCount: number;
  totalFiles: number;
  progress: number;
}

export type ProgressCallback = (progress: ZipExtractionProgress) => void;

export interface ExtractPreferences {
  autoUnzip: boolean;
  autoUnzipFileLimit: number;
  skipAutoUnzip?: boolean;
  confirmLargeExtraction?: (count: number, zipName: string) => Promise<boolean>;
}

const MIME_BY_EXTENSION: Record<string, string> = {
  png: 'image/png',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  gif: 'image/gif',
  webp: 'image/webp',
  bmp: 'image/bmp',
  svg: 'image/svg+xml',
  tiff: 'image/tiff',
  tif: 'image/tiff',
  pdf: 'application/pdf',
  txt: 'text/plain',
  zip: 'application/zip',
  html: 'text/html',
  css: 'text/css',
  js: 'application/javascript',
  json: 'application/json',
  xml: 'application/xml',
  doc: 'application/msword',
  docx: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
  xls: 'application/vnd.ms-excel',
  xlsx: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
  rar: 'application/x-rar-compressed',
};

export function mimeTypeForName(name: string): string {
  const dot = name.lastIndexOf('.');
  if (dot < 0) return 'application/octet-stream';
  return MIME_BY_EXTENSION[name.slice(dot + 1).toLowerCase()] ?? 'application/octet-stream';
}

const messageOf = (error: unknown) => (error instanceof Error && error.message ? error.message : 'Unknown error');

/** "0 B", "1.5 KB", "12 MB": the largest unit that keeps the value at least 1, two decimals at most. */
export function formatFileSize(bytes: number): string {
  if (!bytes) return '0 B';
  const units = ['B', 'KB', 'MB', 'GB'];
  let unit = 0;
  let value = bytes;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${Number(value.toFixed(2))} ${units[unit]}`;
}

/** A plain file name from an entry path: its last segment with characters unfit for names replaced. */
export function sanitizeFilename(path: string): string {
  const last = path.split('/').pop() ?? '';
  const cleaned = last
    // eslint-disable-next-line no-control-regex
    .replace(/[\u0000-\u001f\u007f]/g, '')
    .replace(/[<>:"/\\|?*]/g, '_')
    .replace(/\s+/g, '_')
    .replace(/_+/g, '_')
    .replace(/^_+|_+$/g, '');
  // "." and ".." name folders, not files.
  return cleaned === '' || /^\.+$/.test(cleaned) ? 'file' : cleaned;
}

/**
 * An entry's path made safe to use as a (relative) file name: backslashes count as separators,
 * drive letters, leading slashes, empty, "." and ".." segments and control characters (NUL among
 * them) are dropped. Answers "" when nothing is left.
 */
export function safeEntryPath(path: string): string {
  return path
    .replace(/\\/g, '/')
    .split('/')
    // eslint-disable-next-line no-control-regex
    .map((segment) => segment.replace(/[\u0000-\u001f\u007f]/g, '').trim())
    .filter((segment, index) => segment !== '' && !/^\.+$/.test(segment) && !(index === 0 && /^[a-zA-Z]:$/.test(segment)))
    .join('/');
}

export function isZipFile(file: Pick<File, 'name' | 'type'>): boolean {
  return VALID_ZIP_TYPES.includes(file.type) || VALID_ZIP_EXTENSIONS.some((ext) => file.name.toLowerCase().endsWith(ext));
}

export function isZipFileStub(stub: Pick<VantorelFileStub, 'name' | 'type'>): boolean {
  return isZipFile(stub);
}

export function isHtmlFile(name: string): boolean {
  const lower = name.toLowerCase();
  return lower.endsWith('.html') || lower.endsWith('.htm') || lower.endsWith('.xhtml');
}

async function headBytes(blob: Blob, count: number): Promise<Uint8Array> {
  return new Uint8Array(await blob.slice(0, count).arrayBuffer());
}

/** True when the first five bytes are "%PDF-". */
export async function isValidPdfFile(file: Blob): Promise<boolean> {
  try {
    const head = await headBytes(file, 5);
    return head.length === 5 && String.fromCharCode(...head) === '%PDF-';
  } catch {
    return false;
  }
}

/** True when a tool reply holds a ZIP archive rather than a single document. */
export async function isZipResponse(blob: Blob, contentType?: string | null): Promise<boolean> {
  const head = await headBytes(blob, 4);
  if (head.length >= 4 && head[0] === 0x50 && head[1] === 0x4b && [3, 5, 7].includes(head[2])) return true;
  if (head.length >= 4 && String.fromCharCode(...head) === '%PDF') return false;
  return (contentType ?? blob.type ?? '').toLowerCase().includes('zip');
}

let jszipLoad: Promise<typeof JSZipType> | null = null;

/** The JSZip library, loaded on first use; a failed load is tried again on the next use. */
function loadJSZip(): Promise<typeof JSZipType> {
  if (!jszipLoad) {
    jszipLoad = import('jszip').then(
      (module) => (module.default ?? module) as typeof JSZipType,
      (error) => {
        jszipLoad = null;
        throw error;
      },
    );
  }
  return jszipLoad;
}

/** The uncompressed size the archive states for an entry, or 0 when it does not say. */
function claimedSize(entry: JSZipObject): number {
  const size = (entry as unknown as { _data?: { uncompressedSize?: number } })._data?.uncompressedSize;
  return typeof size === 'number' && Number.isFinite(size) && size > 0 ? size : 0;
}

/** JSZip's stream over one entry's inflated bytes. */
interface EntryStream {
  on(event: 'data', handler: (chunk: Uint8Array) => void): EntryStream;
  on(event: 'error', handler: (error: Error) => void): EntryStream;
  on(event: 'end', handler: () => void): EntryStream;
  pause(): EntryStream;
  resume(): EntryStream;
}

class EntryTooLargeError extends Error {}
class TotalTooLargeError extends Error {}

/** Counts the bytes actually inflated, whatever the archive claims. */
class InflateBudget {
  total = 0;
  constructor(readonly limits: ZipLimits) {}

  /** Inflates one entry, stopping as soon as it or the running total passes a limit. */
  read(entry: JSZipObject): Promise<Uint8Array> {
    return new Promise((resolve, reject) => {
      const chunks: Uint8Array[] = [];
      let size = 0;
      let done = false;
      const stream = (entry as unknown as { internalStream(type: 'uint8array'): EntryStream }).internalStream('uint8array');
      const fail = (error: Error) => {
        if (done) return;
        done = true;
        stream.pause();
        chunks.length = 0;
        reject(error);
      };
      stream.on('data', (chunk: Uint8Array) => {
        if (done) return;
        size += chunk.length;
        this.total += chunk.length;
        if (size > this.limits.maxEntryBytes) {
          fail(
            new EntryTooLargeError(
              `File "${entry.name}" too large: ${formatFileSize(size)} or more (max: ${formatFileSize(this.limits.maxEntryBytes)})`,
            ),
          );
        } else if (this.total > this.limits.maxTotalBytes) {
          fail(
            new TotalTooLargeError(
              `Total uncompressed size too large: ${formatFileSize(this.total)} or more (max: ${formatFileSize(this.limits.maxTotalBytes)})`,
            ),
          );
        } else {
          chunks.push(chunk);
        }
      });
      stream.on('error', (error: Error) => fail(error));
      stream.on('end', () => {
        if (done) return;
        done = true;
        const out = new Uint8Array(size);
        let offset = 0;
        for (const chunk of chunks) {
          out.set(chunk, offset);
          offset += chunk.length;
        }
        resolve(out);
      });
      stream.resume();
    });
  }
}

export class ZipService {
  constructor(readonly limits: ZipLimits = DEFAULT_ZIP_LIMITS) {}

  private async open(file: Blob): Promise<JSZipType> {
    const JSZip = await loadJSZip();
    return JSZip.loadAsync(await file.arrayBuffer());
  }

  private files(zip: JSZipType): JSZipObject[] {
    return Object.values(zip.files).filter((entry) => !entry.dir);
  }

  private archiveTooLarge(file: Blob): string | null {
    if (file.size <= this.limits.maxTotalBytes) return null;
    return `ZIP file too large: ${formatFileSize(file.size)} (max: ${formatFileSize(this.limits.maxTotalBytes)})`;
  }

  /** Checks an archive by what it states, before anything is inflated. */
  async validateZipFile(file: File): Promise<ZipValidationResult> {
    const result: ZipValidationResult = {
      isValid: false,
      fileCount: 0,
      totalSizeBytes: 0,
      containsPDFs: false,
      containsFiles: false,
      errors: [],
    };
    const tooLarge = this.archiveTooLarge(file);
    if (tooLarge) return { ...result, errors: [tooLarge] };
    if (!isZipFile(file)) return { ...result, errors: ['File is not a valid ZIP archive'] };
    try {
      const zip = await this.open(file);
      for (const entry of this.files(zip)) {
        const size = claimedSize(entry);
        result.fileCount += 1;
        result.totalSizeBytes += size;
        if (entry.name.toLowerCase().endsWith('.pdf')) result.containsPDFs = true;
        if (size > this.limits.maxEntryBytes) {
          result.errors.push(`File "${entry.name}" too large: ${formatFileSize(size)} (max: ${formatFileSize(this.limits.maxEntryBytes)})`);
        }
      }
      if (result.totalSizeBytes > this.limits.maxTotalBytes) {
        result.errors.push(
          `Total uncompressed size too large: ${formatFileSize(result.totalSizeBytes)} (max: ${formatFileSize(this.limits.maxTotalBytes)})`,
        );
      }
      result.containsFiles = result.fileCount > 0;
      if (!result.containsFiles) result.errors.push('ZIP file does not contain any files');
      result.isValid = result.errors.length === 0 && result.containsFiles;
      return result;
    } catch (error) {
      return { ...result, errors: [`Failed to validate ZIP file: ${messageOf(error)}`] };
    }
  }

  /**
   * Inflates the chosen entries into files, counting real bytes: an entry beyond the entry limit is
   * skipped with an error, and passing the total limit ends the extraction.
   */
  private async extract(
    entries: JSZipObject[],
    makeFile: (entry: JSZipObject, bytes: Uint8Array) => Promise<File | string>,
    onProgress?: ProgressCallback,
  ): Promise<ZipExtractionResult> {
    const result: ZipExtractionResult = { success: false, extractedFiles: [], errors: [], totalFiles: entries.length, extractedCount: 0 };
    const budget = new InflateBudget(this.limits);
    for (const [index, entry] of entries.entries()) {
      onProgress?.({
        currentFile: entry.name,
        extractedCount: result.extractedCount,
        totalFiles: entries.length,
        progress: Math.round((index / Math.max(1, entries.length)) * 100),
      });
      try {
        const made = await makeFile(entry, await budget.read(entry));
        if (typeof made === 'string') {
          result.errors.push(made);
          continue;
        }
        result.extractedFiles.push(made);
        result.extractedCount += 1;
      } catch (error) {
        if (error instanceof TotalTooLargeError) {
          result.errors.push(error.message);
          result.extractedFiles = [];
          result.extractedCount = 0;
          return result;
        }
        if (error instanceof EntryTooLargeError) result.errors.push(error.message);
        else if (/size mismatch/i.test(messageOf(error))) {
          result.errors.push(`File "${entry.name}" is damaged: its contents do not match the size the archive states`);
        } else result.errors.push(`Failed to extract "${entry.name}": ${messageOf(error)}`);
      }
    }
    onProgress?.({ currentFile: '', extractedCount: result.extractedCount, totalFiles: entries.length, progress: 100 });
    result.success = result.extractedCount > 0;
    return result;
  }

  /** The PDFs of an archive, each named by its plain file name. */
  async extractPdfFiles(file: File, onProgress?: ProgressCallback): Promise<ZipExtractionResult> {
    const empty: ZipExtractionResult = { success: false, extractedFiles: [], errors: [], totalFiles: 0, extractedCount: 0 };
    try {
      const validation = await this.validateZipFile(file);
      if (!validation.isValid) return { ...empty, errors: validation.errors };
      const zip = await this.open(file);
      const entries = this.files(zip).filter((entry) => entry.name.toLowerCase().endsWith('.pdf'));
      return await this.extract(
        entries,
        async (entry, bytes) => {
          const made = new File([bytes as BlobPart], sanitizeFilename(safeEntryPath(entry.name)), {
            type: 'application/pdf',
            lastModified: entry.date?.getTime() || Date.now(),
          });
          return (await isValidPdfFile(made)) ? made : `File "${entry.name}" is not a valid PDF`;
        },
        onProgress,
      );
    } catch (error) {
      return { ...empty, errors: [`Failed to extract ZIP file: ${messageOf(error)}`] };
    }
  }

  /** Every file of an archive, named by its (made safe) path inside it and typed by its extension. */
  async extractAllFiles(file: File | Blob, onProgress?: ProgressCallback): Promise<ZipExtractionResult> {
    const empty: ZipExtractionResult = { success: false, extractedFiles: [], errors: [], totalFiles: 0, extractedCount: 0 };
    const tooLarge = this.archiveTooLarge(file);
    if (tooLarge) return { ...empty, errors: [tooLarge] };
    try {
      const zip = await this.open(file);
      return await this.extract(
        this.files(zip),
        async (entry, bytes) => {
          const name = safeEntryPath(entry.name) || sanitizeFilename(entry.name);
          return new File([bytes as BlobPart], name, {
            type: mimeTypeForName(name),
            lastModified: entry.date?.getTime() || Date.now(),
          });
        },
        onProgress,
      );
    } catch (error) {
      return { ...empty, errors: [`Failed to process ZIP file: ${messageOf(error)}`] };
    }
  }

  async containsHtmlFiles(file: Blob): Promise<boolean> {
    try {
      return this.files(await this.open(file)).some((entry) => isHtmlFile(entry.name));
    } catch (error) {
      console.error('Error checking for HTML files:', error);
      return false;
    }
  }

  private async countFiles(file: Blob): Promise<number> {
    return this.files(await this.open(file)).length;
  }

  async shouldUnzip(file: Blob, autoUnzip: boolean, limit: number, skip = false): Promise<{ shouldExtract: boolean; fileCount: number }> {
    try {
      if (skip) return { shouldExtract: true, fileCount: await this.countFiles(file) };
      if (!autoUnzip) return { shouldExtract: false, fileCount: 0 };
      const fileCount = await this.countFiles(file);
      return { shouldExtract: fileCount <= limit, fileCount };
    } catch (error) {
      console.error('Error checking shouldUnzip:', error);
      return { shouldExtract: false, fileCount: 0 };
    }
  }

  /** The files to add for an archive: its entries, or the archive itself. */
  async extractWithPreferences(fileOrBlob: File | Blob, preferences: ExtractPreferences): Promise<File[]> {
    const zipFile =
      fileOrBlob instanceof File ? fileOrBlob : new File([fileOrBlob], 'result.zip', { type: 'application/zip' });
    try {
      if (await this.containsHtmlFiles(zipFile)) return [zipFile];
      const { shouldExtract, fileCount } = await this.shouldUnzip(
        zipFile,
        preferences.autoUnzip,
        preferences.autoUnzipFileLimit,
        preferences.skipAutoUnzip ?? false,
      );
      if (!shouldExtract) return [zipFile];
      if (fileCount > ZIP_WARNING_THRESHOLD && preferences.confirmLargeExtraction) {
        if (!(await preferences.confirmLargeExtraction(fileCount, zipFile.name))) return [zipFile];
      }
      const extracted = await this.extractAllFiles(zipFile);
      if (extracted.errors.length > 0) console.warn('Some ZIP entries were not extracted:', extracted.errors);
      return extracted.success ? extracted.extractedFiles : [zipFile];
    } catch (error) {
      console.error('Error in extractWithPreferences:', error);
      return [zipFile];
    }
  }

  /** Extracts a tool's archive reply into stored files that continue `parent`'s history. */
  async extractAndStoreFilesWithHistory(
    file: File,
    parent: VantorelFileStub,
  ): Promise<{ success: boolean; extractedStubs: VantorelFileStub[]; errors: string[] }> {
    const errors: string[] = [];
    const extractedStubs: VantorelFileStub[] = [];
    try {
      if (await this.containsHtmlFiles(file)) {
        return {
          success: false,
          extractedStubs,
          errors: ['ZIP contains HTML files and will not be auto-extracted. Download the ZIP to access the files.'],
        };
      }
      const extracted = await this.extractAllFiles(file);
      errors.push(...extracted.errors);
      for (const entryFile of extracted.extractedFiles) {
        try {
          const thumbnailUrl = await engineHooks.generateThumbnailForFile(entryFile);
          const id = createFileId();
          const stub: VantorelFileStub = {
            id,
            name: entryFile.name,
            size: entryFile.size,
            type: entryFile.type,
            lastModified: entryFile.lastModified,
            quickKey: createQuickKey(entryFile),
            createdAt: Date.now(),
            isLeaf: true,
            originalFileId: parent.originalFileId,
            parentFileId: parent.parentFileId,
            versionNumber: parent.versionNumber,
            toolHistory: parent.toolHistory ?? [],
            thumbnailUrl,
          };
          await fileStorage.storeVantorelFile(wrapAsVantorelFile(entryFile, id), stub);
          extractedStubs.push(stub);
        } catch (error) {
          errors.push(`Failed to process "${entryFile.name}": ${messageOf(error)}`);
        }
      }
    } catch (error) {
      errors.push(`Failed to extract ZIP file: ${messageOf(error)}`);
    }
    return { success: extractedStubs.length > 0, extractedStubs, errors };
  }

  /**
   * Opens an archive for reading entries by exact name, within the intake's limits: the archive size first, then
   * every inflated byte counted against the entry and total limits. Names are only looked up, never resolved.
   */
  async openForLookup(file: Blob): Promise<{ has(name: string): boolean; read(name: string): Promise<Uint8Array> }> {
    const tooLarge = this.archiveTooLarge(file);
    if (tooLarge) throw new Error(tooLarge);
    const zip = await this.open(file);
    const entries = new Map(this.files(zip).map((entry) => [entry.name, entry]));
    const budget = new InflateBudget(this.limits);
    return {
      has: (name) => entries.has(name),
      read: (name) => {
        const entry = entries.get(name);
        if (!entry) return Promise.reject(new Error(`Missing file entry ${name}`));
        return budget.read(entry);
      },
    };
  }

  /** An archive of named entries (text or bytes), compressed at level 6. */
  async createZip(entries: { path: string; data: Blob | string }[]): Promise<Blob> {
    const JSZip = await loadJSZip();
    const zip = new JSZip();
    for (const entry of entries) zip.file(entry.path, entry.data);
    return zip.generateAsync({ type: 'blob', compression: 'DEFLATE', compressionOptions: { level: 6 } });
  }

  /** One archive of the files, each under its name, compressed at level 6. */
  async createZipFromFiles(files: File[], name: string): Promise<{ zipFile: File; size: number }> {
    try {
      const JSZip = await loadJSZip();
      const zip = new JSZip();
      for (const file of files) zip.file(file.name, file);
      const blob = await zip.generateAsync({ type: 'blob', compression: 'DEFLATE', compressionOptions: { level: 6 } });
      const zipFile = new File([blob], name, { type: 'application/zip', lastModified: Date.now() });
      return { zipFile, size: zipFile.size };
    } catch (error) {
      throw new Error(`Failed to create ZIP file: ${messageOf(error)}`, { cause: error });
    }
  }
}

export const zipService = new ZipService();
