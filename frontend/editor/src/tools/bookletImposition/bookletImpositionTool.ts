// Booklets: pages put two by two on sheets that, folded, read in order.
import { defineServerTool } from '../shared/serverTool';

export interface BookletImpositionParameters {
  pagesPerSheet: number;
  addBorder: boolean;
  spineLocation: 'LEFT' | 'RIGHT';
  addGutter: boolean;
  gutterSize: number;
  doubleSided: boolean;
  duplexPass: 'BOTH' | 'FIRST' | 'SECOND';
  flipOnShortEdge: boolean;
}

export const defaultBookletParameters: BookletImpositionParameters = {
  pagesPerSheet: 2,
  addBorder: false,
  spineLocation: 'LEFT',
  addGutter: false,
  gutterSize: 12,
  doubleSided: true,
  duplexPass: 'BOTH',
  flipOnShortEdge: false,
};

export const bookletImpositionTool = defineServerTool<BookletImpositionParameters>({
  id: 'bookletImposition',
  endpoint: '/api/v1/general/booklet-imposition',
  endpointName: 'booklet-imposition',
  defaultParameters: defaultBookletParameters,
  toApiParams: (p) => ({ ...p }),
  validate: (p) => p.pagesPerSheet === 2,
  errorText: (t) => t('bookletImposition.error.failed', 'An error occurred while creating the booklet imposition.'),
});
