import type { PdfEngine } from '@embedpdf/models';

// A PDF engine that another part of the page already runs (the viewer's, in its worker), lent to the intake for a
// file's page metadata and first-page thumbnails. A window that shows a document then does not start the page's own
// engine instance (a second compiled binary, engine memory and copy of the file) only to describe that file; the
// page's instance still starts where its other users (page editor tiles, forms, signing) need it.

/** A lent engine, and when it stops: work on a stopped engine never finishes, so the borrower stops waiting then. */
export interface LentEngine {
  engine: PdfEngine<Blob>;
  stopped: Promise<void>;
}

/** `start`: with no engine running, start one to lend (else answer none). */
type Lender = (start: boolean) => { engine: PdfEngine<Blob> | Promise<PdfEngine<Blob>>; stopped: Promise<void> } | null;

let lender: Lender | null = null;

/** Names where the intake may borrow a running engine from (null: nowhere). */
export function lendIntakeEngine(next: Lender | null): void {
  lender = next;
}

/**
 * The engine the intake may use now, once it has started, if a part of the page runs one; with `start`, one is
 * started for it where none runs.
 */
export async function lentIntakeEngine(start = true): Promise<LentEngine | null> {
  try {
    const lent = lender?.(start);
    return lent ? { engine: await lent.engine, stopped: lent.stopped } : null;
  } catch {
    return null;
  }
}
