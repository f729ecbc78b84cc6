// Rewriting a damaged PDF so readers can open it again.
import { defineServerTool } from '../shared/serverTool';

export const repairTool = defineServerTool<Record<string, never>>({
  id: 'repair',
  endpoint: '/api/v1/misc/repair',
  endpointName: 'repair',
  defaultParameters: {},
  toApiParams: () => ({}),
  errorText: (t) => t('repair.error.failed', 'An error occurred while repairing the PDF.'),
});
