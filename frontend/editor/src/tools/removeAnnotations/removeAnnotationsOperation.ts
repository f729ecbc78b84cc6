// Remove Annotations: every annotation of every page taken out in the page, without the server.
import { useTranslation } from 'react-i18next';
import { extractErrorMessage } from '../../services/http';
import { removeAllAnnotations } from '../browserTools/engineEdits';
import { custom, pdfFilesOnly } from '../operation/toolOperationConfig';
import { useToolOperation } from '../operation/useToolOperation';
import { useToolParameters } from '../operation/useToolParameters';

export type RemoveAnnotationsParameters = Record<string, never>;

export const defaultRemoveAnnotationsParameters: RemoveAnnotationsParameters = {};

/** Each file in turn; a file that fails fails the run with its name. */
export async function removeAnnotationsFromFiles(
  files: File[],
  remove: (bytes: Uint8Array) => Promise<Uint8Array> = removeAllAnnotations,
): Promise<File[]> {
  const results: File[] = [];
  for (const file of files) {
    try {
      const bytes = await remove(new Uint8Array(await file.arrayBuffer()));
      results.push(new File([bytes as BlobPart], file.name, { type: 'application/pdf', lastModified: Date.now() }));
    } catch (error) {
      console.error('Error processing file:', file.name, error);
      const message = error instanceof Error && error.message ? error.message : 'Unknown error';
      throw new Error(`Failed to process ${file.name}: ${message}`);
    }
  }
  return results;
}

export const removeAnnotationsOperationConfig = custom<RemoveAnnotationsParameters>({
  operationType: 'removeAnnotations',
  endpoint: null,
  runsInBrowser: true,
  acceptsFile: pdfFilesOnly,
  defaultParameters: defaultRemoveAnnotationsParameters,
  customProcessor: async (_parameters, files) => ({ files: await removeAnnotationsFromFiles(files), consumedAllInputs: false }),
});

export function useRemoveAnnotationsParameters() {
  return useToolParameters<RemoveAnnotationsParameters>({
    defaultParameters: defaultRemoveAnnotationsParameters,
    endpointName: 'remove-annotations',
  });
}

export function useRemoveAnnotationsOperation() {
  const { t } = useTranslation();
  return useToolOperation<RemoveAnnotationsParameters>({
    ...removeAnnotationsOperationConfig,
    getErrorMessage: (error) =>
      extractErrorMessage(error, t('removeAnnotations.error.failed', 'An error occurred while removing annotations from the PDF.')),
  });
}
