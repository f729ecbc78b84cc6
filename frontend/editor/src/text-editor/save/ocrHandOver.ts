import i18n from '../../app/i18n/instance';
import { apiClient } from '../../services/http/apiClient';
import { ensureBackend } from '../../desktop/backendBootstrap';
import { OCR_ENDPOINT, OCR_LANGUAGES_PATH, defaultOcrParameters, ocrToApiParams, readOcrReply } from '../../tools/ocr/ocrOperation';
import { ocrLanguagesForBrowserLocale } from '../../tools/ocr/ocrLanguages';
import type { EditorDocument } from '../model/editorDocument';
import { exportDocument } from './pdfiumSave';

// The editor's OCR: the current document goes through the processing server's OCR, and the
// recognised PDF comes back as one file, to become the workbench file's next version.

export interface OcrServer {
  ensureUp(): Promise<unknown>;
  /** The OCR languages the server has. */
  languages(): Promise<string[]>;
  /** The server's reply to one OCR request. */
  recognise(file: File, language: string, signal: AbortSignal): Promise<Blob>;
}

export class OcrHandOverError extends Error {}

/** The processing server as the rest of the app reaches it. */
export const processingServerOcr: OcrServer = {
  ensureUp: () => ensureBackend(),
  async languages() {
    const reply = await apiClient.get<{ languages?: unknown }>(OCR_LANGUAGES_PATH, { suppressErrorToast: true, skipAuthRedirect: true });
    const list = reply.data?.languages;
    return Array.isArray(list) ? list.filter((c): c is string => typeof c === 'string') : [];
  },
  async recognise(file, language, signal) {
    const form = new FormData();
    form.append('fileInput', file);
    for (const [key, value] of Object.entries(ocrToApiParams({ ...defaultOcrParameters, languages: [language] }))) {
      for (const item of Array.isArray(value) ? value : [value]) form.append(key, String(item));
    }
    const reply = await apiClient.post<Blob>(OCR_ENDPOINT, form, { responseType: 'blob', signal, suppressErrorToast: true, skipAuthRedirect: true });
    return reply.data;
  },
};

/** The language to recognise: the interface language's when the server has it, else English, else the first. */
export function chooseOcrLanguage(offered: readonly string[], interfaceLanguage: string): string | null {
  const usable = offered.filter((code) => code !== 'osd');
  const mine = ocrLanguagesForBrowserLocale(interfaceLanguage).find((code) => usable.includes(code));
  return mine ?? (usable.includes('eng') ? 'eng' : (usable[0] ?? null));
}

/** Runs OCR over the document as it now stands; answers the recognised PDF under the document's name. */
export async function recogniseDocument(doc: EditorDocument, fileName: string, server: OcrServer, interfaceLanguage: string, signal: AbortSignal): Promise<File> {
  try {
    await server.ensureUp();
  } catch {
    throw new OcrHandOverError(i18n.t('backendHealth.offline', 'Embedded backend is offline. Please try again shortly.'));
  }
  const language = chooseOcrLanguage(await server.languages(), interfaceLanguage);
  if (!language) throw new OcrHandOverError(i18n.t('pdfTextEditor.inspector.ocrNoLanguages', 'No OCR languages are installed on the server.'));
  const exported = await exportDocument(doc, fileName);
  const input = new File([exported.blob], fileName || 'document.pdf', { type: 'application/pdf' });
  const reply = await server.recognise(input, language, signal);
  const pdfs = (await readOcrReply(reply, [input])).filter((f) => f.size > 0 && /\.pdf$/i.test(f.name));
  if (pdfs.length !== 1) throw new OcrHandOverError(i18n.t('pdfTextEditor.inspector.ocrInvalidResult', 'OCR did not return a PDF. Please try again.'));
  return pdfs[0];
}
