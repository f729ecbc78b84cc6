// Adjust Colors/Contrast: every page rendered, its pixels adjusted and put back as one image per page;
// the document never leaves the page.
import { useTranslation } from 'react-i18next';
import { pdfDocumentService } from '../../documents/engine/pdfDocumentService';
import { createImageDocument } from '../browserTools/engineEdits';
import { custom, pdfFilesOnly } from '../operation/toolOperationConfig';
import { useToolOperation } from '../operation/useToolOperation';
import { useToolParameters } from '../operation/useToolParameters';
import {
  adjustConcurrency,
  adjustPixels,
  defaultAdjustContrastParameters,
  mapWithLimit,
  type AdjustContrastParameters,
} from './colorAdjustment';

export type { AdjustContrastParameters } from './colorAdjustment';
export { defaultAdjustContrastParameters } from './colorAdjustment';

/** Pages are rendered at twice their size in points. */
export const RENDER_SCALE = 2;

/** A canvas of the given size and its 2D context, or null when the browser cannot give one. */
function canvasOf(width: number, height: number): { canvas: HTMLCanvasElement; context: CanvasRenderingContext2D } | null {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d', { willReadFrequently: true });
  return context ? { canvas, context } : null;
}

/** One file: each page rendered, adjusted and placed as an image on a page of its own size. */
export async function adjustFile(file: File, parameters: AdjustContrastParameters): Promise<File> {
  const source = await pdfDocumentService.createDocument(new Uint8Array(await file.arrayBuffer()));
  const target = await createImageDocument();
  try {
    for (let number = 1; number <= source.numPages; number += 1) {
      const page = await source.getPage(number);
      const viewport = page.getViewport({ scale: RENDER_SCALE });
      const width = Math.max(1, Math.round(viewport.width));
      const height = Math.max(1, Math.round(viewport.height));
      const drawn = canvasOf(width, height);
      if (!drawn) {
        console.warn('[adjustContrast] Skipping page', number, 'failed to get canvas context');
        continue;
      }
      await page.render({ canvas: drawn.canvas, canvasContext: drawn.context, viewport }).promise;
      page.cleanup();
      const image = drawn.context.getImageData(0, 0, width, height);
      adjustPixels(image.data, parameters);
      const failure = target.addPage(image.data, width, height, width / RENDER_SCALE, height / RENDER_SCALE);
      if (failure) console.warn('[adjustContrast] Skipping page', number, failure);
    }
    const bytes = await target.save();
    return new File([bytes as BlobPart], file.name, { type: 'application/pdf', lastModified: Date.now() });
  } finally {
    target.close();
    await pdfDocumentService.destroyDocument(source);
  }
}

export const adjustContrastOperationConfig = custom<AdjustContrastParameters>({
  operationType: 'adjustContrast',
  endpoint: null,
  runsInBrowser: true,
  acceptsFile: pdfFilesOnly,
  defaultParameters: defaultAdjustContrastParameters,
  customProcessor: async (parameters, files) => {
    const threads = typeof navigator === 'undefined' ? undefined : navigator.hardwareConcurrency;
    const results = await mapWithLimit(files, adjustConcurrency(files.length, threads), (file) => adjustFile(file, parameters));
    return { files: results, consumedAllInputs: false };
  },
});

export function useAdjustContrastParameters() {
  return useToolParameters<AdjustContrastParameters>({ defaultParameters: defaultAdjustContrastParameters, endpointName: '' });
}

export function useAdjustContrastOperation() {
  const { t } = useTranslation();
  return useToolOperation<AdjustContrastParameters>({
    ...adjustContrastOperationConfig,
    getErrorMessage: () => t('adjustContrast.error.failed', 'Failed to adjust colors/contrast'),
  });
}
