import { copyIn, free, heapU8 } from '../../documents/engine/pdfiumMemory';
import type { EditorDocument } from '../model/editorDocument';
import { repairMarkedContent } from '../pdf/markedContentRepair';
import { restoreShadings } from '../pdf/shadingRestore';
import { closeCrossReference } from '../pdf/crossReferenceRepair';
import { restoreResources } from '../pdf/resourceRestore';

// Turns the edited document into PDF bytes that are never worse than the input: every page edit is
// written, a signed revision stays byte for byte, and anything that is not a whole PDF is refused.

const MIN_BYTES = 256;
const EOF_WINDOW = 4096;
/** Save flag of the engine's writer: append the changes as a new revision. */
const INCREMENTAL = 1;

export class SaveError extends Error {
  override name = 'SaveError';
}

/** Throws when `bytes` are not a complete PDF. */
export function checkOutput(bytes: Uint8Array): void {
  if (bytes.length < MIN_BYTES) throw new SaveError(`Save produced ${bytes.length} bytes, which is too short to be a PDF; the file was left untouched.`);
  const head = String.fromCharCode(...bytes.subarray(0, 5));
  if (head !== '%PDF-') throw new SaveError('Save produced data that does not start with a PDF header; the file was left untouched.');
  const tail = bytes.subarray(Math.max(0, bytes.length - EOF_WINDOW));
  let found = false;
  for (let i = 0; i + 5 <= tail.length && !found; i += 1) {
    found = tail[i] === 0x25 && tail[i + 1] === 0x25 && tail[i + 2] === 0x45 && tail[i + 3] === 0x4f && tail[i + 4] === 0x46;
  }
  if (!found) throw new SaveError('Save produced a PDF with no end-of-file marker, so it is truncated; the file was left untouched.');
}

/** Throws unless `original` is an exact prefix of `saved` (a signed revision must stay as it was). */
export function checkPrefix(saved: Uint8Array, original: Uint8Array): void {
  if (saved.length < original.length) {
    throw new SaveError('Incremental save is shorter than the file it appends to, so the signed revision was rewritten; the file was left untouched.');
  }
  for (let i = 0; i < original.length; i += 1) {
    if (saved[i] !== original[i]) {
      throw new SaveError(`Incremental save changed byte ${i} of the original revision, so its signatures would no longer verify; the file was left untouched.`);
    }
  }
}

/** Writes every loaded page's edits into its content, then the document; answers checked bytes. */
export function serialize(doc: EditorDocument, { incremental }: { incremental: boolean }): Uint8Array {
  const m = doc.module;
  const failed: number[] = [];
  for (const page of doc.loadedPages()) {
    if (page.dirty) page.needsGenerateContent = true;
    if (!page.needsGenerateContent) continue;
    if (m.FPDFPage_GenerateContent(page.pagePtr)) {
      page.regenerated = true;
      page.needsGenerateContent = false;
      page.dirty = false;
    } else failed.push(page.index + 1);
  }
  if (failed.length) {
    throw new SaveError(`Could not apply edits on page${failed.length > 1 ? 's' : ''} ${failed.join(', ')}; save aborted so no edits are silently lost.`);
  }
  if (incremental && typeof m.FPDF_SaveAsCopy !== 'function') {
    throw new SaveError(
      'This PDF needs a signature-preserving incremental save, but the PDFium build in use has no FPDF_SaveAsCopy entry point; save aborted rather than rewriting the signed revision.',
    );
  }
  const writer = m.PDFiumExt_OpenFileWriter();
  if (!writer) throw new SaveError('PDFium could not serialize the edited document; save aborted so the existing file is left untouched.');
  try {
    const ok = incremental ? m.FPDF_SaveAsCopy(doc.docPtr, writer, INCREMENTAL) : m.PDFiumExt_SaveAsCopy(doc.docPtr, writer);
    if (!ok) throw new SaveError('PDFium could not serialize the edited document; save aborted so the existing file is left untouched.');
    const size = m.PDFiumExt_GetFileWriterSize(writer);
    const buf = copyIn(m, new Uint8Array(Math.max(1, size)));
    let bytes: Uint8Array;
    try {
      m.PDFiumExt_GetFileWriterData(writer, buf, size);
      bytes = heapU8(m).slice(buf, buf + size);
    } finally {
      free(m, buf);
    }
    checkOutput(bytes);
    return bytes;
  } finally {
    m.PDFiumExt_CloseFileWriter(writer);
  }
}

/**
 * The exported file's name: the base name (".pdf" in any case dropped, trimmed) and "_edited.pdf". A file
 * the editor already saved keeps its name, so saving again never doubles the suffix.
 */
export function exportFileName(fileName: string): string {
  const base = fileName.trim().replace(/\.pdf$/i, '').trim().replace(/_edited$/, '');
  return base ? `${base}_edited.pdf` : 'edited.pdf';
}

export function signatureCount(doc: EditorDocument): number {
  return Math.max(0, doc.module.FPDF_GetSignatureCount(doc.docPtr));
}

/** The edited document's bytes, repaired where the engine's rewrite lost something. */
export async function exportBytes(doc: EditorDocument): Promise<Uint8Array> {
  const signed = signatureCount(doc) > 0;
  const original = doc.openedBytes;
  const untouched = doc.inputBytes.length > 0 && doc.loadedPages().every((p) => !p.regenerated && !p.needsGenerateContent && !p.dirty);
  // Pages with several content streams were merged on opening: an unchanged document still saves as given.
  if (untouched) return doc.inputBytes;
  let saved = serialize(doc, { incremental: signed });
  if (!signed && original.length) {
    try {
      saved = await closeCrossReference(saved, original);
    } catch {
      // The engine's table stands as written.
    }
  }
  const regenerated = doc.regeneratedPages();
  let bytes = saved;
  if (regenerated.length && original.length) {
    const repaired = await restoreShadings(saved, original, regenerated);
    if (!signed || repaired.length >= saved.length) bytes = repaired;
  }
  if (regenerated.length && original.length) {
    try {
      bytes = await restoreResources(bytes, original, regenerated);
    } catch {
      // The saved page keeps the resources the engine gave it.
    }
    try {
      bytes = await repairMarkedContent(bytes, { pages: regenerated, original });
    } catch {
      // The marked-content repair is a nicety: the saved bytes stand without it.
    }
  }
  checkOutput(bytes);
  if (signed && original.length) checkPrefix(bytes, original);
  return bytes;
}

export interface ExportResult {
  blob: Blob;
  filename: string;
}

export async function exportDocument(doc: EditorDocument, fileName: string): Promise<ExportResult> {
  const bytes = await exportBytes(doc);
  return { blob: new Blob([bytes as BlobPart], { type: 'application/pdf' }), filename: exportFileName(fileName) };
}
