import { Task, type PdfEngine, type PdfDocumentObject, type PdfRenderPageOptions, type TaskError } from '@embedpdf/models';
import { markStartup } from '../../app/boot/startupTimeline';

// The annotation layer reads every page's annotations as soon as a document has loaded. The engine runs one task at a
// time, so on a long document that read (one task over all pages) holds the engine while the first page waits to be
// drawn. This wrapper starts the read only once the document's first page image has been drawn (or after a limit,
// so that a document that is never drawn still gets its annotations). It also marks, for the start-up timeline, when
// the first document was opened and when its first page was asked for.
//
// A document's first page image comes back unencoded (a bitmap file made around the engine's pixels) until that
// page has been drawn once: encoding it takes the encoder workers longer than the drawing itself on a cold start,
// and the page is on screen that much sooner. Later images, tiles and thumbnails keep the compact encoding.

/** How long the annotation read of a document waits at most for its first page to be drawn. */
export const ANNOTATION_READ_WAIT_MS = 3000;

/** The image type the engine hands out without encoding. */
export const UNENCODED = 'image/bmp';

const RENDERS = new Set(['renderPage', 'renderPageRect', 'renderPageRaw', 'renderPageRectRaw']);

interface DocWait {
  drawn: boolean;
  waiters: Set<() => void>;
}

type AnyTask = Task<unknown, unknown>;

/** `engine` with the annotation read of each document held back until that document's first page is drawn. */
export function firstPageFirst<T extends PdfEngine<Blob>>(engine: T, limitMs = ANNOTATION_READ_WAIT_MS): T {
  const docs = new Map<string, DocWait>();
  const entry = (id: string) => {
    let found = docs.get(id);
    if (!found) {
      found = { drawn: false, waiters: new Set() };
      docs.set(id, found);
    }
    return found;
  };
  const drawn = (id: string) => {
    const found = entry(id);
    if (found.drawn) return;
    found.drawn = true;
    for (const go of [...found.waiters]) go();
  };

  const deferredRead = (doc: PdfDocumentObject): AnyTask => {
    const outer = new Task<unknown, unknown>();
    const wait = entry(doc.id);
    let inner: AnyTask | null = null;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const start = () => {
      if (inner) return;
      clearTimeout(timer);
      wait.waiters.delete(start);
      if (outer.state.stage !== 0) return;
      inner = (engine.getAllAnnotations as (d: PdfDocumentObject) => AnyTask).call(engine, doc);
      inner.onProgress((p) => outer.progress(p));
      inner.wait(
        (result) => outer.resolve(result),
        (error: TaskError<unknown>) => outer.fail(error),
      );
    };
    outer.wait(
      () => undefined,
      (error: TaskError<unknown>) => {
        if (error.type !== 'abort') return;
        clearTimeout(timer);
        wait.waiters.delete(start);
        inner?.abort(error.reason);
      },
    );
    wait.waiters.add(start);
    timer = setTimeout(start, limitMs);
    return outer;
  };

  return new Proxy(engine, {
    get(target, prop, receiver) {
      const value = Reflect.get(target, prop, receiver);
      if (typeof value !== 'function') return value;
      if (prop === 'openDocumentBuffer') {
        return (...args: unknown[]) => {
          const task = value.apply(target, args) as AnyTask;
          task.wait(
            () => markStartup('document-opened'),
            () => undefined,
          );
          return task;
        };
      }
      if (prop === 'getAllAnnotations') {
        return (doc: PdfDocumentObject) =>
          entry(doc.id).drawn ? value.call(target, doc) : deferredRead(doc);
      }
      if (typeof prop === 'string' && RENDERS.has(prop)) {
        return (doc: PdfDocumentObject, ...rest: unknown[]) => {
          const first = (rest[0] as { index?: number } | undefined)?.index === 0;
          if (first) markStartup('page-1-requested');
          if (first && prop === 'renderPage' && !entry(doc.id).drawn)
            rest[1] = { ...(rest[1] as PdfRenderPageOptions | undefined), imageType: UNENCODED };
          const task = value.call(target, doc, ...rest) as AnyTask;
          // Only a page image that arrived counts (a render given up for a newer one does not).
          task.wait(
            () => {
              if (first) markStartup('page-1-image');
              drawn(doc.id);
            },
            () => undefined,
          );
          return task;
        };
      }
      if (prop === 'closeDocument') {
        return (doc: PdfDocumentObject, ...rest: unknown[]) => {
          const found = docs.get(doc.id);
          docs.delete(doc.id);
          // A read still waiting starts now and ends with the document's own "not found" answer.
          if (found) for (const go of [...found.waiters]) go();
          return value.call(target, doc, ...rest);
        };
      }
      return value.bind(target);
    },
  });
}
