// Cropping pages to an area (in points, origin at the page's lower-left corner) or to their ink.
import { useCallback, useMemo } from 'react';
import { isValidServerPageList } from '../pageSelection/pageSelection';
import { defineServerTool, type ServerTool } from '../shared/serverTool';

export interface CropArea {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface PageSize {
  width: number;
  height: number;
}

export interface CropParameters {
  autoCrop: boolean;
  pageNumbers: string;
  cropArea: CropArea;
}

/** An A4 page in points. */
export const A4_PAGE: PageSize = { width: 595, height: 842 };
export const DEFAULT_CROP_AREA: CropArea = { x: 0, y: 0, width: A4_PAGE.width, height: A4_PAGE.height };

export const defaultCropParameters: CropParameters = { autoCrop: false, pageNumbers: 'all', cropArea: DEFAULT_CROP_AREA };

const round1 = (v: number) => Math.round(v * 10) / 10;

/** The area rounded to 0.1 and, with the page's size known, kept inside the page. */
export function constrainCropArea(area: CropArea, page?: PageSize): CropArea {
  let { x, y, width, height } = { x: round1(area.x), y: round1(area.y), width: round1(area.width), height: round1(area.height) };
  if (page) {
    x = Math.min(Math.max(0, x), Math.max(0, page.width - width));
    y = Math.min(Math.max(0, y), Math.max(0, page.height - height));
    width = Math.min(width, page.width - x);
    height = Math.min(height, page.height - y);
  }
  return { x: round1(x), y: round1(y), width: round1(width), height: round1(height) };
}

/** The area 10% in from every edge. */
export const resetCropArea = (page: PageSize): CropArea =>
  constrainCropArea({ x: page.width * 0.1, y: page.height * 0.1, width: page.width * 0.8, height: page.height * 0.8 }, page);

export const fullPageArea = (page: PageSize): CropArea => constrainCropArea({ x: 0, y: 0, width: page.width, height: page.height }, page);

/** Whether the area is the whole page (every value within 0.5). */
export function isFullPage(area: CropArea, page: PageSize): boolean {
  const full = fullPageArea(page);
  return (['x', 'y', 'width', 'height'] as const).every((k) => Math.abs(area[k] - full[k]) <= 0.5);
}

export function cropToApiParams(p: CropParameters): Record<string, unknown> {
  const fields: Record<string, unknown> = { autoCrop: p.autoCrop, pageNumbers: p.pageNumbers };
  if (!p.autoCrop) Object.assign(fields, { x: p.cropArea.x, y: p.cropArea.y, width: p.cropArea.width, height: p.cropArea.height });
  return fields;
}

export function validateCrop(p: CropParameters): boolean {
  const a = p.cropArea;
  return a.x >= 0 && a.y >= 0 && a.width > 0 && a.height > 0 && isValidServerPageList(p.pageNumbers);
}

const cropBase = defineServerTool<CropParameters>({
  id: 'crop',
  endpoint: '/api/v1/general/crop',
  endpointName: 'crop',
  defaultParameters: defaultCropParameters,
  toApiParams: cropToApiParams,
  validate: validateCrop,
  errorText: (t) => t('crop.error.failed', 'An error occurred while cropping the PDF.'),
});

/** An area set through the parameters keeps x and y at 0.1 at least and its size at 0 at least. */
export const settleCropArea = (a: CropArea): CropArea => ({ x: Math.max(0.1, a.x), y: Math.max(0.1, a.y), width: Math.max(0, a.width), height: Math.max(0, a.height) });

function useCropParameters() {
  const params = cropBase.useParameters();
  const { updateParameter: update } = params;
  const updateParameter = useCallback(
    <K extends keyof CropParameters>(key: K, value: CropParameters[K]) =>
      update(key, (key === 'cropArea' ? settleCropArea(value as CropArea) : value) as CropParameters[K]),
    [update],
  );
  return useMemo(() => ({ ...params, updateParameter }), [params, updateParameter]);
}

export const cropTool: ServerTool<CropParameters> = { ...cropBase, useParameters: useCropParameters };

// ---- the preview box and the page drawn in it

export const PREVIEW_BOX = 250;

export interface PreviewFit {
  scale: number;
  offsetX: number;
  offsetY: number;
}

export function previewFit(page: PageSize, box = PREVIEW_BOX): PreviewFit {
  const scale = Math.min(box / page.width, box / page.height);
  return { scale, offsetX: (box - page.width * scale) / 2, offsetY: (box - page.height * scale) / 2 };
}

/** A rectangle drawn on the preview (from the box's top-left) in page coordinates. */
export function previewToPage(r: CropArea, page: PageSize, fit: PreviewFit): CropArea {
  return {
    x: (r.x - fit.offsetX) / fit.scale,
    y: page.height - (r.y - fit.offsetY + r.height) / fit.scale,
    width: r.width / fit.scale,
    height: r.height / fit.scale,
  };
}

/** The reverse: a page area as drawn on the preview. */
export function pageToPreview(a: CropArea, page: PageSize, fit: PreviewFit): CropArea {
  return {
    x: a.x * fit.scale + fit.offsetX,
    y: (page.height - a.y - a.height) * fit.scale + fit.offsetY,
    width: a.width * fit.scale,
    height: a.height * fit.scale,
  };
}

/** A preview rectangle kept on the drawn page: its top-left moved so it fits, its size cut to what remains. */
export function keepOnDrawnPage(r: CropArea, page: PageSize, fit: PreviewFit): CropArea {
  const left = fit.offsetX;
  const top = fit.offsetY;
  const right = fit.offsetX + page.width * fit.scale;
  const bottom = fit.offsetY + page.height * fit.scale;
  const width = Math.min(r.width, right - left);
  const height = Math.min(r.height, bottom - top);
  const x = Math.min(Math.max(r.x, left), right - width);
  const y = Math.min(Math.max(r.y, top), bottom - height);
  return { x, y, width: Math.min(width, right - x), height: Math.min(height, bottom - y) };
}

export function onDrawnPage(px: number, py: number, page: PageSize, fit: PreviewFit): boolean {
  return px >= fit.offsetX && px <= fit.offsetX + page.width * fit.scale && py >= fit.offsetY && py <= fit.offsetY + page.height * fit.scale;
}
