import { createChildStub, type VantorelFileStub } from '../../documents';
import type { DocumentBytes, DocumentBytesSource, SignatureApply } from '../context';

/** The workbench file the viewer shows, read when a write starts. */
export interface WriteTarget {
  fileId: string | undefined;
  /** The name the written version gets. */
  name: string;
  parent: VantorelFileStub | undefined;
}

export interface ViewerWriterDeps {
  /** The shown workbench file, or null while none (or only a previewed file) is shown. */
  getTarget(): WriteTarget | null;
  commitPendingRedactions(): Promise<void>;
  getSignatureApply(): SignatureApply | null;
  /** The engine's copy of the document with its edits, or null when it could not be made. */
  exportCopy(): Promise<DocumentBytes | null>;
  /**
   * Finishes the areas redacted by hand in the exported copy (what the engine leaves under them goes too); answers
   * the bytes to write. Fails rather than answer a copy that still holds something under an area.
   */
  finishRedaction(bytes: DocumentBytes, name: string): Promise<DocumentBytes>;
  /** The tool whose id goes into the history of the written version. */
  toolId(): string;
  /** Replaces `parent` by the new version; answers the new file id. */
  consume(parent: VantorelFileStub, output: File, child: VantorelFileStub): Promise<string | undefined>;
  /** A version was written (its id when the file context answered one). */
  onWritten(newId: string | undefined): void;
  /** Shows the failure; `message` is the error's own text when it has one. */
  reportFailure(message: string | null): void;
}

export interface ViewerWriter {
  /** Writes the viewer's pending edits as a new version; a call while one runs shares it. Answers success. */
  applyChanges(): Promise<boolean>;
  /**
   * Writes bytes made elsewhere (form values, layer visibility) as a new version through the same steps. A form save
   * is refused (rejected) while another one runs or when no PDF is open; write failures are reported like applying.
   */
  writeBytes(bytes: DocumentBytes, source: DocumentBytesSource): Promise<boolean>;
}

function errorText(error: unknown): string | null {
  return error instanceof Error && error.message ? error.message : null;
}

/** The one path by which the viewer writes a new version of the shown file; one write at a time. */
export function createViewerWriter(deps: ViewerWriterDeps): ViewerWriter {
  let applying: Promise<boolean> | null = null;
  let formSaving = false;
  // Writes run one after another; a failed write does not stop the next.
  let tail: Promise<unknown> = Promise.resolve();
  const queue = (job: () => Promise<boolean>): Promise<boolean> => {
    const run = tail.then(job, job);
    tail = run.catch(() => undefined);
    return run;
  };

  const checkedParent = (target: WriteTarget): VantorelFileStub => {
    if (!target.fileId) throw new Error('Current file ID not found');
    if (!target.parent) throw new Error('Parent stub not found');
    return target.parent;
  };

  const writeVersion = async (target: WriteTarget, parent: VantorelFileStub, bytes: DocumentBytes, source?: DocumentBytesSource) => {
    const output = new File([bytes as BlobPart], target.name, { type: 'application/pdf' });
    // A bookmark added in the viewer is the bookmark editor's work, whatever tool is selected.
    const toolId = source === 'bookmarks' ? 'editTableOfContents' : deps.toolId();
    const child = createChildStub(parent, { toolId, timestamp: Date.now() }, output);
    const newId = await deps.consume(parent, output, child);
    deps.onWritten(newId);
  };

  const fail = (error: unknown) => {
    deps.reportFailure(errorText(error));
    return false;
  };

  const applyJob = async (): Promise<boolean> => {
    const target = deps.getTarget();
    if (!target) return true;
    try {
      const parent = checkedParent(target);
      await deps.commitPendingRedactions();
      const signatureApply = deps.getSignatureApply();
      let bytes: DocumentBytes | null | undefined;
      if (signatureApply) {
        bytes = (await signatureApply()) ?? null;
        // Without bytes the signing flow has written the version itself.
        if (!bytes) return true;
      } else {
        bytes = await deps.exportCopy();
        if (!bytes) throw new Error('Failed to export PDF');
        bytes = await deps.finishRedaction(bytes, target.name);
      }
      await writeVersion(target, parent, bytes);
      return true;
    } catch (error) {
      return fail(error);
    }
  };

  return {
    applyChanges() {
      if (applying) return applying;
      const run = queue(applyJob).finally(() => {
        applying = null;
      });
      applying = run;
      return run;
    },
    writeBytes(bytes, source) {
      const isForm = source === 'form';
      if (isForm && formSaving) return Promise.reject(new Error('A form save is already in progress.'));
      if (isForm && !deps.getTarget()) return Promise.reject(new Error('No PDF is open.'));
      if (isForm) formSaving = true;
      return queue(async () => {
        const target = deps.getTarget();
        if (!target) return false;
        try {
          await writeVersion(target, checkedParent(target), bytes, source);
          return true;
        } catch (error) {
          return fail(error);
        }
      }).finally(() => {
        if (isForm) formSaving = false;
      });
    },
  };
}
