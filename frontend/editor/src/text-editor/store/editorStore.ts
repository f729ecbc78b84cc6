import i18n from '../../app/i18n/instance';
import { isPdfiumOpenError, PdfiumErrorCode } from '../../documents/engine';
import { EditorDocument } from '../model/editorDocument';
import { loadFallbackFont } from '../model/fallbackFont';
import { heapView } from '../model/engineObjects';
import { populate, recapturePositions, resyncPage } from '../model/populate';
import type { PageTransform } from '../model/pageTransform';
import {
  snapshotImage,
  snapshotRun,
  snapshotShape,
  type AnnotationOverlay,
  type EditorPage,
  type GroupingMode,
  type ImageObject,
  type RuleOrFill,
  type RunSnapshot,
  type ShapeObject,
} from '../model/types';
import { CommandHistory, HistoryStepError, type EditorCommand } from './commandHistory';
import { GuidesStore, SelectionStore } from './selectionStore';
import { boundsOf, detectTables, type DetectedTable } from '../tables/detectTables';
import { isScannedTable } from '../tables/scannedTables';
import { AdoptTableCommand, multiLineRuns } from '../tables/tableCommands';
import { editorTables, findTable, overlapShare, refreshCells, tableAt, tableSnapshot } from '../tables/tableModel';

// The editor's one store: the open document, its undo history, the selection and the observable
// state the screen renders.

export interface PageSnapshot {
  pageIndex: number;
  width: number;
  height: number;
  dirty: boolean;
  revision: number;
  loaded: boolean;
  runs: RunSnapshot[];
  images: ImageObject[];
  shapes: (ShapeObject & { movable: boolean })[];
  annotations: AnnotationOverlay[];
  rules: RuleOrFill[];
  /** Tables recognised among the page's runs. */
  tables: DetectedTable[];
  display: PageTransform | null;
}

export interface LoadProgress {
  stage: string;
  current: number;
  total: number;
}

export interface EditorState {
  hasDocument: boolean;
  pageCount: number;
  pages: PageSnapshot[];
  dirty: boolean;
  loading: boolean;
  firstPageRendered: boolean;
  progress: LoadProgress | null;
  error: string | null;
  passwordPrompt: { fileName: string; retry: boolean } | null;
  renderScale: number;
  mode: string;
  groupingMode: GroupingMode;
  widthMode: string;
  showRulers: boolean;
  findOpen: boolean;
  helpOpen: boolean;
  mobileSheet: string | null;
}

export interface EditorFile {
  name: string;
  arrayBuffer(): Promise<ArrayBuffer>;
}

const INITIAL: EditorState = {
  hasDocument: false,
  pageCount: 0,
  pages: [],
  dirty: false,
  loading: false,
  firstPageRendered: false,
  progress: null,
  error: null,
  passwordPrompt: null,
  renderScale: 1.5,
  mode: 'select',
  groupingMode: 'auto',
  widthMode: 'grow',
  showRulers: false,
  findOpen: false,
  helpOpen: false,
  mobileSheet: null,
};

/** Pages read when a document opens; the rest are read when first shown. */
const FIRST_PAGES = 5;
const POSITION_REFRESH_MS = 100;

const yieldToBrowser = (): Promise<void> => new Promise((resolve) => setTimeout(resolve, 0));

function messageOf(error: unknown): string {
  const cause = error instanceof HistoryStepError ? error.cause : error;
  const inner = cause instanceof Error && 'cause' in cause && cause.name === 'RolledBackError' ? (cause as { cause: unknown }).cause : cause;
  return inner instanceof Error ? inner.message : String(inner);
}

export class EditorStore {
  readonly history: CommandHistory;
  readonly selection = new SelectionStore();
  readonly guides = new GuidesStore();
  private doc: EditorDocument | null = null;
  private state: EditorState = INITIAL;
  private readonly listeners = new Set<(s: EditorState) => void>();
  private savedTop: EditorCommand | null = null;
  private bakedDirty = false;
  private revisions = new Map<number, number>();
  private refreshTimer: ReturnType<typeof setTimeout> | null = null;
  private lastRefreshAt = 0;
  private loadToken = 0;
  private passwordFile: EditorFile | null = null;

  constructor(now?: () => number) {
    this.history = new CommandHistory(now);
  }

  get document(): EditorDocument | null {
    return this.doc;
  }

  getState(): EditorState {
    return this.state;
  }

  subscribe(listener: (s: EditorState) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private update(patch: Partial<EditorState>): void {
    this.state = { ...this.state, ...patch };
    for (const l of [...this.listeners]) l(this.state);
  }

  setLoading(loading: boolean): void {
    this.update(loading ? { loading, error: null } : { loading, progress: null });
  }

  setProgress(progress: LoadProgress | null): void {
    this.update({ progress });
  }

  markFirstPageRendered(): void {
    this.update({ firstPageRendered: true });
  }

  setError(error: string | null): void {
    this.update({ error, loading: false });
  }

  setPasswordRequired(file: EditorFile, retry: boolean): void {
    this.passwordFile = file;
    this.update({ passwordPrompt: { fileName: file.name, retry } });
  }

  clearPasswordPrompt(): void {
    this.passwordFile = null;
    this.update({ passwordPrompt: null });
  }

  get pendingPasswordFile(): EditorFile | null {
    return this.passwordFile;
  }

  setRenderScale(renderScale: number): void {
    this.update({ renderScale });
  }

  setMode(mode: string): void {
    this.update({ mode });
  }

  setWidthMode(widthMode: string): void {
    this.update({ widthMode });
  }

  setShowRulers(showRulers: boolean): void {
    this.update({ showRulers });
  }

  setFindOpen(findOpen: boolean): void {
    this.update({ findOpen });
    if (findOpen) this.ensureAllPages();
  }

  setHelpOpen(helpOpen: boolean): void {
    this.update({ helpOpen });
  }

  setMobileSheet(mobileSheet: string | null): void {
    this.update({ mobileSheet });
  }

  get groupingMode(): GroupingMode {
    return this.state.groupingMode;
  }

  /** Re-reads every loaded page in the new mode; the history is dropped but unsaved changes stay unsaved. */
  setGroupingMode(groupingMode: GroupingMode): void {
    if (groupingMode === this.state.groupingMode) return;
    this.update({ groupingMode });
    const doc = this.doc;
    if (!doc) return;
    const wasDirty = this.isDirty();
    for (const page of doc.loadedPages()) resyncPage(doc, page, groupingMode);
    this.history.clear();
    this.selection.clear();
    this.savedTop = null;
    this.bakedDirty = wasDirty;
    this.publishPages();
  }

  beginLoad(): number {
    this.loadToken += 1;
    return this.loadToken;
  }

  get currentLoadToken(): number {
    return this.loadToken;
  }

  isCurrentLoad(token: number): boolean {
    return token === this.loadToken;
  }

  private resetDocumentState(): void {
    this.doc?.dispose();
    this.doc = null;
    this.history.clear();
    this.savedTop = null;
    this.bakedDirty = false;
    this.selection.clear();
    this.guides.clear();
    this.passwordFile = null;
    this.revisions.clear();
    if (this.refreshTimer) clearTimeout(this.refreshTimer);
    this.refreshTimer = null;
  }

  setDocument(doc: EditorDocument): void {
    this.resetDocumentState();
    this.doc = doc;
    this.update({
      hasDocument: true,
      pageCount: doc.pageCount,
      pages: [],
      dirty: false,
      loading: false,
      firstPageRendered: false,
      error: null,
      passwordPrompt: null,
    });
  }

  clearDocument(): void {
    this.loadToken += 1;
    this.resetDocumentState();
    this.state = { ...INITIAL };
    for (const l of [...this.listeners]) l(this.state);
  }

  /** Opens a file: progress while it is read, the password prompt when it needs one, else an error. */
  async loadFile(file: EditorFile, password?: string): Promise<void> {
    const token = this.beginLoad();
    const current = (): boolean => this.isCurrentLoad(token);
    this.setLoading(true);
    this.setProgress({ stage: i18n.t('pdfTextEditor.progress.readingFile', { name: file.name, defaultValue: 'Reading {{name}}' }), current: 0, total: 1 });
    try {
      await yieldToBrowser();
      const bytes = new Uint8Array(await file.arrayBuffer());
      if (!current()) return;
      this.setProgress({ stage: i18n.t('pdfTextEditor.progress.parsing', 'Parsing PDF'), current: 0, total: 1 });
      await yieldToBrowser();
      const [doc] = await Promise.all([EditorDocument.open(bytes, password), loadFallbackFont()]);
      if (!current()) {
        doc.dispose();
        return;
      }
      this.setDocument(doc);
      this.update({ loading: true });
      const first = Math.min(FIRST_PAGES, doc.pageCount);
      for (let i = 0; i < first; i += 1) {
        this.setProgress({
          stage: i18n.t('pdfTextEditor.progress.readingPage', { current: i + 1, total: first, defaultValue: 'Reading page {{current}} of {{total}}' }),
          current: i + 1,
          total: first,
        });
        await yieldToBrowser();
        if (!current()) return;
        populate(doc, doc.page(i), this.state.groupingMode);
      }
      this.publishPages();
      this.setProgress({ stage: i18n.t('pdfTextEditor.progress.ready', 'Ready'), current: first, total: first });
    } catch (error) {
      if (!current()) return;
      if (isPdfiumOpenError(error) && error.code === PdfiumErrorCode.PasswordProtected) {
        this.setPasswordRequired(file, password !== undefined);
      } else {
        this.setError(error instanceof Error ? error.message : String(error));
      }
    } finally {
      if (current()) this.setLoading(false);
    }
  }

  /** Reads a page that has not been read yet (when it first becomes visible). */
  ensurePage(index: number): void {
    const doc = this.doc;
    if (!doc || index < 0 || index >= doc.pageCount) return;
    const page = doc.page(index);
    if (page.loaded) return;
    populate(doc, page, this.state.groupingMode);
    this.publishPages([index]);
  }

  /** Reads every page (before find and select-all). */
  ensureAllPages(): void {
    const doc = this.doc;
    if (!doc) return;
    let read = false;
    for (let i = 0; i < doc.pageCount; i += 1) {
      const page = doc.page(i);
      if (!page.loaded) {
        populate(doc, page, this.state.groupingMode);
        read = true;
      }
    }
    if (read) this.publishPages();
  }

  /** Publishes snapshots of all pages (pages not read yet as empty placeholders). */
  publishPages(indices?: readonly number[]): void {
    const doc = this.doc;
    if (!doc) return;
    const only = indices ? new Set(indices) : null;
    const pages: PageSnapshot[] = [];
    for (let i = 0; i < doc.pageCount; i += 1) {
      const previous = this.state.pages[i];
      if (only && previous && !only.has(i)) {
        pages.push(previous);
        continue;
      }
      const cached = doc.pageCache.get(i);
      if (!cached) {
        pages.push(previous ?? placeholder(doc, i));
        continue;
      }
      this.revisions.set(i, cached.revision);
      const runs = cached.runs.map(snapshotRun);
      pages.push({
        pageIndex: i,
        width: cached.width,
        height: cached.height,
        dirty: cached.dirty,
        revision: cached.revision,
        loaded: cached.loaded,
        runs,
        images: cached.images.map(snapshotImage),
        shapes: cached.shapes.map(snapshotShape),
        annotations: cached.annotations.map((a) => ({ ...a, rect: { ...a.rect } })),
        rules: cached.rules.map((r) => ({ ...r })),
        tables: cached.loaded ? pageTables(cached, runs) : [],
        display: cached.display,
      });
    }
    this.update({ pages, dirty: this.isDirty() });
  }

  /**
   * Starts editing a recognised table as a table (an editable table already at its place is opened
   * again); answers the editable table's id, or null when it could not be made.
   */
  adoptTable(detected: DetectedTable): string | null {
    const doc = this.doc;
    if (!doc || detected.pageIndex < 0 || detected.pageIndex >= doc.pageCount) return null;
    const page = doc.page(detected.pageIndex);
    const existing = findTable(page, detected.id) ?? tableAt(page, detected.bounds);
    if (existing) {
      existing.editing = true;
      this.publishPages([page.index]);
      return existing.id;
    }
    let id = `${detected.id}-editable`;
    for (let k = 1; findTable(page, id); k += 1) id = `${detected.id}-${k}-editable`;
    this.dispatch(new AdoptTableCommand(page.index, detected, id, multiLineRuns(page, detected)));
    return findTable(page, id) ? id : null;
  }

  /** Stops editing a table as a table ("Done"); it stays editable and can be opened again. */
  releaseTable(pageIndex: number, tableId: string): void {
    const page = this.doc?.pageCache.get(pageIndex);
    const table = page && findTable(page, tableId);
    if (!page || !table || !table.editing) return;
    table.editing = false;
    this.publishPages([pageIndex]);
  }

  private changedPages(): number[] {
    const doc = this.doc;
    if (!doc) return [];
    return [...doc.pageCache.values()].filter((p) => this.revisions.get(p.index) !== p.revision).map((p) => p.index);
  }

  private afterStep(refreshPositions: boolean): void {
    this.publishPages(this.changedPages());
    if (refreshPositions) this.schedulePositionRefresh();
  }

  private recover(error: unknown): void {
    const doc = this.doc;
    const intact = error instanceof HistoryStepError && error.documentIntact;
    if (doc && !intact) {
      for (const page of doc.loadedPages()) {
        doc.module.FPDFPage_GenerateContent(page.pagePtr);
        page.regenerated = true;
        resyncPage(doc, page, this.state.groupingMode);
        page.revision += 1;
      }
      this.history.clear();
      this.savedTop = null;
      this.bakedDirty = true;
      this.selection.clear();
    }
    this.publishPages(this.changedPages());
    this.update({ error: messageOf(error) });
  }

  /** Runs a command through the history; a failure is recovered from and shown as the error. */
  dispatch(command: EditorCommand): void {
    const doc = this.doc;
    if (!doc) return;
    try {
      this.history.execute(command, doc);
    } catch (error) {
      this.recover(error);
      return;
    }
    this.afterStep(true);
  }

  undo(): void {
    this.step(() => this.history.undo(this.doc!));
  }

  redo(): void {
    this.step(() => this.history.redo(this.doc!));
  }

  /** Undoes every step. */
  resetAll(): void {
    this.step(() => this.history.undoAll(this.doc!));
  }

  private step(run: () => unknown): void {
    if (!this.doc) return;
    try {
      run();
    } catch (error) {
      this.recover(error);
      return;
    }
    this.afterStep(false);
  }

  savedPosition(): EditorCommand | null {
    this.history.breakCoalescing();
    return this.history.peekUndo();
  }

  markSaved(position: EditorCommand | null = this.history.peekUndo()): void {
    this.savedTop = position;
    this.bakedDirty = false;
    this.update({ dirty: this.isDirty() });
  }

  isDirty(): boolean {
    if (!this.doc) return false;
    return this.bakedDirty || this.history.peekUndo() !== this.savedTop;
  }

  /** Re-reads one page after its content was regenerated. */
  resyncPage(index: number): void {
    const doc = this.doc;
    const page = doc?.pageCache.get(index);
    if (!doc || !page) return;
    resyncPage(doc, page, this.state.groupingMode);
    page.revision += 1;
    this.publishPages([index]);
  }

  private schedulePositionRefresh(): void {
    if (this.refreshTimer) clearTimeout(this.refreshTimer);
    const wait = Math.max(0, POSITION_REFRESH_MS - (Date.now() - this.lastRefreshAt));
    this.refreshTimer = setTimeout(() => {
      this.refreshTimer = null;
      this.lastRefreshAt = Date.now();
      this.refreshPositions();
    }, wait);
  }

  /** Re-measures the characters of every loaded page and republishes pages whose runs moved. */
  refreshPositions(): void {
    const doc = this.doc;
    if (!doc) return;
    const changed = doc.loadedPages().filter((p) => recapturePositions(doc, p).length > 0);
    if (changed.length) this.publishPages(changed.map((p) => p.index));
  }

  dispose(): void {
    this.clearDocument();
    this.listeners.clear();
  }
}

/** The page's editable tables and the tables recognised elsewhere on it. */
function pageTables(page: EditorPage, runs: RunSnapshot[]): DetectedTable[] {
  const models = editorTables(page);
  for (const t of models) refreshCells(page, t);
  const own = models.map(tableSnapshot);
  const found = detectTables(runs, page.index, {}, page.rules)
    .filter((d) => !own.some((t) => overlapShare(boundsOf(t.colEdges, t.rowEdges), d.bounds) > 0.3))
    .map((d) => ({ ...d, scanned: isScannedTable(d, page.images, runs) }));
  return [...own, ...found];
}

function placeholder(doc: EditorDocument, index: number): PageSnapshot {
  return {
    pageIndex: index,
    ...pageSize(doc, index),
    dirty: false,
    revision: 0,
    loaded: false,
    runs: [],
    images: [],
    shapes: [],
    annotations: [],
    rules: [],
    tables: [],
    display: null,
  };
}

function pageSize(doc: EditorDocument, index: number): { width: number; height: number } {
  const p = doc.objects.scratch.get('size', 8);
  if (!doc.module.FPDF_GetPageSizeByIndexF(doc.docPtr, index, p)) return { width: 0, height: 0 };
  const v = heapView(doc.module);
  return { width: v.getFloat32(p, true), height: v.getFloat32(p + 4, true) };
}

// The one store the editor screen shares; it lets go of its document shortly after the screen
// goes away unless the screen comes back meanwhile.
let shared: EditorStore | null = null;
let mounts = 0;
let clearTimer: ReturnType<typeof setTimeout> | null = null;
const CLEAR_AFTER_UNMOUNT_MS = 1500;

export function sharedEditorStore(): EditorStore {
  shared ??= new EditorStore();
  return shared;
}

/** Called when the editor screen mounts; answers the release to call when it unmounts. */
export function retainEditorStore(): () => void {
  const store = sharedEditorStore();
  mounts += 1;
  if (clearTimer) clearTimeout(clearTimer);
  clearTimer = null;
  // A handle for poking at the editor from the console, in development builds only.
  if (import.meta.env.DEV) (globalThis as { __editor_store?: EditorStore }).__editor_store = store;
  let released = false;
  return () => {
    if (released) return;
    released = true;
    mounts -= 1;
    if (mounts > 0) return;
    delete (globalThis as { __editor_store?: EditorStore }).__editor_store;
    clearTimer = setTimeout(() => {
      clearTimer = null;
      if (mounts === 0) store.clearDocument();
    }, CLEAR_AFTER_UNMOUNT_MS);
  };
}
