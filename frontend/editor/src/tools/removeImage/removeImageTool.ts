// A copy of the document without its images.
import { defineServerTool } from '../shared/serverTool';

export const removeImageTool = defineServerTool<Record<string, never>>({
  id: 'removeImage',
  endpoint: '/api/v1/general/remove-image-pdf',
  endpointName: 'remove-image-pdf',
  defaultParameters: {},
  toApiParams: () => ({}),
  errorText: (t) => t('removeImage.error.failed', 'Failed to remove images from the PDF.'),
});
