// Splitting one PDF into several, by one of eight methods; each method has its own endpoint and fields.
import { defineServerTool } from '../shared/serverTool';

export type SplitMethod = '' | 'byPages' | 'bySections' | 'bySize' | 'byPageCount' | 'byDocCount' | 'byChapters' | 'byPageDivider' | 'byPoster';
export type SectionSplitMode = 'SPLIT_ALL' | 'SPLIT_ALL_EXCEPT_FIRST' | 'SPLIT_ALL_EXCEPT_LAST' | 'SPLIT_ALL_EXCEPT_FIRST_AND_LAST' | 'CUSTOM';
export type PosterPageSize = 'A4' | 'Letter' | 'A3' | 'A5' | 'Legal' | 'Tabloid';

export interface SplitParameters {
  method: SplitMethod;
  pages: string;
  hDiv: string;
  vDiv: string;
  merge: boolean;
  splitMode: SectionSplitMode;
  customPages: string;
  splitValue: string;
  sizeUnit: 'MB' | 'KB';
  bookmarkLevel: string;
  includeMetadata: boolean;
  allowDuplicates: boolean;
  duplexMode: boolean;
  pageSize: PosterPageSize;
  xFactor: string;
  yFactor: string;
  rightToLeft: boolean;
}

export const defaultSplitParameters: SplitParameters = {
  method: '',
  pages: '',
  hDiv: '2',
  vDiv: '2',
  merge: false,
  splitMode: 'SPLIT_ALL',
  customPages: '',
  splitValue: '',
  sizeUnit: 'MB',
  bookmarkLevel: '1',
  includeMetadata: false,
  allowDuplicates: false,
  duplexMode: false,
  pageSize: 'A4',
  xFactor: '2',
  yFactor: '2',
  rightToLeft: false,
};

interface MethodRoute {
  endpoint: string;
  name: string;
}

const ROUTES: Record<Exclude<SplitMethod, ''>, MethodRoute> = {
  byPages: { endpoint: '/api/v1/general/split-pages', name: 'split-pages' },
  bySections: { endpoint: '/api/v1/general/split-pdf-by-sections', name: 'split-pdf-by-sections' },
  bySize: { endpoint: '/api/v1/general/split-by-size-or-count', name: 'split-by-size-or-count' },
  byPageCount: { endpoint: '/api/v1/general/split-by-size-or-count', name: 'split-by-size-or-count' },
  byDocCount: { endpoint: '/api/v1/general/split-by-size-or-count', name: 'split-by-size-or-count' },
  byChapters: { endpoint: '/api/v1/general/split-pdf-by-chapters', name: 'split-pdf-by-chapters' },
  byPageDivider: { endpoint: '/api/v1/misc/auto-split-pdf', name: 'auto-split-pdf' },
  byPoster: { endpoint: '/api/v1/general/split-for-poster-print', name: 'split-for-poster-print' },
};

/** The route of a method; without one, the page split's. */
const routeOf = (method: SplitMethod): MethodRoute => (method === '' ? ROUTES.byPages : ROUTES[method]);

export const SPLIT_ENDPOINTS = [...new Set(Object.values(ROUTES).map((r) => r.endpoint))];

/** A number typed as text, sent as a number; empty (or not a number) falls back. */
const numberOr = (text: string, fallback: number) => {
  const n = Number(text.trim());
  return text.trim() === '' || !Number.isFinite(n) ? fallback : n;
};

export function splitToApiParams(p: SplitParameters): Record<string, unknown> {
  switch (p.method) {
    case '':
    case 'byPages':
      return { pageNumbers: p.pages };
    case 'bySections': {
      const fields: Record<string, unknown> = {
        horizontalDivisions: numberOr(p.hDiv, 2),
        verticalDivisions: numberOr(p.vDiv, 2),
        merge: p.merge,
        splitMode: p.splitMode,
      };
      if (p.splitMode === 'CUSTOM') fields.pageNumbers = p.customPages;
      return fields;
    }
    case 'bySize':
      return { splitType: 0, splitValue: `${p.splitValue.trim()}${p.sizeUnit}` };
    case 'byPageCount':
      return { splitType: 1, splitValue: p.splitValue.trim() };
    case 'byDocCount':
      return { splitType: 2, splitValue: p.splitValue.trim() };
    case 'byChapters':
      return { bookmarkLevel: numberOr(p.bookmarkLevel, 1), includeMetadata: p.includeMetadata, allowDuplicates: p.allowDuplicates };
    case 'byPageDivider':
      return { duplexMode: p.duplexMode };
    case 'byPoster':
      return { pageSize: p.pageSize, xFactor: numberOr(p.xFactor, 2), yFactor: numberOr(p.yFactor, 2), rightToLeft: p.rightToLeft };
  }
}

const given = (text: string) => text.trim() !== '';

export function validateSplitParameters(p: SplitParameters): boolean {
  switch (p.method) {
    case '':
      return false;
    case 'byPages':
      return given(p.pages);
    case 'bySections':
      return given(p.hDiv) && given(p.vDiv) && (p.splitMode !== 'CUSTOM' || given(p.customPages));
    case 'bySize':
    case 'byPageCount':
    case 'byDocCount':
      return given(p.splitValue);
    case 'byChapters':
      return given(p.bookmarkLevel);
    case 'byPageDivider':
      return true;
    case 'byPoster':
      return given(p.pageSize) && given(p.xFactor) && given(p.yFactor);
  }
}

export const splitTool = defineServerTool<SplitParameters>({
  id: 'split',
  endpoint: (p) => routeOf(p.method).endpoint,
  endpoints: SPLIT_ENDPOINTS,
  endpointName: (p) => routeOf(p.method).name,
  defaultParameters: defaultSplitParameters,
  toApiParams: splitToApiParams,
  validate: validateSplitParameters,
  zipReply: true,
  errorText: (t) => t('split.error.failed', 'An error occurred while splitting the PDF.'),
});
