// Reads the document information of a PDF in the browser, in the shape of the metadata tool's parameters.
import { isValidPDF } from '../../documents/intake/fileAnalyzer';
import { pdfDocumentService } from '../../documents/engine/pdfDocumentService';
import type { CustomMetadataEntry, Trapped } from './metadataTool';

export interface ExtractedMetadata {
  title: string;
  author: string;
  subject: string;
  keywords: string;
  creator: string;
  producer: string;
  creationDate: string;
  modificationDate: string;
  trapped: Trapped;
  customMetadata: CustomMetadataEntry[];
}

export type MetadataResult = { success: true; metadata: ExtractedMetadata } | { success: false; error: string };

const two = (n: number) => String(n).padStart(2, '0');

/** A date as "yyyy/MM/dd HH:mm:ss" in local time. */
export function formatLocalDate(d: Date): string {
  return `${String(d.getFullYear()).padStart(4, '0')}/${two(d.getMonth() + 1)}/${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}

/** A PDF date ("D:YYYYMMDDHHmmSS…", the offset ignored) or any other date text, as local time text; "" when invalid. */
export function pdfDateToText(value: unknown): string {
  if (typeof value !== 'string' || value.trim() === '') return '';
  let date: Date;
  if (value.startsWith('D:')) {
    const m = /^D:(\d{4})(\d{2})?(\d{2})?(\d{2})?(\d{2})?(\d{2})?/.exec(value);
    if (!m) return '';
    const n = (s: string | undefined, d: number) => (s === undefined ? d : Number(s));
    date = new Date(Number(m[1]), n(m[2], 1) - 1, n(m[3], 1), n(m[4], 0), n(m[5], 0), n(m[6], 0));
  } else {
    date = new Date(value);
  }
  return Number.isNaN(date.getTime()) ? '' : formatLocalDate(date);
}

const STANDARD = ['Title', 'Author', 'Subject', 'Keywords', 'Creator', 'Producer'] as const;

/** The tool's fields from pdf.js's information dictionary. */
export function metadataFromInfo(info: Record<string, unknown>): ExtractedMetadata {
  const text = (k: string) => (typeof info[k] === 'string' ? (info[k] as string) : '');
  const trappedRaw = info.Trapped as { name?: unknown } | undefined;
  const trappedName = trappedRaw && typeof trappedRaw === 'object' && typeof trappedRaw.name === 'string' ? trappedRaw.name.toLowerCase() : '';
  const custom = info.Custom && typeof info.Custom === 'object' ? (info.Custom as Record<string, unknown>) : {};
  const customMetadata: CustomMetadataEntry[] = [];
  for (const [key, value] of Object.entries(custom)) {
    if (value === null || value === undefined || value === '') continue;
    const shown = typeof value === 'object' && value && 'name' in value ? String((value as { name: unknown }).name) : String(value);
    customMetadata.push({ key, value: shown, id: `custom${customMetadata.length + 1}` });
  }
  const [title, author, subject, keywords, creator, producer] = STANDARD.map(text);
  return {
    title,
    author,
    subject,
    keywords,
    creator,
    producer,
    creationDate: pdfDateToText(info.CreationDate),
    modificationDate: pdfDateToText(info.ModDate),
    trapped: trappedName === 'true' ? 'True' : trappedName === 'false' ? 'False' : 'Unknown',
    customMetadata,
  };
}

export async function extractPdfMetadata(file: File): Promise<MetadataResult> {
  if (!(await isValidPDF(file))) return { success: false, error: 'File is not a valid PDF' };
  let doc: Awaited<ReturnType<typeof pdfDocumentService.createDocument>> | undefined;
  try {
    doc = await pdfDocumentService.createDocument(new Uint8Array(await file.arrayBuffer()), { disableAutoFetch: true, disableStream: true });
    const { info } = await doc.getMetadata();
    return { success: true, metadata: metadataFromInfo((info ?? {}) as Record<string, unknown>) };
  } catch (error) {
    return { success: false, error: `Failed to read PDF: ${error instanceof Error && error.message ? error.message : 'Unknown error'}` };
  } finally {
    if (doc) {
      try {
        await pdfDocumentService.destroyDocument(doc);
      } catch (error) {
        console.warn('Failed to cleanup PDF document:', error);
      }
    }
  }
}
