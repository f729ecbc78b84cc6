// Stamps on the processing server: settings, request fields and the run rule.
import { objectToFormData } from '../../services/http';
import { singleFile } from '../operation/toolOperationConfig';
import { toolHooks, validateTextOrImage, type Alphabet } from '../content/contentOperations';

export type StampMargin = 'small' | 'medium' | 'large' | 'x-large';

export interface StampParameters {
  stampType: 'text' | 'image';
  stampText: string;
  stampImage: File | null;
  alphabet: Alphabet;
  fontSize: number;
  rotation: number;
  opacity: number;
  /** 1-9: the cell of a 3 x 3 grid, row by row from the top left. */
  position: number;
  /** Points from the page's left and bottom edges; -1: the grid position is used. */
  overrideX: number;
  overrideY: number;
  customMargin: StampMargin;
  customColor: string;
  pageNumbers: string;
}

export const defaultStampParameters: StampParameters = {
  stampType: 'text',
  stampText: '',
  stampImage: null,
  alphabet: 'roman',
  fontSize: 40,
  rotation: 0,
  opacity: 50,
  position: 5,
  overrideX: -1,
  overrideY: -1,
  customMargin: 'medium',
  customColor: '#d3d3d3',
  pageNumbers: '1',
};

const withHash = (color: string) => (color.startsWith('#') ? color : `#${color}`);

export function stampToApiParams(p: StampParameters): Record<string, unknown> {
  const fields: Record<string, unknown> = {
    stampType: p.stampType,
    pageNumbers: p.pageNumbers,
    customMargin: p.customMargin,
    position: p.position,
    fontSize: p.fontSize,
    rotation: p.rotation,
    opacity: p.opacity / 100,
    overrideX: p.overrideX,
    overrideY: p.overrideY,
    customColor: withHash(p.customColor),
    alphabet: p.alphabet,
  };
  if (p.stampType === 'text') fields.stampText = p.stampText;
  return fields;
}

export const validateStamp = (p: StampParameters): boolean => validateTextOrImage(p.stampType, p.stampText, p.stampImage);

export const stampOperationConfig = singleFile<StampParameters>({
  operationType: 'addStamp',
  endpoint: '/api/v1/misc/add-stamp',
  toApiParams: stampToApiParams,
  buildFormData: (p, file) =>
    objectToFormData(stampToApiParams(p), { fileInput: file, stampImage: p.stampType === 'image' && p.stampImage ? p.stampImage : undefined }),
  defaultParameters: defaultStampParameters,
  validateParams: validateStamp,
});

export const stampHooks = toolHooks(stampOperationConfig, 'add-stamp', (t) =>
  t('AddStampRequest.error.failed', 'An error occurred while adding stamp to the PDF.'),
);
