// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { wrapAsVantorelFile } from '../../documents/fileIdentity';
import {
  carriedZoom,
  computeStartZoom,
  documentLoadKey,
  documentName,
  fileIdentityKey,
  enginePageAspectRatio,
  firstPageAspectRatio,
  fontBaseUrl,
  nextRestoreStep,
  pageLayerPlan,
  WHOLE_PAGE_PIXELS,
  pickShownFile,
  restoredPageOffset,
  selectAllRange,
  sidePanelInsetRem,
  shouldCarryViewState,
  versionRoot,
} from './viewerHostModel';

const A4 = 842 / 595;

describe('start zoom', () => {
  it.each([
    // A4 portrait, 1200 x 800, fit width 1.6: 70 % of the page height visible.
    ['auto', 1200, 800, 1.6, 1, A4, { kind: 'number', zoom: (1.6 * (800 / (1200 * A4))) / 0.7 }],
    // A4 landscape, 1000 x 900, fit width 1.2: the whole page already shows at fit width.
    ['auto', 1000, 900, 1.2, 1, 1 / A4, { kind: 'level', level: 'fit-width' }],
    // Two pages per spread halve the page width the height is measured against.
    ['auto', 1200, 400, 1.6, 2, A4, { kind: 'number', zoom: (1.6 * (400 / (600 * A4))) / 0.7 }],
    ['auto', 1200, 800, 1.6, 2, A4, { kind: 'level', level: 'fit-width' }],
    ['auto', 1200, 800, 1.6, 1, undefined, { kind: 'number', zoom: 1.44 }],
    ['auto', 1200, 800, 1.2, 1, undefined, { kind: 'number', zoom: 1.2 }],
    ['125', 1200, 800, 1.6, 1, A4, { kind: 'number', zoom: 1.25 }],
    [50, 1200, 800, 1.6, 1, A4, { kind: 'number', zoom: 0.5 }],
    ['fitWidth', 1200, 800, 1.6, 1, A4, { kind: 'level', level: 'fit-width' }],
    ['fitPage', 1200, 800, 1.6, 1, A4, { kind: 'level', level: 'fit-page' }],
  ] as const)('%s in %d x %d (fit width %d, %d per spread, ratio %s)', (preference, w, h, z, perSpread, r, expected) => {
    const result = computeStartZoom({
      preference,
      windowWidth: w,
      windowHeight: h,
      fitWidthZoom: z,
      pagesPerSpread: perSpread,
      aspectRatio: r,
    });
    if (expected.kind === 'number' && result.kind === 'number') expect(result.zoom).toBeCloseTo(expected.zoom, 6);
    else expect(result).toEqual(expected);
  });

  it('the A4 portrait case lands near 1.08', () => {
    const r = computeStartZoom({ preference: 'auto', windowWidth: 1200, windowHeight: 800, fitWidthZoom: 1.6, pagesPerSpread: 1, aspectRatio: A4 });
    expect(r.kind === 'number' && r.zoom).toBeCloseTo(1.08, 2);
  });

  it('reads the first page ratio from the page metadata (already turned), and the engine page list (turned here)', () => {
    const page = { pageNumber: 1, rotation: 0, splitBefore: false, width: 595, height: 842 };
    expect(firstPageAspectRatio({ totalPages: 1, pages: [page], lastProcessed: 0 })).toBeCloseTo(A4);
    // A portrait page turned a quarter: the metadata holds its shown, landscape size.
    expect(firstPageAspectRatio({ totalPages: 1, pages: [{ ...page, rotation: 90, width: 842, height: 595 }], lastProcessed: 0 })).toBeCloseTo(1 / A4);
    expect(firstPageAspectRatio({ totalPages: 1, pages: [{ ...page, width: undefined }], lastProcessed: 0 })).toBeUndefined();
    expect(firstPageAspectRatio(undefined)).toBeUndefined();
    // The engine's page list: rotation in quarter turns.
    const size = { width: 595, height: 842 };
    expect(enginePageAspectRatio({ size, rotation: 0 })).toBeCloseTo(A4);
    expect(enginePageAspectRatio({ size, rotation: 1 })).toBeCloseTo(1 / A4);
    expect(enginePageAspectRatio({ size, rotation: 2 })).toBeCloseTo(A4);
    expect(enginePageAspectRatio({ size: { width: 0, height: 842 } })).toBeUndefined();
    expect(enginePageAspectRatio(undefined)).toBeUndefined();
  });
});

describe('document swap', () => {
  const pdf = () => new File(['%PDF'], 'report.pdf', { type: 'application/pdf', lastModified: 5 });
  const raw = pdf();
  const v1 = wrapAsVantorelFile(pdf(), 'id-1');
  const v2 = wrapAsVantorelFile(new File(['%PDF-2'], 'report.pdf', { type: 'application/pdf', lastModified: 6 }), 'id-2');
  const other = wrapAsVantorelFile(new File(['x'], 'other.pdf', { type: 'application/pdf' }), 'id-3');
  const stub = (id: string, originalFileId: string) => ({ originalFileId }) as never as Parameters<typeof versionRoot>[1] & { id: string };

  it('shows the preview, else the active file when still open, else the first', () => {
    const preview = new File(['p'], 'p.pdf');
    expect(pickShownFile([v1, other], 'id-3', preview)).toBe(preview);
    expect(pickShownFile([v1, other], 'id-3')).toBe(other);
    expect(pickShownFile([v1, other], 'gone')).toBe(v1);
    expect(pickShownFile([], null)).toBeNull();
  });

  it('keys files by id and content, previews and loose files by name, size and date', () => {
    expect(fileIdentityKey(v1)).toBe(`id-1|${v1.quickKey}`);
    expect(fileIdentityKey(raw, true)).toBe('preview-report.pdf-4-5');
    expect(fileIdentityKey(new File(['ab'], 'a.pdf', { lastModified: 0 }))).toBe('file-a.pdf-2-na');
    expect(fileIdentityKey('https://example.org/x.pdf')).toBe('https://example.org/x.pdf');
    expect(documentLoadKey(v1)).toBe('id-1');
    expect(documentLoadKey(raw)).toBe('report.pdf-4');
  });

  it('names the document from the given name, the file, the URL path, or a fallback', () => {
    expect(documentName(v1, 'given.pdf')).toBe('given.pdf');
    expect(documentName(v1)).toBe('report.pdf');
    expect(documentName('https://h/a/b%20c.pdf?x=1')).toBe('b c.pdf');
    expect(documentName('https://h/')).toBe('document.pdf');
  });

  it('carries the view state only between versions of one root, unencrypted, not after its own apply', () => {
    const root1 = versionRoot(v1, stub('id-1', 'id-1'));
    const root2 = versionRoot(v2, stub('id-2', 'id-1'));
    const rootOther = versionRoot(other, stub('id-3', 'id-3'));
    expect(root1).toBe(root2);
    const base = { previousRoot: root1, nextRoot: root2, previousEncrypted: false, nextEncrypted: false, causedByApply: false };
    expect(shouldCarryViewState(base)).toBe(true);
    expect(shouldCarryViewState({ ...base, nextRoot: rootOther })).toBe(false);
    expect(shouldCarryViewState({ ...base, previousRoot: null })).toBe(false);
    expect(shouldCarryViewState({ ...base, nextEncrypted: true })).toBe(false);
    expect(shouldCarryViewState({ ...base, causedByApply: true })).toBe(false);
    expect(carriedZoom('automatic', 1.31)).toBe(1.31);
    expect(carriedZoom('fit-width', 1.31)).toBe('fit-width');
    expect(carriedZoom(2, 2)).toBe(2);
  });
});

describe('view restore, selection and layout rules', () => {
  it.each([
    // [app base path, expected]
    ['/', '/fonts'],
    ['', '/fonts'],
    ['/app', '/app/fonts'],
    ['/sub//', '/sub/fonts'],
  ])('fonts for the app base %s come from %s', (base, expected) => {
    expect(fontBaseUrl(base)).toBe(expected);
  });

  it('each open side panel takes 15 rem', () => {
    const none = {
      isThumbnailSidebarVisible: false,
      isBookmarkSidebarVisible: false,
      isAttachmentSidebarVisible: false,
      isLayerSidebarVisible: false,
      isCommentsSidebarVisible: false,
    };
    expect(sidePanelInsetRem(none)).toBe(0);
    expect(sidePanelInsetRem({ ...none, isThumbnailSidebarVisible: true })).toBe(15);
    expect(sidePanelInsetRem({ ...none, isLayerSidebarVisible: true, isCommentsSidebarVisible: true })).toBe(30);
  });

  it('select all spans the first to the last page with text, skipping empty pages and runs', () => {
    const page = (...runs: [number, number][]) => ({ runs: runs.map(([charStart, n]) => ({ charStart, glyphs: Array(n) })) });
    expect(selectAllRange([page(), page([0, 5], [5, 3]), page(), page([0, 2], [2, 0]), page()])).toEqual({
      start: { page: 1, index: 0 },
      end: { page: 3, index: 1 },
    });
    expect(selectAllRange([page([4, 2])])).toEqual({ start: { page: 0, index: 4 }, end: { page: 0, index: 5 } });
    expect(selectAllRange([page(), undefined, null])).toBeNull();
    expect(selectAllRange([])).toBeNull();
  });

  it('restores the page offset in pixels when the page kept its height, else as a share of it', () => {
    const carried = { pixels: 300, fraction: 0.25, pageHeight: 1200 };
    expect(restoredPageOffset(carried, 1200.4)).toBe(300);
    expect(restoredPageOffset(carried, 800)).toBe(200);
    expect(restoredPageOffset(carried, 0)).toBe(0);
  });

  it.each([
    [{ layoutReady: false, atTarget: false, tries: 0, elapsedMs: 50 }, 'wait'],
    [{ layoutReady: true, atTarget: false, tries: 0, elapsedMs: 100 }, 'scroll'],
    // A page that only looks right before the first scroll is still scrolled to once.
    [{ layoutReady: true, atTarget: true, tries: 0, elapsedMs: 100 }, 'scroll'],
    [{ layoutReady: true, atTarget: true, tries: 1, elapsedMs: 200 }, 'done'],
    [{ layoutReady: true, atTarget: false, tries: 9, elapsedMs: 1000 }, 'scroll'],
    [{ layoutReady: true, atTarget: false, tries: 10, elapsedMs: 1100 }, 'done'],
    [{ layoutReady: false, atTarget: false, tries: 0, elapsedMs: 14_900 }, 'wait'],
    [{ layoutReady: false, atTarget: false, tries: 0, elapsedMs: 15_000 }, 'give-up'],
    [{ layoutReady: true, atTarget: false, tries: 3, elapsedMs: 15_000 }, 'give-up'],
  ] as const)('restore tick %o is %s', (input, expected) => {
    expect(nextRestoreStep(input)).toBe(expected);
  });
});

describe('page drawing: one image or tiles', () => {
  it.each([
    // A letter page fitted to a wide window, on a plain and on a double-density screen: one image as shown.
    [1000, 1294, 1.6, 1, false],
    [1000, 1294, 1.6, 2, true],
    // Zoomed far in: tiles over a base image.
    [2448, 3168, 4, 1, true],
    [100, 130, 0.2, 1, false],
  ])('%i × %i px at scale %s, %s device pixels a pixel: tiles %s', (width, height, scale, dpr, tiled) => {
    const plan = pageLayerPlan(width, height, scale, dpr);
    expect(plan.tiled).toBe(tiled);
    if (!tiled) {
      expect(plan.baseScale).toBeUndefined();
      return;
    }
    // The base image is drawn at the largest size within the limit, the same whatever the zoom beyond it.
    const basePixels = width * height * dpr * dpr * (plan.baseScale! / scale) ** 2;
    expect(basePixels).toBeCloseTo(WHOLE_PAGE_PIXELS, -2);
    expect(pageLayerPlan(width * 2, height * 2, scale * 2, dpr).baseScale).toBeCloseTo(plan.baseScale!);
  });
});
