// Pure decisions of the viewer host: which file is shown, how documents are keyed, the start zoom, fonts and filters.
import type { ProcessedFile, VantorelFile, VantorelFileStub } from '../../documents/fileIdentity';

export type PdfRenderMode = 'normal' | 'dark' | 'sepia';

/** What the host can show: a workbench file (carries its id), a previewed file, another file or a URL. */
export type ViewerSource = File | string;

const isWorkbenchFile = (file: ViewerSource): file is VantorelFile =>
  typeof file !== 'string' && typeof (file as Partial<VantorelFile>).fileId === 'string';

/** The shown file: the preview, else the active workbench file, else the first one. */
export function pickShownFile<F extends { fileId: string }>(
  files: readonly F[],
  activeFileId: string | null,
  previewFile?: File | null,
): File | F | null {
  if (previewFile) return previewFile;
  const active = activeFileId ? files.find((f) => f.fileId === activeFileId) : undefined;
  return active ?? files[0] ?? null;
}

const lastModifiedOrNa = (file: File) => (file.lastModified ? String(file.lastModified) : 'na');

/** Identity of what is shown; a new key means another file or another version. */
export function fileIdentityKey(file: ViewerSource, isPreview = false): string {
  if (typeof file === 'string') return file;
  if (isWorkbenchFile(file) && !isPreview) return `${file.fileId}|${file.quickKey}`;
  return `${isPreview ? 'preview' : 'file'}-${file.name}-${file.size}-${lastModifiedOrNa(file)}`;
}

/** Versions of one root share view state (page, zoom, rotation, spread) across a swap. */
export function versionRoot(file: ViewerSource, stub: VantorelFileStub | undefined, isPreview = false): string {
  if (typeof file === 'string') return file;
  if (isPreview) return `preview-${file.name}|${file.size}|${file.lastModified}`;
  if (isWorkbenchFile(file)) return stub?.originalFileId || file.fileId;
  return `file-${file.name}|${file.size}|${file.lastModified}`;
}

/** The key the engine's document is opened under. */
export function documentLoadKey(file: ViewerSource): string {
  if (typeof file === 'string') return file;
  return isWorkbenchFile(file) ? file.fileId : `${file.name}-${file.size}`;
}

/** Name given to the engine and to exports. */
export function documentName(file: ViewerSource, givenName?: string): string {
  if (givenName) return givenName;
  if (typeof file !== 'string') return file.name || 'document.pdf';
  let path = file.split(/[?#]/)[0];
  try {
    path = new URL(file).pathname;
  } catch {
    // A relative URL: its path is the text before the query.
  }
  const last = path.split('/').filter(Boolean).pop();
  return last ? decodeURIComponent(last) : 'document.pdf';
}

/** A document the engine could not open. */
export interface LoadFailure {
  /** The load key of the document that failed. */
  id: string;
  /** The engine's open error code, when it gave one. */
  code?: number;
  /** Another file than the one on screen (not a new version of it): it takes the page area. */
  otherFile: boolean;
}

export function looksLikePdfFile(file: ViewerSource): boolean {
  if (typeof file === 'string') return true;
  return file.type === 'application/pdf' || /\.pdf$/i.test(file.name);
}

/** Page colour filter of each render mode. */
export const RENDER_MODE_FILTERS: Record<PdfRenderMode, string> = {
  normal: 'none',
  dark: 'invert(1) hue-rotate(180deg)',
  sepia: 'sepia(0.7) brightness(0.85)',
};

export type ZoomRequest = { kind: 'level'; level: 'fit-width' | 'fit-page' } | { kind: 'number'; zoom: number };

export interface StartZoomInputs {
  preference: string | number | undefined;
  windowWidth: number;
  windowHeight: number;
  /** The fit-width zoom the engine computed. */
  fitWidthZoom: number;
  pagesPerSpread: number;
  /** Height / width of the first page; undefined when unknown. */
  aspectRatio: number | undefined;
}

/** The zoom a document opens at. */
export function computeStartZoom(input: StartZoomInputs): ZoomRequest {
  const pref = input.preference ?? 'auto';
  if (pref === 'fitWidth') return { kind: 'level', level: 'fit-width' };
  if (pref === 'fitPage') return { kind: 'level', level: 'fit-page' };
  const numeric = typeof pref === 'number' ? pref : pref !== 'auto' ? Number(pref) : Number.NaN;
  if (Number.isFinite(numeric) && numeric > 0) return { kind: 'number', zoom: numeric / 100 };

  const z = input.fitWidthZoom;
  const r = input.aspectRatio;
  if (!r || !Number.isFinite(r) || r <= 0 || input.windowWidth <= 0) return { kind: 'number', zoom: Math.min(z, 1.44) };
  const visibleShare = r < 1 ? 1 : 0.7;
  const pageHeightAtFitWidth = (input.windowWidth / Math.max(1, input.pagesPerSpread)) * r;
  const zoom = (z * (input.windowHeight / pageHeightAtFitWidth)) / visibleShare;
  return zoom < z ? { kind: 'number', zoom } : { kind: 'level', level: 'fit-width' };
}

/**
 * Height / width of the first page from the page metadata, when known. The metadata holds the size the engine reports,
 * which already includes the page's own rotation: the page as shown.
 */
export function firstPageAspectRatio(processed: ProcessedFile | undefined): number | undefined {
  const page = processed?.pages?.[0];
  if (!page?.width || !page?.height) return undefined;
  return page.height / page.width;
}

/** Height / width of a page as the engine reports it (size in points, rotation in quarter turns). */
export function enginePageAspectRatio(
  page: { size?: { width: number; height: number }; rotation?: number } | undefined,
): number | undefined {
  const size = page?.size;
  if (!size?.width || !size?.height) return undefined;
  return (page?.rotation ?? 0) % 2 === 1 ? size.width / size.height : size.height / size.width;
}

/** View state carried from one version of a document to the next. */
export interface CarriedViewState {
  pageNumber: number;
  offset: CarriedPageOffset;
  rotation: number;
  zoom: number | string;
  spreadMode: string;
}

/** Whether the view state of the old document applies to the replacement. */
export function shouldCarryViewState(args: {
  previousRoot: string | null;
  nextRoot: string;
  previousEncrypted: boolean;
  nextEncrypted: boolean;
  causedByApply: boolean;
}): boolean {
  return (
    args.previousRoot !== null &&
    args.previousRoot === args.nextRoot &&
    !args.previousEncrypted &&
    !args.nextEncrypted &&
    !args.causedByApply
  );
}

/** The zoom to carry: the numeric zoom when the level was automatic, else the level. */
export function carriedZoom(level: number | string, currentZoom: number): number | string {
  return level === 'automatic' ? currentZoom : level;
}

export { FONT_FILES } from '../../documents/engine/fallbackFonts';

/**
 * Where fallback fonts are fetched: the app's own assets under its base path. The local processing server hands
 * out the same files, but the viewer does not wait for that server to start before it can draw a page.
 */
export function fontBaseUrl(appBasePath: string): string {
  return `${appBasePath.replace(/\/+$/, '')}/fonts`;
}

/** True when `file` is a workbench file whose key says it is the same version as `key`. */
export function isSameShown(file: ViewerSource | null, key: string | null, isPreview = false): boolean {
  return !!file && key === fileIdentityKey(file, isPreview);
}

/** Width one open side panel takes from the right of the page area. */
export const SIDE_PANEL_WIDTH_REM = 15;

/** The space the open side panels take from the right of the page area, in rem. */
export function sidePanelInsetRem(panels: {
  isThumbnailSidebarVisible: boolean;
  isBookmarkSidebarVisible: boolean;
  isAttachmentSidebarVisible: boolean;
  isLayerSidebarVisible: boolean;
  isCommentsSidebarVisible: boolean;
}): number {
  const open = [
    panels.isThumbnailSidebarVisible,
    panels.isBookmarkSidebarVisible,
    panels.isAttachmentSidebarVisible,
    panels.isLayerSidebarVisible,
    panels.isCommentsSidebarVisible,
  ].filter(Boolean).length;
  return open * SIDE_PANEL_WIDTH_REM;
}

/** Text runs of one page as far as selecting needs them: how many glyphs each run holds. */
export interface PageGlyphRuns {
  runs: readonly { charStart: number; glyphs: readonly unknown[] }[];
}

/** The range that selects all text: first glyph of the first page with text to the last glyph of the last one. */
export function selectAllRange(
  pages: readonly (PageGlyphRuns | null | undefined)[],
): { start: { page: number; index: number }; end: { page: number; index: number } } | null {
  const lastIndex = (page: PageGlyphRuns | null | undefined) => {
    const run = page?.runs.filter((r) => r.glyphs.length > 0).pop();
    return run ? run.charStart + run.glyphs.length - 1 : -1;
  };
  const firstIndex = (page: PageGlyphRuns | null | undefined) => page?.runs.find((r) => r.glyphs.length > 0)?.charStart ?? -1;
  let first = -1;
  let last = -1;
  pages.forEach((page, i) => {
    if (lastIndex(page) < 0) return;
    if (first < 0) first = i;
    last = i;
  });
  if (first < 0) return null;
  return { start: { page: first, index: firstIndex(pages[first]) }, end: { page: last, index: lastIndex(pages[last]) } };
}

/** Where the shown page sat in the scroller when the view state was taken. */
export interface CarriedPageOffset {
  /** How far the scroller's top edge lies below the page's top edge, in pixels. */
  pixels: number;
  /** The same as a share of the page height. */
  fraction: number;
  /** Page height in pixels at that time. */
  pageHeight: number;
}

/** The offset to restore on the replacement: the same pixels when the page kept its height, else the same share. */
export function restoredPageOffset(carried: CarriedPageOffset, newPageHeight: number): number {
  if (!(newPageHeight > 0)) return 0;
  if (Math.abs(newPageHeight - carried.pageHeight) < 1) return carried.pixels;
  return carried.fraction * newPageHeight;
}

/** Timing of the view-state restore on a replacement document. */
export const RESTORE_TIMING = {
  /** Between two page restore attempts. */
  retryMs: 100,
  /** Scroll attempts once the layout is there. */
  maxTries: 10,
  /** How long the restore waits for the replacement's layout. */
  maxPendingMs: 30_000,
  /** The page area stays hidden at most this long. */
  maxHiddenMs: 5_000,
  /** After this the carried state is given up. */
  giveUpMs: 15_000,
} as const;

export type RestoreStep = 'wait' | 'scroll' | 'done' | 'give-up';

/** One tick of the page restore: wait for the layout, scroll again, or stop. */
export function nextRestoreStep(s: {
  layoutReady: boolean;
  /** The page is where it should be (page and offset). */
  atTarget: boolean;
  tries: number;
  elapsedMs: number;
}): RestoreStep {
  if (s.elapsedMs >= RESTORE_TIMING.giveUpMs) return 'give-up';
  if (!s.layoutReady) return s.elapsedMs >= RESTORE_TIMING.maxPendingMs ? 'give-up' : 'wait';
  if (s.atTarget && s.tries > 0) return 'done';
  return s.tries >= RESTORE_TIMING.maxTries ? 'done' : 'scroll';
}

/** Device pixels up to which a page is drawn as one image; a larger page gets tiles over a base image this size. */
export const WHOLE_PAGE_PIXELS = 4_000_000;

/**
 * The scale of a page's base image, and whether tiles are drawn over it, for a page shown at `width` × `height`
 * CSS pixels at `scale`: as shown, in one image, while that image stays within WHOLE_PAGE_PIXELS; beyond that the
 * base image is held at that size and tiles bring the detail (only those on screen are drawn).
 */
export function pageLayerPlan(width: number, height: number, scale: number, dpr: number): { baseScale: number | undefined; tiled: boolean } {
  const pixels = width * height * dpr * dpr;
  if (!(pixels > WHOLE_PAGE_PIXELS)) return { baseScale: undefined, tiled: false };
  return { baseScale: scale * Math.sqrt(WHOLE_PAGE_PIXELS / pixels), tiled: true };
}
