import { engineOpener as opener, type OpenedPdf } from './pdfOpener';
import { bytesInMemory, ownBytes } from './fileIntake';

// What a PDF holds before it joins the workbench: whether it needs a user password, and how costly it
// will be to process.

const MiB = 1024 * 1024;
export const SIZE_THRESHOLDS = { SMALL: 10 * MiB, MEDIUM: 50 * MiB, LARGE: 200 * MiB } as const;
export const PAGE_THRESHOLDS = { FEW: 10, MANY: 50, MASSIVE: 100 } as const;
/** PDFs this large are not parsed to answer the password question. */
export const LARGE_PDF_PARSE_LIMIT = 100 * MiB;
export const PASSWORD_PROBE_TIMEOUT_MS = 30_000;
const ENCRYPT_SCAN_BYTES = 64 * 1024;

export type ProcessingStrategy = 'immediate_full' | 'priority_pages' | 'progressive_chunked' | 'metadata_only';

export interface FileAnalysis {
  fileSize: number;
  estimatedPageCount: number;
  isEncrypted: boolean;
  isCorrupted: boolean;
  recommendedStrategy: ProcessingStrategy;
  estimatedProcessingTime: number;
}

export interface MultiFileAnalysis {
  analyses: Map<File, FileAnalysis>;
  recommendations: {
    totalEstimatedTime: number;
    suggestedBatchSize: number;
    shouldUseWebWorker: boolean;
    memoryWarning: boolean;
  };
}

const ENCRYPT_MARK = new TextEncoder().encode('/Encrypt');

function contains(haystack: Uint8Array, needle: Uint8Array): boolean {
  outer: for (let i = 0; i + needle.length <= haystack.length; i += 1) {
    for (let j = 0; j < needle.length; j += 1) if (haystack[i + j] !== needle[j]) continue outer;
    return true;
  }
  return false;
}

async function hasEncryptMark(file: Blob): Promise<boolean> {
  const known = bytesInMemory(file);
  const part = async (start: number, end: number) =>
    known ? known.subarray(start, end) : new Uint8Array(await file.slice(start, end).arrayBuffer());
  if (contains(await part(Math.max(0, file.size - ENCRYPT_SCAN_BYTES), file.size), ENCRYPT_MARK)) return true;
  if (file.size <= ENCRYPT_SCAN_BYTES) return false;
  return contains(await part(0, ENCRYPT_SCAN_BYTES), ENCRYPT_MARK);
}

const mentionsPassword = (error: unknown) => /password|encrypted/i.test(error instanceof Error ? error.message : String(error ?? ''));

/** True when opening the PDF needs a user password (an owner password alone does not count). */
export async function isPDFUserPasswordProtected(file: Blob): Promise<boolean> {
  if (!(await hasEncryptMark(file))) return false;
  if (file.size >= LARGE_PDF_PARSE_LIMIT) return true;
  const bytes = await ownBytes(file);
  let timedOut = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const open = opener.createDocument(bytes, { stopAtErrors: false, verbosity: 0 });
  const timeout = new Promise<'timeout'>((resolve) => {
    timer = setTimeout(() => resolve('timeout'), PASSWORD_PROBE_TIMEOUT_MS);
  });
  try {
    const outcome = await Promise.race([open, timeout]);
    if (outcome === 'timeout') {
      timedOut = true;
      // A document that opens after all is closed when it arrives.
      open.then((doc) => opener.destroyDocument(doc)).catch(() => undefined);
      return true;
    }
    await opener.destroyDocument(outcome);
    return false;
  } catch (error) {
    if (timedOut) return true;
    return mentionsPassword(error);
  } finally {
    clearTimeout(timer);
  }
}

export async function isValidPDF(file: File): Promise<boolean> {
  if (file.type !== 'application/pdf' && !file.name.toLowerCase().endsWith('.pdf')) return false;
  try {
    const head = new Uint8Array(await file.slice(0, 5).arrayBuffer());
    return String.fromCharCode(...head) === '%PDF-';
  } catch {
    return false;
  }
}

export function recommendStrategy(size: number, pages: number): ProcessingStrategy {
  if (pages === 0) return 'metadata_only';
  if (size <= SIZE_THRESHOLDS.SMALL && pages <= PAGE_THRESHOLDS.FEW) return 'immediate_full';
  if (size <= SIZE_THRESHOLDS.MEDIUM && pages <= PAGE_THRESHOLDS.MANY) return 'priority_pages';
  if (size <= SIZE_THRESHOLDS.LARGE && pages <= PAGE_THRESHOLDS.MASSIVE) return 'progressive_chunked';
  return 'metadata_only';
}

export function estimateProcessingTime(strategy: ProcessingStrategy, pages: number): number {
  switch (strategy) {
    case 'immediate_full':
      return pages * 200;
    case 'priority_pages':
      return Math.min(pages, 10) * 150;
    case 'progressive_chunked':
      return Math.min(pages, 20) * 100;
    default:
      return 50;
  }
}

export async function analyzeFile(file: File): Promise<FileAnalysis> {
  const failed: FileAnalysis = {
    fileSize: file.size,
    estimatedPageCount: 0,
    isEncrypted: false,
    isCorrupted: true,
    recommendedStrategy: 'metadata_only',
    estimatedProcessingTime: 50,
  };
  try {
      let pages = 0;
    let isEncrypted = false;
    let isCorrupted = false;
    let doc: OpenedPdf | null = null;
    try {
      doc = await opener.createDocument(await file.arrayBuffer(), { stopAtErrors: false, verbosity: 0 });
      pages = doc.numPages;
    } catch (error) {
      if (mentionsPassword(error)) isEncrypted = true;
      else isCorrupted = true;
    } finally {
      if (doc) await opener.destroyDocument(doc);
    }
    const recommendedStrategy = recommendStrategy(file.size, pages);
    return {
      fileSize: file.size,
      estimatedPageCount: pages,
      isEncrypted,
      isCorrupted,
      recommendedStrategy,
      estimatedProcessingTime: estimateProcessingTime(recommendedStrategy, pages),
    };
  } catch (error) {
    console.error('File analysis failed:', error);
    return failed;
  }
}

export async function analyzeMultipleFiles(files: File[]): Promise<MultiFileAnalysis> {
  const analyses = new Map<File, FileAnalysis>();
  let totalTime = 0;
  let totalPages = 0;
  let totalSize = 0;
  for (const file of files) {
    const analysis = await analyzeFile(file);
    analyses.set(file, analysis);
    totalTime += analysis.estimatedProcessingTime;
    totalPages += analysis.estimatedPageCount;
    totalSize += file.size;
  }
  const count = files.length;
  const suggestedBatchSize =
    totalSize > SIZE_THRESHOLDS.LARGE
      ? Math.max(1, Math.floor(count / 4))
      : totalSize > SIZE_THRESHOLDS.MEDIUM
        ? Math.max(2, Math.floor(count / 2))
        : count;
  return {
    analyses,
    recommendations: {
      totalEstimatedTime: totalTime,
      suggestedBatchSize,
      shouldUseWebWorker: totalPages > PAGE_THRESHOLDS.MASSIVE || totalSize > SIZE_THRESHOLDS.MEDIUM,
      memoryWarning: totalSize > SIZE_THRESHOLDS.LARGE || totalPages > PAGE_THRESHOLDS.MASSIVE,
    },
  };
}

export const fileAnalyzer = {
  isPDFUserPasswordProtected,
  isValidPDF,
  analyzeFile,
  analyzeMultipleFiles,
};
