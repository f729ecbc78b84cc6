// Removing the listed pages.
import { isValidServerPageList } from '../pageSelection/pageSelection';
import { defineServerTool } from '../shared/serverTool';

export interface RemovePagesParameters {
  pageNumbers: string;
}

export const removePagesTool = defineServerTool<RemovePagesParameters>({
  id: 'removePages',
  endpoint: '/api/v1/general/remove-pages',
  endpointName: 'remove-pages',
  defaultParameters: { pageNumbers: '' },
  toApiParams: (p) => ({ pageNumbers: p.pageNumbers.replace(/\s+/g, '') }),
  validate: (p) => isValidServerPageList(p.pageNumbers),
  errorText: (t) => t('removePages.error.failed', 'Failed to remove pages'),
});
