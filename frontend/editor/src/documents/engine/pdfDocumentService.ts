import type { DocumentInitParameters, PDFDocumentLoadingTask, PDFDocumentProxy, PDFWorker } from 'pdfjs-dist/types/src/display/api';
import defaultWorkerUrl from 'pdfjs-dist/build/pdf.worker.min.mjs?url';

// The shared opener of the browser PDF parser (pdf.js). At most a few documents are open at a time
// across the page; the parser, its worker, character maps, standard fonts and decoders all come from
// the app's own assets, and document scripts are never evaluated.

type PdfJs = typeof import('pdfjs-dist');

export class PdfOpenTimeout extends Error {
  constructor(ms: number) {
    super(`PDF did not open within ${ms}ms`);
    this.name = 'PdfOpenTimeout';
  }
}

export interface CreateDocumentOptions {
  openTimeoutMs?: number;
  signal?: { cancelled?: boolean };
  disableAutoFetch?: boolean;
  disableStream?: boolean;
  stopAtErrors?: boolean;
  verbosity?: number;
  /** A parser thread of the shared set (`lendWorkers`) instead of one of the document's own. */
  worker?: PDFWorker;
}

/** Parser threads lent for one piece of work; `release` gives them back (once). */
export interface LentWorkers {
  workers: PDFWorker[];
  release(): void;
}

export type PdfSource = ArrayBuffer | Uint8Array | string | DocumentInitParameters;

/** Where the parser's worker and data files are served from. */
export interface PdfAssetLocations {
  workerSrc: string;
  /** Folder (ending in "/") holding cmaps/, standard_fonts/, wasm/ and iccs/. */
  assetBase: string;
}

function defaultLocations(): PdfAssetLocations {
  const page = globalThis.location?.href ?? 'http://127.0.0.1/';
  return {
    workerSrc: new URL(defaultWorkerUrl, page).href,
    assetBase: new URL(`${import.meta.env.BASE_URL ?? '/'}pdfjs/`, page).href,
  };
}

const POLL_MS = 100;
/** Shared parser threads are ended when no one has borrowed them for this long. */
const IDLE_WORKERS_MS = 30_000;

export class PdfDocumentService {
  private readonly open = new Set<PDFDocumentProxy>();
  private opened = 0;
  /** Opens under way that already hold a slot. */
  private reserved = 0;
  private maxDocuments = 10;
  private parser: Promise<PdfJs> | null = null;
  private locations: PdfAssetLocations | null = null;
  private sharedWorkers: PDFWorker[] = [];
  private borrowers = 0;
  private idleTimer: ReturnType<typeof setTimeout> | undefined;

  /** Points the parser at other asset locations (tests under Node use files). */
  configure(locations: PdfAssetLocations): void {
    this.locations = locations;
    this.parser = null;
  }

  private assets(): PdfAssetLocations {
    return (this.locations ??= defaultLocations());
  }

  private loadParser(): Promise<PdfJs> {
    if (!this.parser) {
      const attempt = import('pdfjs-dist').then((pdfjs) => {
        pdfjs.GlobalWorkerOptions.workerSrc = this.assets().workerSrc;
        return pdfjs;
      });
      this.parser = attempt;
      attempt.catch(() => {
        if (this.parser === attempt) this.parser = null;
      });
    }
    return this.parser;
  }

  private async waitForSlot(signal?: { cancelled?: boolean }): Promise<void> {
    while (this.open.size + this.reserved >= this.maxDocuments) {
      if (signal?.cancelled) throw new Error('CANCELLED');
      await new Promise((resolve) => setTimeout(resolve, POLL_MS));
    }
    if (signal?.cancelled) throw new Error('CANCELLED');
  }

  private parameters(data: PdfSource, options: CreateDocumentOptions): DocumentInitParameters {
    const base = this.assets().assetBase;
    const source: DocumentInitParameters =
      typeof data === 'string'
        ? { url: data }
        : data instanceof ArrayBuffer || data instanceof Uint8Array
          ? { data }
          : { ...data };
    return {
      ...source,
      ...(options.worker ? { worker: options.worker } : {}),
      disableAutoFetch: options.disableAutoFetch ?? true,
      disableStream: options.disableStream ?? true,
      stopAtErrors: options.stopAtErrors ?? false,
      verbosity: options.verbosity ?? 0,
      cMapUrl: `${base}cmaps/`,
      cMapPacked: true,
      standardFontDataUrl: `${base}standard_fonts/`,
      wasmUrl: `${base}wasm/`,
      iccUrl: `${base}iccs/`,
      useSystemFonts: false,
      isEvalSupported: false,
      enableXfa: false,
    } as DocumentInitParameters;
  }

  /** Opens a document once a slot is free; with a time-out a late document is destroyed. */
  async createDocument(data: PdfSource, options: CreateDocumentOptions = {}): Promise<PDFDocumentProxy> {
    await this.waitForSlot(options.signal);
    this.reserved += 1;
    let task: PDFDocumentLoadingTask | undefined;
    let timer: ReturnType<typeof setTimeout> | undefined;
    try {
      const pdfjs = await this.loadParser();
      task = pdfjs.getDocument(this.parameters(data, options));
      const opening = task.promise;
      const doc = options.openTimeoutMs
        ? await Promise.race([
            opening,
            new Promise<never>((_, reject) => {
              timer = setTimeout(() => reject(new PdfOpenTimeout(options.openTimeoutMs!)), options.openTimeoutMs);
            }),
          ])
        : await opening;
      this.open.add(doc);
      this.opened += 1;
      return doc;
    } catch (error) {
      void task?.destroy().catch(() => undefined);
      throw error;
    } finally {
      this.reserved -= 1;
      if (timer !== undefined) clearTimeout(timer);
    }
  }

  /** Destroys a document opened here (once; errors ignored). */
  async destroyDocument(doc: PDFDocumentProxy): Promise<void> {
    if (!this.open.delete(doc)) return;
    try {
      await doc.destroy();
    } catch {
      /* already gone */
    }
  }

  /**
   * Up to `count` parser threads of a shared set, for work that reads one document's pages on several threads at
   * once. A thread holds any number of documents; destroying a document leaves its thread running. The set is
   * started on first use and ended after a while without borrowers.
   */
  async lendWorkers(count: number): Promise<LentWorkers> {
    this.borrowers += 1;
    clearTimeout(this.idleTimer);
    let released = false;
    const release = () => {
      if (released) return;
      released = true;
      this.borrowers -= 1;
      if (this.borrowers === 0) this.idleTimer = setTimeout(() => this.endSharedWorkers(), IDLE_WORKERS_MS);
    };
    try {
      const pdfjs = await this.loadParser();
      this.sharedWorkers = this.sharedWorkers.filter((w) => !w.destroyed);
      while (this.sharedWorkers.length < count) this.sharedWorkers.push(new pdfjs.PDFWorker());
      return { workers: this.sharedWorkers.slice(0, Math.max(1, count)), release };
    } catch (error) {
      release();
      throw error;
    }
  }

  /** Ends the shared parser threads (their documents first). */
  endSharedWorkers(): void {
    clearTimeout(this.idleTimer);
    for (const worker of this.sharedWorkers) worker.destroy();
    this.sharedWorkers = [];
  }

  async destroyAllDocuments(): Promise<void> {
    await Promise.all([...this.open].map((doc) => this.destroyDocument(doc)));
  }

  getWorkerStats(): { active: number; max: number; total: number } {
    return { active: this.open.size, max: this.maxDocuments, total: this.opened };
  }

  /** Destroys every document without waiting; the counts start again from 0. */
  emergencyCleanup(): void {
    for (const doc of this.open) void doc.destroy().catch(() => undefined);
    this.open.clear();
    this.opened = 0;
  }

  /** The maximum of open documents, kept between 1 and 15. */
  setMaxWorkers(n: number): void {
    this.maxDocuments = Math.min(15, Math.max(1, Math.floor(n)));
  }
}

export const pdfDocumentService = new PdfDocumentService();
