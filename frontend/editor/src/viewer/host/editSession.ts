import { createContext, useContext } from 'react';
import { countersAfterSave, EMPTY_COUNTERS, hasUnsavedEdits, type EditCounters, type RedactedArea } from './viewerEditsModel';

/** What the engine side offers the edit session while a document is loaded. */
export interface EngineEdits {
  /** Applies every pending redaction mark; resolves once the engine has applied them. */
  commitPendingRedactions(): Promise<void>;
  /** Undoes every history step and waits until the engine has written the result. */
  undoAll(): Promise<void>;
}

type Listener = (changed: boolean) => void;

/**
 * The edits of the shown document: counters that say whether it has unsaved changes, the annotations deleted in it,
 * and the engine handle the host needs to apply or discard them. One session per viewer mount; it is reset
 * whenever another document is shown.
 */
export class EditSession {
  private counters: EditCounters = EMPTY_COUNTERS;
  private listeners = new Set<Listener>();
  private engineEdits: EngineEdits | null = null;
  /** Ids of annotations whose deletion the engine committed in the shown document. */
  readonly deletedAnnotationIds = new Set<string>();
  /** Areas whose redaction the engine applied since the last save; the save finishes them on the server. */
  readonly redactedAreas: RedactedArea[] = [];

  get engine(): EngineEdits | null {
    return this.engineEdits;
  }

  attachEngine(edits: EngineEdits | null): void {
    this.engineEdits = edits;
  }

  getCounters(): EditCounters {
    return this.counters;
  }

  isChanged(): boolean {
    return hasUnsavedEdits(this.counters);
  }

  /** Counts one more history change of the engine. */
  countHistoryChange(): void {
    this.set({ ...this.counters, historyCount: this.counters.historyCount + 1 });
  }

  setPendingRedactions(count: number): void {
    if (count !== this.counters.pendingRedactions) this.set({ ...this.counters, pendingRedactions: count });
  }

  redactionsApplied(): void {
    this.set({ ...this.counters, pendingRedactions: 0, appliedRedactionsUnsaved: true });
  }

  markSaved(): void {
    this.redactedAreas.length = 0;
    this.set(countersAfterSave(this.counters));
  }

  /** Another document is shown: nothing of it is changed yet. */
  reset(): void {
    this.deletedAnnotationIds.clear();
    this.redactedAreas.length = 0;
    this.set(EMPTY_COUNTERS);
  }

  /** Calls `listener` whenever the changed state flips; answers the unsubscribe function. */
  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private set(next: EditCounters): void {
    const was = hasUnsavedEdits(this.counters);
    this.counters = next;
    const now = hasUnsavedEdits(next);
    if (was !== now) for (const listener of [...this.listeners]) listener(now);
  }
}

/** What the engine-bound parts of the host read from the viewer around them. */
export interface EditSessionValue {
  session: EditSession;
  selectedToolId: string | null;
}

export const EditSessionContext = createContext<EditSessionValue | null>(null);

export function useEditSession(): EditSessionValue | null {
  return useContext(EditSessionContext);
}
