// Every image of a document as an image file.
import { defineServerTool } from '../shared/serverTool';

export interface ExtractImagesParameters {
  format: 'png' | 'jpg' | 'gif';
}

export const extractImagesTool = defineServerTool<ExtractImagesParameters>({
  id: 'extractImages',
  endpoint: '/api/v1/misc/extract-images',
  endpointName: 'extract-images',
  defaultParameters: { format: 'png' },
  toApiParams: (p) => ({ format: p.format }),
  zipReply: true,
  errorText: (t) => t('extractImages.error.failed', 'An error occurred while extracting images from the PDF.'),
});
