// Extract Pages: the page expression is resolved here against the document's page count, and the
// server copies those pages into a new document.
import { useTranslation } from 'react-i18next';
import { pdfDocumentService } from '../../documents/engine/pdfDocumentService';
import { apiClient, extractErrorMessage, objectToFormData } from '../../services/http';
import { getBaseName } from '../../documents/fileNames';
import { custom, type CustomProcessorResult } from '../operation/toolOperationConfig';
import { useToolOperation } from '../operation/useToolOperation';
import { useToolParameters } from '../operation/useToolParameters';
import { resolvePageSelection } from '../pageSelection/pageSelection';

export interface ExtractPagesParameters {
  pageNumbers: string;
}

export const defaultExtractPagesParameters: ExtractPagesParameters = { pageNumbers: '' };

export const EXTRACT_PAGES_ENDPOINT = '/api/v1/general/rearrange-pages';

export const validateExtractPagesParameters = (p: ExtractPagesParameters) => p.pageNumbers.trim() !== '';

/** The result's name: the input's without its extension, then "_extracted_pages.pdf". */
export const extractedName = (name: string) =>
  name ? `${getBaseName(name, { preserveCase: true })}_extracted_pages.pdf` : 'document.pdf';

/** The page count as the browser parser reads it, without fetching ahead or streaming. */
async function countPages(file: File): Promise<number> {
  const doc = await pdfDocumentService.createDocument(new Uint8Array(await file.arrayBuffer()), { disableAutoFetch: true, disableStream: true });
  try {
    return doc.numPages;
  } finally {
    await pdfDocumentService.destroyDocument(doc);
  }
}

/** The request of one file: the resolved pages joined by ",". */
export function extractPagesForm(file: File, pages: readonly number[]): FormData {
  return objectToFormData({ pageNumbers: pages.join(',') }, { fileInput: file });
}

export function extractPagesProcessor(pageCount: (file: File) => Promise<number> = countPages) {
  return async (parameters: ExtractPagesParameters, files: File[]): Promise<CustomProcessorResult> => {
    const results: File[] = [];
    for (const file of files) {
      const pages = resolvePageSelection(parameters.pageNumbers, await pageCount(file));
      const response = await apiClient.post<Blob>(EXTRACT_PAGES_ENDPOINT, extractPagesForm(file, pages), { responseType: 'blob' });
      results.push(new File([response.data], extractedName(file.name), { type: 'application/pdf', lastModified: Date.now() }));
    }
    // Each result was cut from the input at the same position.
    return { files: results, consumedAllInputs: false, sources: [...files] };
  };
}

export const extractPagesOperationConfig = custom<ExtractPagesParameters>({
  operationType: 'extractPages',
  endpoint: EXTRACT_PAGES_ENDPOINT,
  defaultParameters: defaultExtractPagesParameters,
  validateParams: validateExtractPagesParameters,
  customProcessor: extractPagesProcessor(),
});

export function useExtractPagesParameters() {
  return useToolParameters<ExtractPagesParameters>({
    defaultParameters: defaultExtractPagesParameters,
    endpointName: 'rearrange-pages',
    validateFn: validateExtractPagesParameters,
  });
}

export function useExtractPagesOperation() {
  const { t } = useTranslation();
  return useToolOperation<ExtractPagesParameters>({
    ...extractPagesOperationConfig,
    getErrorMessage: (error) => extractErrorMessage(error, t('extractPages.error.failed', 'Failed to extract pages')),
  });
}
