// Request building and run rules of the page and document tools.
import { describe, expect, it } from 'vitest';
import type { ToolOperationConfig } from './operation/toolOperationConfig';
import { ToolType, resolveEndpoint } from './operation/toolOperationConfig';
import { buildMergeForm, defaultMergeParameters, mergeTool, naturalCompare, sortedFileOrder } from './merge/mergeTool';
import { defaultSplitParameters, splitTool, SPLIT_ENDPOINTS, type SplitParameters } from './split/splitTool';
import { rotateTool } from './rotate/rotateTool';
import {
  constrainCropArea,
  cropTool,
  defaultCropParameters,
  isFullPage,
  keepOnDrawnPage,
  pageToPreview,
  previewFit,
  previewToPage,
  resetCropArea,
  settleCropArea,
  type CropParameters,
} from './crop/cropTool';
import { reorganizePagesTool } from './reorganizePages/reorganizePagesTool';
import { removePagesTool } from './removePages/removePagesTool';
import { removeBlanksTool } from './removeBlanks/removeBlanksTool';
import { scalePagesTool } from './scalePages/scalePagesTool';
import { defaultPageLayoutParameters, pageLayoutTool, type PageLayoutParameters } from './pageLayout/pageLayoutTool';
import { bookletImpositionTool, defaultBookletParameters } from './bookletImposition/bookletImpositionTool';
import { defaultOverlayParameters, overlayPdfsTool, type OverlayPdfsParameters } from './overlayPdfs/overlayPdfsTool';
import { addPageNumbersTool, defaultAddPageNumbersParameters } from './addPageNumbers/addPageNumbersTool';
import { createPortfolioTool } from './createPortfolio/createPortfolioTool';
import { autoRenameTool } from './autoRename/autoRenameTool';
import { extractImagesTool } from './extractImages/extractImagesTool';
import { pdfToSinglePageTool } from './pdfToSinglePage/pdfToSinglePageTool';
import { builtTools } from './builtTools';

const pdf = (name = 'a.pdf', fileId?: string) => Object.assign(new File(['%PDF'], name, { type: 'application/pdf' }), fileId ? { fileId } : {});

/** The text fields of a request, repeated fields as lists. */
function fields(form: FormData): Record<string, string | string[]> {
  const out: Record<string, string | string[]> = {};
  for (const [k, v] of form.entries()) {
    if (typeof v !== 'string') continue;
    const previous = out[k];
    out[k] = previous === undefined ? v : [...(Array.isArray(previous) ? previous : [previous]), v];
  }
  return out;
}

function request<P>(config: ToolOperationConfig<P>, parameters: NoInfer<P>, files: File[] = [pdf()]): FormData {
  if (config.toolType === ToolType.singleFile) return config.buildFormData(parameters, files[0]);
  if (config.toolType === ToolType.multiFile) return config.buildFormData(parameters, files);
  throw new Error('custom tool');
}

describe('merge', () => {
  it('sends every input under "fileInput" in order with the fixed sort, flags and client ids', () => {
    const form = buildMergeForm({ removeDigitalSignature: true, generateTableOfContents: false }, [pdf('b.pdf', 'id-b'), pdf('a.pdf')]);
    expect(form.getAll('fileInput').map((f) => (f as File).name)).toEqual(['b.pdf', 'a.pdf']);
    expect(fields(form)).toEqual({ sortType: 'orderProvided', removeCertSign: 'true', generateToc: 'false', clientFileIds: '["id-b","a.pdf"]' });
    expect(mergeTool.config).toMatchObject({ toolType: ToolType.multiFile, endpoint: '/api/v1/general/merge-pdfs', filePrefix: 'merged_' });
    expect(mergeTool.config.defaultParameters).toEqual(defaultMergeParameters);
  });

  it.each<[string, string, number]>([
    ['report2.pdf', 'report10.pdf', -1],
    ['report10.pdf', 'report2.pdf', 1],
    ['a', 'a1', -1],
    ['file07', 'file7', 1],
    ['Beta', 'alpha', 1],
    ['same', 'same', 0],
  ])('natural order %s vs %s', (a, b, sign) => expect(Math.sign(naturalCompare(a, b))).toBe(sign));

  it('sorts the chosen files to the front by name or date; other ids keep their order after them', () => {
    const files = [
      { id: 'x', name: 'report10.pdf', lastModified: 1 },
      { id: 'y', name: 'report2.pdf', lastModified: 3 },
      { id: 'z', name: 'intro.pdf', lastModified: 2 },
    ];
    const all = ['o1', 'x', 'y', 'o2', 'z'];
    expect(sortedFileOrder(all, files, 'name', true)).toEqual(['z', 'y', 'x', 'o1', 'o2']);
    expect(sortedFileOrder(all, files, 'name', false)).toEqual(['x', 'y', 'z', 'o1', 'o2']);
    expect(sortedFileOrder(all, files, 'date', true)).toEqual(['x', 'z', 'y', 'o1', 'o2']);
  });
});

describe('split', () => {
  const split = (change: Partial<SplitParameters>) => ({ ...defaultSplitParameters, ...change });
  it.each<[string, Partial<SplitParameters>, string, string, Record<string, string> | null]>([
    ['no method: page split endpoint, not runnable', {}, '/api/v1/general/split-pages', 'split-pages', null],
    ['by pages', { method: 'byPages', pages: '1,3' }, '/api/v1/general/split-pages', 'split-pages', { pageNumbers: '1,3' }],
    ['sections with defaults', { method: 'bySections' }, '/api/v1/general/split-pdf-by-sections', 'split-pdf-by-sections', { horizontalDivisions: '2', verticalDivisions: '2', merge: 'false', splitMode: 'SPLIT_ALL' }],
    ['sections, empty divisions fall back to 2, custom pages', { method: 'bySections', hDiv: '3', vDiv: ' ', splitMode: 'CUSTOM', customPages: '2-4', merge: true }, '/api/v1/general/split-pdf-by-sections', 'split-pdf-by-sections', { horizontalDivisions: '3', verticalDivisions: '2', merge: 'true', splitMode: 'CUSTOM', pageNumbers: '2-4' }],
    ['by size', { method: 'bySize', splitValue: '10', sizeUnit: 'KB' }, '/api/v1/general/split-by-size-or-count', 'split-by-size-or-count', { splitType: '0', splitValue: '10KB' }],
    ['by page count 5', { method: 'byPageCount', splitValue: '5' }, '/api/v1/general/split-by-size-or-count', 'split-by-size-or-count', { splitType: '1', splitValue: '5' }],
    ['by document count', { method: 'byDocCount', splitValue: '3' }, '/api/v1/general/split-by-size-or-count', 'split-by-size-or-count', { splitType: '2', splitValue: '3' }],
    ['by chapters, empty level is 1', { method: 'byChapters', bookmarkLevel: '' }, '/api/v1/general/split-pdf-by-chapters', 'split-pdf-by-chapters', { bookmarkLevel: '1', includeMetadata: 'false', allowDuplicates: 'false' }],
    ['by divider pages', { method: 'byPageDivider', duplexMode: true }, '/api/v1/misc/auto-split-pdf', 'auto-split-pdf', { duplexMode: 'true' }],
    ['poster', { method: 'byPoster', pageSize: 'A3', xFactor: '3', rightToLeft: true }, '/api/v1/general/split-for-poster-print', 'split-for-poster-print', { pageSize: 'A3', xFactor: '3', yFactor: '2', rightToLeft: 'true' }],
  ])('%s', (_label, change, endpoint, name, expected) => {
    const p = split(change);
    expect(resolveEndpoint(splitTool.config.endpoint, p)).toBe(endpoint);
    expect((splitTool.definition.endpointName as (p: SplitParameters) => string)(p)).toBe(name);
    if (expected === null) expect(splitTool.config.validateParams!(p)).toBe(false);
    else expect(fields(request(splitTool.config, p))).toEqual(expected);
  });

  it.each<[Partial<SplitParameters>, boolean]>([
    [{ method: 'byPages', pages: '  ' }, false],
    [{ method: 'bySections', hDiv: '' }, false],
    [{ method: 'bySections', splitMode: 'CUSTOM' }, false],
    [{ method: 'bySections', splitMode: 'CUSTOM', customPages: '1' }, true],
    [{ method: 'bySize' }, false],
    [{ method: 'byDocCount', splitValue: '2' }, true],
    [{ method: 'byChapters', bookmarkLevel: '' }, false],
    [{ method: 'byPageDivider' }, true],
    [{ method: 'byPoster', yFactor: '' }, false],
  ])('valid %j: %s', (change, valid) => expect(splitTool.config.validateParams!(split(change))).toBe(valid));

  it('lists the six distinct paths', () => expect(SPLIT_ENDPOINTS).toHaveLength(6));
});

describe('rotate, reorganize, remove pages, remove blanks, scale, booklet', () => {
  it.each<[number, string | null]>([
    [90, '90'],
    [-90, '270'],
    [450, '90'],
    [-360, '0'],
    [45, null],
  ])('rotate %d', (angle, sent) => {
    const p = { angle };
    expect(rotateTool.config.validateParams!(p)).toBe(sent !== null);
    if (sent !== null) expect(fields(request(rotateTool.config, p))).toEqual({ angle: sent });
  });

  it.each<[string, string, Record<string, string> | null]>([
    ['', ' 3, 1 ,2 ', { pageNumbers: '3,1,2' }],
    ['', '  ', null],
    ['REVERSE_ORDER', '', { customMode: 'REVERSE_ORDER' }],
    ['DUPLICATE', '', null],
    ['DUPLICATE', '2', { customMode: 'DUPLICATE', pageNumbers: '2' }],
  ])('reorganize %s %j', (customMode, pageNumbers, expected) => {
    const p = { customMode: customMode as never, pageNumbers };
    expect(reorganizePagesTool.config.validateParams!(p)).toBe(expected !== null);
    if (expected) expect(fields(request(reorganizePagesTool.config, p))).toEqual(expected);
  });

  it.each<[string, boolean]>([
    ['1, 3-5', true],
    ['2n+1', true],
    ['', false],
    ['1-x', false],
  ])('remove pages %j', (pageNumbers, valid) => {
    expect(removePagesTool.config.validateParams!({ pageNumbers })).toBe(valid);
    if (valid) expect(fields(request(removePagesTool.config, { pageNumbers }))).toEqual({ pageNumbers: pageNumbers.replace(/\s/g, '') });
  });

  it.each<[number, number, boolean, Record<string, string> | null]>([
    [10, 99.9, false, { threshold: '10', whitePercent: '99.9' }],
    [0, 100, true, { threshold: '0', whitePercent: '100', includeBlankPages: 'true' }],
    [256, 99, false, null],
    [10, 0, false, null],
  ])('remove blanks %d %d', (threshold, whitePercent, includeBlankPages, expected) => {
    const p = { threshold, whitePercent, includeBlankPages };
    expect(removeBlanksTool.config.validateParams!(p)).toBe(expected !== null);
    if (expected) expect(fields(request(removeBlanksTool.config, p))).toEqual(expected);
  });

  it('scale, booklet, page numbers, portfolio, rename, images and single page send their fields', () => {
    expect(fields(request(scalePagesTool.config, { scaleFactor: 0.5, pageSize: 'A5', orientation: 'LANDSCAPE' }))).toEqual({ scaleFactor: '0.5', pageSize: 'A5', orientation: 'LANDSCAPE' });
    expect(scalePagesTool.config.validateParams!({ scaleFactor: 0, pageSize: 'KEEP', orientation: 'PORTRAIT' })).toBe(false);
    expect(fields(request(bookletImpositionTool.config, defaultBookletParameters))).toEqual({
      pagesPerSheet: '2', addBorder: 'false', spineLocation: 'LEFT', addGutter: 'false', gutterSize: '12', doubleSided: 'true', duplexPass: 'BOTH', flipOnShortEdge: 'false',
    });
    expect(bookletImpositionTool.config.validateParams!({ ...defaultBookletParameters, pagesPerSheet: 4 })).toBe(false);
    expect(fields(request(addPageNumbersTool.config, { ...defaultAddPageNumbersParameters, fontType: 'Courier', customText: 'Page {n}' }))).toEqual({
      customMargin: 'medium', position: '8', fontSize: '12', fontType: 'courier', startingNumber: '1', pagesToNumber: '', customText: 'Page {n}', zeroPad: '0',
    });
    expect(addPageNumbersTool.config.validateParams!({ ...defaultAddPageNumbersParameters, startingNumber: 0 })).toBe(false);
    const portfolio = request(createPortfolioTool.config, { coverTitle: ' ' }, [pdf('a.pdf'), pdf('b.pdf')]);
    expect(portfolio.getAll('files')).toHaveLength(2);
    expect(fields(portfolio)).toEqual({});
    expect(fields(request(createPortfolioTool.config, { coverTitle: 'Q3' }))).toEqual({ coverTitle: 'Q3' });
    expect(autoRenameTool.config.preserveBackendFilename).toBe(true);
    expect(fields(request(extractImagesTool.config, { format: 'gif' }))).toEqual({ format: 'gif' });
    expect(fields(request(pdfToSinglePageTool.config, {}))).toEqual({});
  });
});

describe('multi-page layout', () => {
  const layout = (change: Partial<PageLayoutParameters>) => ({ ...defaultPageLayoutParameters, ...change });
  it.each<[string, Partial<PageLayoutParameters>, boolean]>([
    ['defaults', {}, true],
    ['16 per sheet', { pagesPerSheet: 16 }, true],
    ['left and right margins fill the width', { leftMargin: 300, rightMargin: 295.28 }, false],
    ['landscape swaps the sheet', { orientation: 'LANDSCAPE', topMargin: 300, bottomMargin: 290 }, true],
    ['top and bottom beyond a landscape sheet', { orientation: 'LANDSCAPE', topMargin: 300, bottomMargin: 295.28 }, false],
    ['inner margin eats the cell', { pagesPerSheet: 4, innerMargin: 150 }, false],
    ['custom grid without rows', { mode: 'CUSTOM', rows: 0, cols: 2 }, false],
    ['custom grid', { mode: 'CUSTOM', rows: 3, cols: 2 }, true],
  ])('%s', (_label, change, valid) => expect(pageLayoutTool.config.validateParams!(layout(change))).toBe(valid));

  it('sends every field', () => {
    expect(Object.keys(fields(request(pageLayoutTool.config, defaultPageLayoutParameters))).sort()).toEqual(Object.keys(defaultPageLayoutParameters).sort());
  });
});

describe('overlay', () => {
  const o = (change: Partial<OverlayPdfsParameters>) => ({ ...defaultOverlayParameters, ...change });
  it('sends the overlays under "overlayFiles" and counts only for repeats', () => {
    const form = request(overlayPdfsTool.config, o({ overlayFiles: [pdf('x.pdf'), pdf('y.pdf')], overlayMode: 'FixedRepeatOverlay', overlayPosition: 1, counts: [2, 3] }));
    expect(form.getAll('overlayFiles').map((f) => (f as File).name)).toEqual(['x.pdf', 'y.pdf']);
    expect(fields(form)).toEqual({ overlayMode: 'FixedRepeatOverlay', overlayPosition: '1', counts: ['2', '3'] });
    expect(fields(request(overlayPdfsTool.config, o({ overlayFiles: [pdf('x.pdf')], counts: [2] })))).toEqual({ overlayMode: 'SequentialOverlay', overlayPosition: '0' });
  });

  it.each<[Partial<OverlayPdfsParameters>, boolean]>([
    [{}, false],
    [{ overlayFiles: [pdf()] }, true],
    [{ overlayFiles: [pdf()], overlayMode: 'FixedRepeatOverlay', counts: [] }, false],
    [{ overlayFiles: [pdf()], overlayMode: 'FixedRepeatOverlay', counts: [0] }, false],
    [{ overlayFiles: [pdf()], overlayMode: 'FixedRepeatOverlay', counts: [Number.NaN] }, false],
    [{ overlayFiles: [pdf(), pdf()], overlayMode: 'FixedRepeatOverlay', counts: [1, 4] }, true],
  ])('valid %#', (change, valid) => expect(overlayPdfsTool.config.validateParams!(o(change))).toBe(valid));
});

describe('crop', () => {
  const page = { width: 600, height: 800 };
  const c = (change: Partial<CropParameters>) => ({ ...defaultCropParameters, ...change });
  it.each<[string, Partial<CropParameters>, Record<string, string> | null]>([
    ['area on all pages', { cropArea: { x: 10, y: 20, width: 300, height: 400 } }, { autoCrop: 'false', pageNumbers: 'all', x: '10', y: '20', width: '300', height: '400' }],
    ['auto-crop sends no area', { autoCrop: true, pageNumbers: '1-3' }, { autoCrop: 'true', pageNumbers: '1-3' }],
    ['zero width', { cropArea: { x: 0, y: 0, width: 0, height: 10 } }, null],
    ['bad page list', { pageNumbers: '1,,x' }, null],
  ])('%s', (_label, change, expected) => {
    expect(cropTool.config.validateParams!(c(change))).toBe(expected !== null);
    if (expected) expect(fields(request(cropTool.config, c(change)))).toEqual(expected);
  });

  it.each<[string, { x: number; y: number; width: number; height: number }, { x: number; y: number; width: number; height: number }]>([
    ['rounds to 0.1', { x: 10.04, y: 20.06, width: 100.123, height: 50 }, { x: 10, y: 20.1, width: 100.1, height: 50 }],
    ['moves an area that runs off the right edge', { x: 550, y: 0, width: 100, height: 100 }, { x: 500, y: 0, width: 100, height: 100 }],
    ['cuts an area larger than the page', { x: -5, y: 700, width: 700, height: 200 }, { x: 0, y: 600, width: 600, height: 200 }],
  ])('%s', (_label, area, expected) => expect(constrainCropArea(area, page)).toEqual(expected));

  it('reset, full page and the settled area', () => {
    expect(resetCropArea(page)).toEqual({ x: 60, y: 80, width: 480, height: 640 });
    expect(isFullPage({ x: 0.4, y: 0.1, width: 599.6, height: 800 }, page)).toBe(true);
    expect(isFullPage({ x: 1, y: 0, width: 599, height: 800 }, page)).toBe(false);
    expect(settleCropArea({ x: 0, y: -3, width: -1, height: 5 })).toEqual({ x: 0.1, y: 0.1, width: 0, height: 5 });
  });

  it('converts between the 250 px preview and page points both ways', () => {
    const fit = previewFit(page);
    expect(fit).toEqual({ scale: 250 / 800, offsetX: (250 - 600 * (250 / 800)) / 2, offsetY: 0 });
    const area = { x: 100, y: 200, width: 300, height: 160 };
    const drawn = pageToPreview(area, page, fit);
    // y measured from the top in the preview: the area's top is 800 - 360 = 440 points below the page's top
    expect(drawn.y).toBeCloseTo(440 * fit.scale);
    const back = previewToPage(drawn, page, fit);
    for (const k of ['x', 'y', 'width', 'height'] as const) expect(back[k]).toBeCloseTo(area[k]);
    expect(keepOnDrawnPage({ x: 0, y: 200, width: 500, height: 100 }, page, fit)).toEqual({ x: fit.offsetX, y: 150, width: 600 * fit.scale, height: 100 });
  });
});

describe('registration', () => {
  it('registers a panel and a run configuration for every page tool, and the classify configuration', async () => {
    const operationConfigs = await builtTools.loadOperationConfigs();
    const ids = ['merge', 'split', 'rotate', 'crop', 'reorganizePages', 'removePages', 'removeBlanks', 'scalePages', 'pageLayout', 'bookletImposition', 'pdfToSinglePage', 'overlayPdfs', 'addPageNumbers', 'createPortfolio', 'autoRename', 'extractImages', 'removeImage', 'repair'];
    for (const id of ids) {
      expect(builtTools.panels[id], id).toBeDefined();
      expect(operationConfigs[id]?.operationType, id).toBe(id);
    }
    expect(operationConfigs.classify.endpoint).toBe('/api/v1/ai/tools/classify-and-label');
  });
});

describe('replies that are archives', () => {
  it('split, remove blanks and extract images expand their ZIP replies; the others take the reply as it is', () => {
    expect(splitTool.config.responseHandler).toBeTypeOf('function');
    expect(removeBlanksTool.config.responseHandler).toBeTypeOf('function');
    expect(extractImagesTool.config.responseHandler).toBeTypeOf('function');
    expect(cropTool.config.responseHandler).toBeUndefined();
  });
});
