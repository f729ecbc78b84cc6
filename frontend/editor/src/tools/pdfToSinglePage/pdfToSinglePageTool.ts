// Every page on one long page, top to bottom.
import { defineServerTool } from '../shared/serverTool';

export const pdfToSinglePageTool = defineServerTool<Record<string, never>>({
  id: 'pdfToSinglePage',
  endpoint: '/api/v1/general/pdf-to-single-page',
  endpointName: 'pdf-to-single-page',
  defaultParameters: {},
  toApiParams: () => ({}),
  errorText: (t) => t('pdfToSinglePage.error.failed', 'An error occurred while converting to single page.'),
});
