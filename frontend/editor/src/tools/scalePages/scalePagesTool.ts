// Putting the pages on another paper size, or scaling their content by a factor.
import { defineServerTool } from '../shared/serverTool';

export const SCALE_PAGE_SIZES = ['KEEP', 'A0', 'A1', 'A2', 'A3', 'A4', 'A5', 'A6', 'LETTER', 'LEGAL'] as const;
export type ScalePageSize = (typeof SCALE_PAGE_SIZES)[number];

export interface ScalePagesParameters {
  scaleFactor: number;
  pageSize: ScalePageSize;
  orientation: 'PORTRAIT' | 'LANDSCAPE';
}

export const scalePagesTool = defineServerTool<ScalePagesParameters>({
  id: 'scalePages',
  endpoint: '/api/v1/general/scale-pages',
  endpointName: 'scale-pages',
  defaultParameters: { scaleFactor: 1, pageSize: 'KEEP', orientation: 'PORTRAIT' },
  toApiParams: (p) => ({ scaleFactor: p.scaleFactor, pageSize: p.pageSize, orientation: p.orientation }),
  validate: (p) => p.scaleFactor > 0,
  errorText: (t) => t('adjustPageScale.error.failed', 'An error occurred while adjusting the page scale.'),
});
