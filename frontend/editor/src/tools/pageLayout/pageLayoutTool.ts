// Several pages on each sheet: a grid chosen by pages per sheet or by rows and columns.
import { defineServerTool } from '../shared/serverTool';

export interface PageLayoutParameters {
  mode: 'DEFAULT' | 'CUSTOM';
  pagesPerSheet: number;
  rows: number;
  cols: number;
  orientation: 'PORTRAIT' | 'LANDSCAPE';
  arrangement: 'BY_ROWS' | 'BY_COLUMNS';
  readingDirection: 'LTR' | 'RTL';
  innerMargin: number;
  topMargin: number;
  bottomMargin: number;
  leftMargin: number;
  rightMargin: number;
  addBorder: boolean;
  borderWidth: number;
}

export const defaultPageLayoutParameters: PageLayoutParameters = {
  mode: 'DEFAULT',
  pagesPerSheet: 4,
  rows: 1,
  cols: 1,
  orientation: 'PORTRAIT',
  arrangement: 'BY_ROWS',
  readingDirection: 'LTR',
  innerMargin: 0,
  topMargin: 0,
  bottomMargin: 0,
  leftMargin: 0,
  rightMargin: 0,
  addBorder: false,
  borderWidth: 1,
};

export const SHEET_WIDTH = 595.28;
export const SHEET_HEIGHT = 841.89;

/** Rows and columns of the grid the parameters ask for. */
export function layoutGrid(p: PageLayoutParameters): { rows: number; cols: number } {
  if (p.mode === 'CUSTOM') return { rows: p.rows, cols: p.cols };
  const cols = Math.ceil(Math.sqrt(p.pagesPerSheet));
  return { rows: Math.ceil(p.pagesPerSheet / cols), cols };
}

export function validatePageLayout(p: PageLayoutParameters): boolean {
  const { rows, cols } = layoutGrid(p);
  if (!(rows > 0) || !(cols > 0)) return false;
  const landscape = p.orientation === 'LANDSCAPE';
  const width = landscape ? SHEET_HEIGHT : SHEET_WIDTH;
  const height = landscape ? SHEET_WIDTH : SHEET_HEIGHT;
  if (p.leftMargin + p.rightMargin >= width || p.topMargin + p.bottomMargin >= height) return false;
  const cellWidth = (width - p.leftMargin - p.rightMargin) / cols - 2 * p.innerMargin;
  const cellHeight = (height - p.topMargin - p.bottomMargin) / rows - 2 * p.innerMargin;
  return cellWidth > 0 && cellHeight > 0;
}

export const pageLayoutTool = defineServerTool<PageLayoutParameters>({
  id: 'pageLayout',
  endpoint: '/api/v1/general/multi-page-layout',
  endpointName: 'multi-page-layout',
  defaultParameters: defaultPageLayoutParameters,
  toApiParams: (p) => ({ ...p }),
  validate: validatePageLayout,
  errorText: (t) => t('pageLayout.error.failed', 'An error occurred while creating the multi-page layout.'),
});
