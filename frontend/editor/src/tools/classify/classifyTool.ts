// Classifying and labelling a document (no panel; used in automations).
import { defineServerTool } from '../shared/serverTool';

export interface ClassifyParameters {
  reclassify: boolean;
}

export const classifyTool = defineServerTool<ClassifyParameters>({
  id: 'classify',
  endpoint: '/api/v1/ai/tools/classify-and-label',
  endpointName: 'classify-and-label',
  defaultParameters: { reclassify: false },
  toApiParams: (p) => ({ reclassify: p.reclassify }),
  errorText: (t) => t('classify.error.failed', 'An error occurred while classifying the PDF.'),
});
