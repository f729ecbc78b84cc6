// Removing pages that are (nearly) white; the blank pages can come back as a file of their own.
import { defineServerTool } from '../shared/serverTool';

export interface RemoveBlanksParameters {
  threshold: number;
  whitePercent: number;
  includeBlankPages: boolean;
}

export function removeBlanksToApiParams(p: RemoveBlanksParameters): Record<string, unknown> {
  const fields: Record<string, unknown> = { threshold: p.threshold, whitePercent: p.whitePercent };
  // Asked for only when wanted: the server then answers the blank pages as a second PDF.
  if (p.includeBlankPages) fields.includeBlankPages = true;
  return fields;
}

export const removeBlanksTool = defineServerTool<RemoveBlanksParameters>({
  id: 'removeBlanks',
  endpoint: '/api/v1/misc/remove-blanks',
  endpointName: 'remove-blanks',
  defaultParameters: { threshold: 10, whitePercent: 99.9, includeBlankPages: false },
  toApiParams: removeBlanksToApiParams,
  zipReply: true,
  validate: (p) => p.threshold >= 0 && p.threshold <= 255 && p.whitePercent > 0 && p.whitePercent <= 100,
  errorText: (t) => t('removeBlanks.error.failed', 'Failed to remove blank pages'),
});
