import { getEngine, PdfiumOpenError, type PdfiumModule } from '../../documents/engine';
import { copyIn, free } from '../../documents/engine/pdfiumMemory';
import { latin1 } from '../pdf/pdfBytes';
import { FileCharcodes } from '../emission/fileCharcodes';
import { mergeContentArrays } from '../pdf/incrementalUpdateWriter';
import { EngineObjects, heapView } from './engineObjects';
import { PageTransform, pageBox, type Box } from './pageTransform';
import type { EditorPage } from './types';

// One document opened in the text editor: its own engine handle (never shared with the viewer,
// because the editor changes it), the pages read so far and the fonts the editor brought in.

const MiB = 1024 * 1024;
/** Files up to this size have their multi-stream pages merged before opening. */
const MERGE_LIMIT = 96 * MiB;
/** Files up to this size are kept for the repairs made when saving. */
const KEEP_LIMIT = 64 * MiB;

export interface OwnedFont {
  id: string;
  ptr: number;
}

export class EditorDocument {
  readonly pageCache = new Map<number, EditorPage>();
  readonly ownedFonts = new Map<string, OwnedFont>();
  /** Characters no available font could write during this session. */
  readonly droppedChars = new Set<string>();
  readonly objects: EngineObjects;
  formEnvPtr = 0;
  readonly formLoadedPages = new Set<number>();
  /** Font faces made from the document's embedded fonts, by font handle. */
  readonly fontFaces = new Map<number, FontFace | null>();
  fontFaceBytes = 0;
  /** The fonts as the opened file writes them, read once per editing session. */
  readonly fileFonts: FileCharcodes;
  /** Names of the fonts the file names with a subset prefix (the engine drops the prefix). */
  subsetFontNames: ReadonlySet<string> = new Set();
  /** Form XObjects whose objects a page took over when one of them was edited (kept until the document closes). */
  readonly dissolvedForms = new Set<number>();
  private formInfoPtr = 0;
  private disposed = false;

  private constructor(
    readonly module: PdfiumModule,
    readonly docPtr: number,
    private readonly memPtr: number,
    readonly openedBytes: Uint8Array,
    readonly pageCount: number,
    /** The bytes as given (before any merge of content streams), what an unchanged document saves as. */
    readonly inputBytes: Uint8Array,
  ) {
    this.objects = new EngineObjects(module);
    this.fileFonts = new FileCharcodes(openedBytes);
  }

  /** Opens bytes for editing; open failures are the engine's PdfiumOpenError (code 4: a password is needed). */
  static async open(bytes: Uint8Array, password?: string): Promise<EditorDocument> {
    let working = bytes;
    if (bytes.length <= MERGE_LIMIT && /\/Contents[\0\t\n\f\r ]*\[/.test(latin1(bytes))) {
      try {
        working = await mergeContentArrays(bytes);
      } catch {
        working = bytes;
      }
    }
    const m = await getEngine();
    const mem = copyIn(m, working);
    const docPtr = m.FPDF_LoadMemDocument(mem, working.length, password ?? '');
    if (!docPtr) {
      const code = m.FPDF_GetLastError();
      free(m, mem);
      throw new PdfiumOpenError(code);
    }
    const kept = working.length <= KEEP_LIMIT ? working : new Uint8Array(0);
    const input = working === bytes ? kept : bytes.length <= KEEP_LIMIT ? bytes : new Uint8Array(0);
    const doc = new EditorDocument(m, docPtr, mem, kept, m.FPDF_GetPageCount(docPtr), input);
    doc.subsetFontNames = await doc.fileFonts.subsetFontNames().catch(() => new Set<string>());
    return doc;
  }

  /** The page, read from the engine on first use (its objects are read by populate). */
  page(index: number): EditorPage {
    const cached = this.pageCache.get(index);
    if (cached) return cached;
    const m = this.module;
    const pagePtr = index >= 0 && index < this.pageCount ? m.FPDF_LoadPage(this.docPtr, index) : 0;
    if (!pagePtr) throw new Error(`EditorDocument: failed to load page ${index}`);
    const box = (get: typeof m.FPDFPage_GetCropBox): Box | null => {
      const p = this.objects.scratch.get('box', 16);
      if (!get(pagePtr, p, p + 4, p + 8, p + 12)) return null;
      const v = heapView(m);
      const [l, b, r, t] = [0, 1, 2, 3].map((k) => v.getFloat32(p + k * 4, true));
      return { left: Math.min(l, r), bottom: Math.min(b, t), right: Math.max(l, r), top: Math.max(b, t) };
    };
    const fallback = { left: 0, bottom: 0, right: m.FPDF_GetPageWidthF(pagePtr), top: m.FPDF_GetPageHeightF(pagePtr) };
    const bounds = pageBox(null, box(m.FPDFPage_GetCropBox), box(m.FPDFPage_GetMediaBox)) ?? fallback;
    const display = new PageTransform(bounds, m.FPDFPage_GetRotation(pagePtr));
    const page: EditorPage = {
      index,
      pagePtr,
      width: bounds.right - bounds.left,
      height: bounds.top - bounds.bottom,
      display,
      runs: [],
      images: [],
      shapes: [],
      annotations: [],
      rules: [],
      fills: [],
      tables: [],
      dirty: false,
      loaded: false,
      revision: 0,
      needsGenerateContent: false,
      regenerated: false,
    };
    this.pageCache.set(index, page);
    return page;
  }

  loadedPages(): EditorPage[] {
    return [...this.pageCache.values()].filter((p) => p.loaded).sort((p, q) => p.index - q.index);
  }

  regeneratedPages(): number[] {
    return this.loadedPages()
      .filter((p) => p.regenerated)
      .map((p) => p.index);
  }

  /** The document's form environment, opened on first need (0 when the engine cannot make one). */
  formEnvironment(): number {
    if (this.formEnvPtr) return this.formEnvPtr;
    const m = this.module;
    const info = m.PDFiumExt_OpenFormFillInfo();
    const env = info ? m.PDFiumExt_InitFormFillEnvironment(this.docPtr, info) : 0;
    if (!env) {
      if (info) m.PDFiumExt_CloseFormFillInfo(info);
      return 0;
    }
    this.formInfoPtr = info;
    this.formEnvPtr = env;
    return env;
  }

  /** Tells the form environment about a page (once per page). */
  notifyFormPageLoaded(page: EditorPage): void {
    const env = this.formEnvironment();
    if (!env || this.formLoadedPages.has(page.index)) return;
    this.module.FORM_OnAfterLoadPage(page.pagePtr, env);
    this.formLoadedPages.add(page.index);
  }

  registerOwnedFont(font: OwnedFont): void {
    this.ownedFonts.set(font.id, font);
  }

  ownedFont(id: string): OwnedFont | undefined {
    return this.ownedFonts.get(id);
  }

  /** Drops one page's engine handle and model so that it is read afresh. */
  forgetPage(index: number): void {
    const page = this.pageCache.get(index);
    if (!page) return;
    this.closeFormPage(page);
    this.module.FPDF_ClosePage(page.pagePtr);
    this.pageCache.delete(index);
  }

  private closeFormPage(page: EditorPage): void {
    if (!this.formEnvPtr || !this.formLoadedPages.has(page.index)) return;
    this.module.FORM_OnBeforeClosePage(page.pagePtr, this.formEnvPtr);
    this.formLoadedPages.delete(page.index);
  }

  get isDisposed(): boolean {
    return this.disposed;
  }

  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    const m = this.module;
    for (const page of this.pageCache.values()) {
      this.closeFormPage(page);
      m.FPDF_ClosePage(page.pagePtr);
    }
    this.pageCache.clear();
    for (const form of this.dissolvedForms) m.FPDFPageObj_Destroy(form);
    this.dissolvedForms.clear();
    if (this.formEnvPtr) m.PDFiumExt_ExitFormFillEnvironment(this.formEnvPtr);
    if (this.formInfoPtr) m.PDFiumExt_CloseFormFillInfo(this.formInfoPtr);
    this.formEnvPtr = 0;
    this.formInfoPtr = 0;
    for (const face of this.fontFaces.values()) if (face) globalThis.document?.fonts?.delete(face);
    this.fontFaces.clear();
    for (const font of this.ownedFonts.values()) m.FPDFFont_Close(font.ptr);
    this.ownedFonts.clear();
    m.FPDF_CloseDocument(this.docPtr);
    free(m, this.memPtr);
    this.objects.scratch.dispose();
  }
}
