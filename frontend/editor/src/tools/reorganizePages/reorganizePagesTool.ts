// Putting the pages of a document in a new order: typed by hand or by one of the named modes.
import { defineServerTool } from '../shared/serverTool';

export const REORGANIZE_MODES = [
  '',
  'REVERSE_ORDER',
  'DUPLEX_SORT',
  'BOOKLET_SORT',
  'SIDE_STITCH_BOOKLET_SORT',
  'ODD_EVEN_SPLIT',
  'ODD_EVEN_MERGE',
  'DUPLICATE',
  'REMOVE_FIRST',
  'REMOVE_LAST',
  'REMOVE_FIRST_AND_LAST',
] as const;

export type ReorganizeMode = (typeof REORGANIZE_MODES)[number];

export interface ReorganizePagesParameters {
  customMode: ReorganizeMode;
  pageNumbers: string;
}

const compact = (text: string) => text.replace(/\s+/g, '');

export function reorganizeToApiParams(p: ReorganizePagesParameters): Record<string, unknown> {
  const fields: Record<string, unknown> = {};
  if (p.customMode !== '') fields.customMode = p.customMode;
  if (compact(p.pageNumbers) !== '') fields.pageNumbers = compact(p.pageNumbers);
  return fields;
}

export const reorganizePagesTool = defineServerTool<ReorganizePagesParameters>({
  id: 'reorganizePages',
  endpoint: '/api/v1/general/rearrange-pages',
  endpointName: 'rearrange-pages',
  defaultParameters: { customMode: '', pageNumbers: '' },
  toApiParams: reorganizeToApiParams,
  validate: (p) => (p.customMode === '' || p.customMode === 'DUPLICATE' ? compact(p.pageNumbers) !== '' : true),
  errorText: (t) => t('reorganizePages.error.failed', 'Failed to reorganize pages'),
});
