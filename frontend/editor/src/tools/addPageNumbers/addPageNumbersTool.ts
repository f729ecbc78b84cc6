// Numbering the pages: where, how large, from which number and in which words.
import { defineServerTool } from '../shared/serverTool';

export interface AddPageNumbersParameters {
  customMargin: 'small' | 'medium' | 'large' | 'x-large';
  /** A cell 1 to 9 of a 3 x 3 grid, row by row from the top left. */
  position: number;
  fontSize: number;
  fontType: 'Times' | 'Helvetica' | 'Courier';
  startingNumber: number;
  pagesToNumber: string;
  customText: string;
  zeroPad: number;
}

export const defaultAddPageNumbersParameters: AddPageNumbersParameters = {
  customMargin: 'medium',
  position: 8,
  fontSize: 12,
  fontType: 'Times',
  startingNumber: 1,
  pagesToNumber: '',
  customText: '',
  zeroPad: 0,
};

export function addPageNumbersToApiParams(p: AddPageNumbersParameters): Record<string, unknown> {
  return {
    customMargin: p.customMargin,
    position: p.position,
    fontSize: p.fontSize,
    fontType: p.fontType.toLowerCase(),
    startingNumber: p.startingNumber,
    pagesToNumber: p.pagesToNumber,
    customText: p.customText,
    zeroPad: p.zeroPad,
  };
}

export const addPageNumbersTool = defineServerTool<AddPageNumbersParameters>({
  id: 'addPageNumbers',
  endpoint: '/api/v1/misc/add-page-numbers',
  endpointName: 'add-page-numbers',
  defaultParameters: defaultAddPageNumbersParameters,
  toApiParams: addPageNumbersToApiParams,
  validate: (p) => p.fontSize > 0 && p.startingNumber > 0,
  errorText: (t) => t('addPageNumbers.error.failed', 'An error occurred while adding page numbers to the PDF.'),
});
