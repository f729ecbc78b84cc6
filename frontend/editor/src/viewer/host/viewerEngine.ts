import { useEffect, useRef, useState } from 'react';
import {
  ignore,
  Task,
  type PdfDocumentObject,
  type PdfEngine,
  type PdfErrorReason,
  type PdfFile,
  type PdfOpenDocumentBufferOptions,
} from '@embedpdf/models';
import type { FontFallbackConfig } from '@embedpdf/engines/pdfium-worker-engine';
import { engineBinaryUrl } from '../../documents/engine/pdfiumModule';
import { fallbackFontConfig } from '../../documents/engine/fallbackFonts';
import { getBasePath } from '../../app/basePath';
import { fontBaseUrl } from './viewerHostModel';
import { markStartup } from '../../app/boot/startupTimeline';
import { lendIntakeEngine } from '../../documents/thumbnails/lentEngine';

// The viewer's PDF engine (a worker with its own copy of the engine binary). An engine can be started before the
// viewer mounts, so that the binary's download and compile overlap with the rest of a window's start; the viewer
// takes it over when its binary and font set are the ones it would start with itself, else starts its own.
//
// A window's launch file can also be opened in that engine as soon as its bytes are in the page, long before the
// workbench has taken the file in. The viewer then shows the workbench file under the early document's id, and the
// engine it takes over answers the open of that id with the document it already has (once; a failed early open
// falls back to an ordinary open).

export interface ViewerEngineConfig {
  wasmUrl: string;
  fontFallback: FontFallbackConfig;
}

type Engine = PdfEngine<Blob>;

/**
 * The configuration a viewer starts its engine with: our engine binary, and the fallback fonts from the app's own
 * assets (the engine joins "<baseUrl>/<file>" itself, and reads a font only when a page needs it).
 */
export function viewerEngineConfig(): ViewerEngineConfig {
  const fonts = new URL(fontBaseUrl(getBasePath()) + '/', globalThis.location?.href ?? 'http://127.0.0.1/').href;
  return { wasmUrl: engineBinaryUrl(), fontFallback: fallbackFontConfig(fonts) };
}

const keyOf = (config: ViewerEngineConfig) => JSON.stringify([config.wasmUrl, config.fontFallback]);

/** A launch file opened ahead of the viewer. */
interface EarlyDocument {
  /** The engine's document id. */
  id: string;
  /** Where its bytes came from (the launch file's path). */
  source: string;
  /** Identity of the workbench file made from those bytes, once known. */
  fileKey: string | null;
  /** A viewer shows it under `id`: it stays open until the viewer opens it (or its engine stops). */
  claimed: boolean;
  opened: Task<PdfDocumentObject, PdfErrorReason>;
}

interface Prestarted {
  key: string;
  engine: Promise<Engine>;
  /** Documents opened in this engine ahead of the viewer and not yet handed to it, by engine id. */
  early: Map<string, EarlyDocument>;
}

let waiting: Prestarted | null = null;
let viewerMounted = false;
/** Early documents a viewer may still ask for. */
const earlyDocuments = new Set<EarlyDocument>();

/**
 * Engines started here that still run, the newest last, from the moment they are asked for. The newest is lent to
 * the file intake for page metadata and first-page thumbnails, so that a window showing a document runs one engine
 * instance, not this one and the page's. With none running (and the page's own instance not started either), the
 * intake's request starts the engine a viewer takes over: files just added are shown in the viewer next, and one not
 * taken over stops after a while.
 */
interface Running {
  engine: Promise<Engine>;
  stopped: Promise<void>;
  stop: () => void;
}
const running: Running[] = [];
lendIntakeEngine((start) => {
  if (start && running.length === 0) prestartViewerEngine(viewerEngineConfig());
  return running[running.length - 1] ?? null;
});

/** The engine is not lent from here on, and work lent to it stops waiting for it. */
function forget(engine: Promise<Engine>): void {
  const at = running.findIndex((r) => r.engine === engine);
  if (at < 0) return;
  running[at].stop();
  running.splice(at, 1);
}

function createEngine(config: ViewerEngineConfig): Promise<Engine> {
  const engine = import('@embedpdf/engines/pdfium-worker-engine').then(({ createPdfiumEngine }) =>
    createPdfiumEngine(config.wasmUrl, { fontFallback: config.fontFallback }),
  );
  let stop = () => undefined as void;
  const stopped = new Promise<void>((resolve) => (stop = resolve));
  running.push({ engine, stopped, stop });
  engine.catch(() => forget(engine));
  return engine;
}

function destroy(started: Prestarted): void {
  for (const doc of started.early.values()) earlyDocuments.delete(doc);
  started.early.clear();
  forget(started.engine);
  void started.engine.then(
    (e) => e.destroy?.(),
    () => undefined,
  );
}

/** An engine started ahead and not taken over in this time is stopped (the viewer then starts its own). */
export const PRESTARTED_ENGINE_KEPT_MS = 60_000;

/** An early document that no viewer has shown this long after the viewer took its engine over is closed. */
export const EARLY_DOCUMENT_KEPT_MS = 60_000;

/**
 * Marks "engine-ready" when the engine's binary is compiled and it takes work. The worker engine answers its
 * object at once and queues work until then; its readiness is not part of its public face, so this looks for it.
 */
function markWhenReady(engine: Engine): void {
  const ready = (engine as unknown as { executor?: { readyTask?: Task<unknown, unknown> } }).executor?.readyTask;
  if (ready && typeof ready.wait === 'function') ready.wait(() => markStartup('engine-ready'), ignore);
}

/** Starts an engine ahead of the viewer (once; not when a viewer already runs one). */
export function prestartViewerEngine(config: ViewerEngineConfig): void {
  if (waiting || viewerMounted) return;
  const entry: Prestarted = { key: keyOf(config), engine: createEngine(config), early: new Map() };
  waiting = entry;
  entry.engine.then(markWhenReady, ignore);
  const forget = () => {
    if (waiting !== entry) return;
    waiting = null;
    destroy(entry);
  };
  entry.engine.catch(forget);
  setTimeout(forget, PRESTARTED_ENGINE_KEPT_MS);
}

let earlyCount = 0;

/** The scale of the warm-up drawing of an early document's first page (a thumbnail's size). */
export const WARM_UP_SCALE = 0.25;

/**
 * Draws the first page of a document opened early, small, while the viewer still mounts: the engine's first
 * drawing of a document is several times slower than later ones (its code and the page's fonts are made ready on
 * first use), and this moves that cost ahead of the page image the viewer asks for. The image itself is dropped.
 */
function warmUpFirstPage(engine: Engine, doc: PdfDocumentObject): void {
  const first = doc.pages[0];
  if (!first) return;
  engine.renderPageRaw(doc, first, { scaleFactor: WARM_UP_SCALE }).wait(ignore, ignore);
}

/**
 * Opens the bytes of the launch file at `source` in the engine started ahead, if there is one no viewer has taken
 * yet. The bytes are copied to the engine; the caller keeps them.
 */
export function openDocumentEarly(source: string, bytes: Uint8Array): void {
  const started = waiting;
  if (!started) return;
  const doc: EarlyDocument = {
    id: `launch-${Date.now().toString(36)}-${++earlyCount}`,
    source,
    fileKey: null,
    claimed: false,
    opened: new Task(),
  };
  started.early.set(doc.id, doc);
  earlyDocuments.add(doc);
  const content = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer;
  started.engine.then(
    (engine) =>
      engine.openDocumentBuffer({ id: doc.id, content }, { normalizeRotation: true }).wait(
        (opened) => {
          markStartup('document-opened');
          doc.opened.resolve(opened);
          warmUpFirstPage(engine, opened);
        },
        (error) => doc.opened.fail(error),
      ),
    (error: unknown) => doc.opened.reject({ code: 0, message: String(error) } as PdfErrorReason),
  );
  doc.opened.wait(ignore, () => {
    // Nothing to hand over: the viewer opens the file itself.
    started.early.delete(doc.id);
    earlyDocuments.delete(doc);
  });
}

/** Identity of a file's bytes as the workbench keeps it through its intake (name, size, modification time). */
const fileKeyOf = (file: Pick<File, 'name' | 'size' | 'lastModified'>) => `${file.name}|${file.size}|${file.lastModified}`;

/** The launch file read from `source` became `file`: the workbench file made from it can be shown early. */
export function nameEarlyDocument(source: string, file: File): void {
  for (const doc of earlyDocuments) if (doc.source === source && doc.fileKey === null) doc.fileKey = fileKeyOf(file);
}

/**
 * The engine id of the document opened early for this workbench file, if any: the viewer opens the file under this
 * id (the same one each time it asks), so that its engine answers with the document it already has.
 */
export function claimEarlyDocument(file: Pick<File, 'name' | 'size' | 'lastModified'>): string | null {
  const key = fileKeyOf(file);
  for (const doc of earlyDocuments) {
    if (doc.fileKey !== key) continue;
    doc.claimed = true;
    return doc.id;
  }
  return null;
}

/** `engine`, answering the first open of each early document's id with that document. */
function withEarlyDocuments(engine: Engine, early: Map<string, EarlyDocument>): Engine {
  if (early.size === 0) return engine;
  return new Proxy(engine, {
    get(target, prop, receiver) {
      const value = Reflect.get(target, prop, receiver);
      if (typeof value !== 'function') return value;
      if (prop !== 'openDocumentBuffer') return value.bind(target);
      return (file: PdfFile, options?: PdfOpenDocumentBufferOptions) => {
        const found = early.get(file.id);
        if (!found || options?.password) return value.call(target, file, options);
        early.delete(file.id);
        earlyDocuments.delete(found);
        const task = new Task<PdfDocumentObject, PdfErrorReason>();
        found.opened.wait(
          (doc) => task.resolve(doc),
          () =>
            (value.call(target, file, options) as Task<PdfDocumentObject, PdfErrorReason>).wait(
              (doc) => task.resolve(doc),
              (error) => task.fail(error),
            ),
        );
        return task;
      };
    },
  });
}

/** Closes the early documents of `started` that no viewer has asked for, once the viewer has run a while. */
function closeUnclaimedLater(started: Prestarted): void {
  if (started.early.size === 0) return;
  setTimeout(() => {
    for (const doc of [...started.early.values()]) {
      if (doc.claimed) continue;
      started.early.delete(doc.id);
      earlyDocuments.delete(doc);
      doc.opened.wait((opened) => {
        void started.engine.then((engine) => engine.closeDocument(opened).wait(ignore, ignore), ignore);
      }, ignore);
    }
  }, EARLY_DOCUMENT_KEPT_MS);
}

/** The engine started ahead for this configuration, taken over by the caller; another one is stopped. */
function takePrestarted(config: ViewerEngineConfig): Prestarted | null {
  const found = waiting;
  waiting = null;
  if (!found) return null;
  if (found.key === keyOf(config)) {
    closeUnclaimedLater(found);
    return found;
  }
  destroy(found);
  return null;
}

/** The viewer's engine for `config`: a new one whenever the configuration changes, stopped on unmount. */
export function useViewerEngine(config: ViewerEngineConfig): { engine: Engine | null; isLoading: boolean; error: Error | null } {
  const [state, setState] = useState<{ engine: Engine | null; error: Error | null }>({ engine: null, error: null });
  const engineRef = useRef<Engine | null>(null);
  useEffect(() => {
    viewerMounted = true;
    let cancelled = false;
    setState({ engine: null, error: null });
    const prestarted = takePrestarted(config);
    const started = prestarted?.engine ?? createEngine(config);
    if (!prestarted) started.then(markWhenReady, ignore);
    started.then(
      (engine) => {
        engineRef.current = engine;
        if (cancelled) return;
        setState({ engine: prestarted ? withEarlyDocuments(engine, prestarted.early) : engine, error: null });
      },
      (error: unknown) => {
        if (!cancelled) setState({ engine: null, error: error instanceof Error ? error : new Error(String(error)) });
      },
    );
    return () => {
      cancelled = true;
      viewerMounted = false;
      // Not lent any more from here: the intake then takes the page's own engine.
      forget(started);
      void started.then((engine) => {
        engine.closeAllDocuments?.().wait(() => {
          engine.destroy?.();
          if (engineRef.current === engine) engineRef.current = null;
        }, ignore);
      }, ignore);
    };
    // The configuration is compared by value: a new object with the same content keeps the engine.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [keyOf(config)]);
  return { engine: state.engine, isLoading: !state.engine && !state.error, error: state.error };
}

/** For tests: a fresh page. */
export function resetViewerEngineForTests(): void {
  if (waiting) destroy(waiting);
  waiting = null;
  viewerMounted = false;
  earlyDocuments.clear();
  for (const r of [...running]) forget(r.engine);
}
